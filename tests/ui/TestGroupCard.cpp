/*
 * Tests the GroupCard, Badge and GroupDivider widgets by building them, laying them out at a fixed
 * size, showing them, and checking their text, geometry and rendered pixels. Each card test puts
 * the card in a plain host widget with a QVBoxLayout, so the host's width decides the card's. A
 * fresh LanguageHome is made before each test and dropped after it, so a language chosen in one
 * test or data row does not carry into the next.
 */
#include "ui/Badge.h"
#include "ui/GroupCard.h"
#include "ui/GroupDivider.h"
#include "ui/TextLabel.h"

#include "LanguageHome.h"
#include "TestShots.h"
#include "core/L10n.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace vondrel;
using vondrel::test::LanguageHome;

class TestGroupCard : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    // Runs before every test function and before every data row, so each header row starts from
    // its own LanguageHome.
    void init() { m_language = std::make_unique<LanguageHome>(); }
    void cleanup() { m_language.reset(); }

    // Every row passes the same title "Settings"; the "de" row expects the German word
    // upper-cased, so the header shows the translation, not the key.
    void headerIsUpperCaseAndAtLeast18Tall_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English key") << "en"
                                     << "SETTINGS";
        QTest::newRow("translated title") << "de"
                                          << "EINSTELLUNGEN";
    }
    void headerIsUpperCaseAndAtLeast18Tall()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        m_language->choose(language);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* card = new GroupCard(QStringLiteral("Settings"), QStringLiteral("gearshape"));
        layout->addWidget(card);
        host.resize(400, 200);
        host.show();
        QCOMPARE(card->headerText(), expected);
        QVERIFY(card->header()->height() >= 18);
        QVERIFY(!card->accessory());
        // Icon and title at the leading edge, inside the 14-point padding.
        QCOMPARE(card->header()->geometry().left(), 14);
    }

    void longTitleStaysOnOneLineAndIsCut()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* card =
            new GroupCard(QStringLiteral("A very long title that cannot possibly fit into a narrow card"),
                          QStringLiteral("dollarsign.circle"));
        layout->addWidget(card);
        // At 160 wide the title cannot fit, so the label must keep one line and end it with an
        // ellipsis (U+2026) instead of wrapping.
        host.resize(160, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const TextLabel* title = card->titleLabel();
        QCOMPARE(title->visibleLines().size(), 1);
        QVERIFY(title->isTruncated());
        QVERIFY(title->visibleLines().first().endsWith(QStringLiteral("\u2026")));
    }

    void narrowContentSpansTheColumn()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // Zero margins make the card exactly as wide as the host (380), so the 14 measured below
        // is the card's own padding and not the layout's.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card = new GroupCard(QStringLiteral("Costs"), QStringLiteral("dollarsign.circle"));
        auto* content = new QLabel(QStringLiteral("x"));
        content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        card->contentLayout()->addWidget(content, 0, Qt::AlignLeft);
        layout->addWidget(card);
        host.resize(380, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(card->width(), 380);
        // The content is fixed-size and aligned left, yet its left edge in card coordinates must
        // be 14, the card's leading padding.
        QCOMPARE(content->mapTo(card, QPoint(0, 0)).x(), 14);
        test::saveRendering(host.grab().toImage(), QStringLiteral("group-card"));
    }

    void accessorySitsAtTheTrailingEnd()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card = new GroupCard(QStringLiteral("Claude Code"), QStringLiteral("terminal"));
        auto* accessory = new QLabel(QStringLiteral("+"));
        card->setAccessory(accessory);
        layout->addWidget(card);
        host.resize(300, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(card->accessory(), accessory);
        // The accessory's right edge, mapped into the card, must land at 300 - 14 = 286, inside
        // the trailing padding.
        QCOMPARE(accessory->mapTo(card, QPoint(accessory->width(), 0)).x(), 300 - 14);

        // Replacing it removes the old one.
        QPointer<QLabel> old(accessory);
        card->setAccessory(nullptr);
        // Posted DeferredDelete events are flushed so that a removal done by deleteLater has taken
        // effect before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        QVERIFY(!card->accessory());
    }

    void badgeIsACapsuleWithWhiteText()
    {
        Badge badge(Badge::Style::solid, QStringLiteral("Not live"), QColor(0xFF, 0x95, 0x00));
        badge.resize(badge.sizeHint());
        const QFontMetricsF fm(badge.font());
        // Width is the text advance plus 12, six points per side, which is why the glyph search
        // below runs from x = 6 to width - 6; for example an advance of 47.3 gives ceil(59.3) =
        // 60.
        QCOMPARE(badge.sizeHint().width(),
                 int(std::ceil(fm.horizontalAdvance(QStringLiteral("Not live")) + 12)));
        QCOMPARE(badge.sizeHint().height(), int(std::ceil(fm.height() + 4)));
        const QImage image = badge.grab().toImage();
        // The grabbed image is in device pixels, so each logical point is scaled by the ratio
        // before reading a pixel.
        const qreal dpr = image.devicePixelRatio();
        // Fill at the middle of the left padding; white glyph pixels somewhere in the text.
        QCOMPARE(image.pixelColor(QPoint(3, badge.height() / 2) * dpr), QColor(0xFF, 0x95, 0x00));
        bool white = false;
        for (int x = 6; x < badge.width() - 6 && !white; ++x)
            for (int y = 0; y < badge.height() && !white; ++y)
                white = image.pixelColor(QPoint(x, y) * dpr) == QColor(Qt::white);
        QVERIFY(white);
        // Rounded ends: the corner pixel is not filled.
        QVERIFY(image.pixelColor(0, 0) != QColor(0xFF, 0x95, 0x00));
    }

    void faintBadgeShowsItsColourOnAFaintFill()
    {
        const QColor brand(0xE8, 0x6D, 0x45);
        Badge chip(Badge::Style::faint, QStringLiteral("Max"), brand);
        // A white window with auto-fill gives the translucent fill a known background to blend
        // over.
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        chip.setPalette(white);
        chip.setAutoFillBackground(true);
        chip.resize(chip.sizeHint());
        const QFontMetricsF fm(chip.font());
        // The faint style pads less than the solid one: 10 wide and 2 high against 12 and 4.
        QCOMPARE(chip.sizeHint().width(), int(std::ceil(fm.horizontalAdvance(QStringLiteral("Max")) + 10)));
        QCOMPARE(chip.sizeHint().height(), int(std::ceil(fm.height() + 2)));
        const QImage image = chip.grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // The padding is the colour at 15 % over white; the text is drawn in the colour itself.
        const QColor fill = image.pixelColor(QPoint(2, chip.height() / 2) * dpr);
        // 15 % of (232, 109, 69) over white: red 0.15 * 232 + 0.85 * 255 = 251.55, green 233.1,
        // blue 227.1, so (252, 233, 227), with 2 allowed per channel.
        QVERIFY(qAbs(fill.red() - 252) <= 2 && qAbs(fill.green() - 233) <= 2 && qAbs(fill.blue() - 227) <= 2);
        bool text = false;
        for (int x = 5; x < chip.width() - 5 && !text; ++x)
            for (int y = 0; y < chip.height() && !text; ++y)
                text = image.pixelColor(QPoint(x, y) * dpr) == brand;
        QVERIFY(text);
    }

    void dividerIsOneHairline()
    {
        GroupDivider divider;
        // Passes when either the hint is at most one pixel high or the widget is exactly one high;
        // the maximum height of 1 keeps any layout from growing it.
        QCOMPARE(divider.sizeHint().height() <= 1 || divider.height() == 1, true);
        QCOMPARE(divider.maximumHeight(), 1);
        QCOMPARE(divider.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
};

QTEST_MAIN(TestGroupCard)
#include "TestGroupCard.moc"
