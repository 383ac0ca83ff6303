/*
 * Tests that a hover tip attached to a view opens its own tool-tip window when the view receives
 * an enter event, and closes it on leave or when the view is hidden. The two helpers deliver
 * events synchronously with sendEvent, so each check straight after enter or leave sees the tip's
 * new state without running the event loop. No tip window exists before the first enter; after it,
 * tipWindow() returns the window whose placement, fixed width, wrapping, frame contrast and locale
 * the tests check.
 */
#include "ui/HoverTip.h"
#include "ui/TextLabel.h"

#include "TestShots.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScreen>
#include <QTest>

using namespace vondrel;

namespace {

// Builds an enter event at local point (2, 2), with its window and screen positions both mapped to
// global coordinates, and delivers it at once rather than posting it.
void enter(QWidget& w)
{
    QEnterEvent e(QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &e);
}

// A bare Leave event carries no position; it is also delivered synchronously.
void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

class TestHoverTip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnEnterAndClosesOnLeave()
    {
        QWidget content;
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Resets soon"));
        // Nothing has been hovered yet, so the tip has not made its window.
        QVERIFY(!tip->tipWindow());

        enter(content);
        QVERIFY(tip->isHovering());
        QVERIFY(tip->tipWindow());
        QVERIFY(tip->tipWindow()->isVisible());
        // The ToolTip flag and WA_ShowWithoutActivating let the tip appear without taking focus
        // from the hovered window.
        QVERIFY(tip->tipWindow()->windowFlags().testFlag(Qt::ToolTip));
        QVERIFY(tip->tipWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
        // Below the hovered view.
        QVERIFY(tip->tipWindow()->geometry().top() >= content.mapToGlobal(QPoint(0, content.height())).y());

        leave(content);
        QVERIFY(!tip->isHovering());
        QVERIFY(!tip->tipWindow()->isVisible());
    }

    void widthIsFixedAndHeightFollowsTheText()
    {
        QWidget content;
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Word"));
        enter(content);
        // The tip window's width is fixed at 260 whatever the text.
        QCOMPARE(tip->tipWindow()->width(), 260);
        const int oneLine = tip->tipWindow()->height();

        // Longer text must wrap inside the same width and make the window taller instead of wider.
        tip->setTip(QStringLiteral("A tip of several sentences. It explains where the figure comes from. "
                                   "It must wrap within the fixed width and grow in height instead."));
        QCOMPARE(tip->tipWindow()->width(), 260);
        QVERIFY(tip->tipWindow()->height() > oneLine);
        const auto* label = tip->tipWindow()->findChild<TextLabel*>();
        QVERIFY(label);
        // The label is 20 pixels narrower than the 260-pixel window, the room left for the frame's
        // margins.
        QCOMPARE(label->width(), 240);
        QVERIFY(!label->isTruncated());
        QVERIFY(label->visibleLines().size() > 1);
    }

    // Framed on light and dark, and kept off the screen's edges next to a view at the edge.
    void tipIsFramedAndInsideTheScreen_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tipIsFramedAndInsideTheScreen()
    {
        QFETCH(bool, dark);
        QWidget content;
        QPalette palette;
        palette.setColor(QPalette::Window, dark ? QColor(0x26, 0x26, 0x26) : QColor(0xEC, 0xEC, 0xEC));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        content.setPalette(palette);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Puts the 20 × 20 view in the bottom-right corner of the available area (right − 19 to
        // right inclusive), so a 260-wide tip fits neither below it nor to its right.
        content.setGeometry(area.right() - 19, area.bottom() - 19, 20, 20);
        auto* tip =
            new HoverTip(&content, QStringLiteral("Costs come from the session logs on this computer."));
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        enter(content);
        QWidget* window = tip->tipWindow();
        QVERIFY(window && window->isVisible());
        // The whole frame, not only the client area, must stay at least 8 pixels inside the
        // available area on every side.
        QVERIFY(area.adjusted(8, 8, -8, -8).contains(window->frameGeometry()));
        // No room below: it opens above the view.
        QVERIFY(window->geometry().bottom() < content.geometry().top());
        const QImage shot = window->grab().toImage();
        vondrel::test::saveRendering(shot, dark ? QStringLiteral("hover-tip-dark")
                                                : QStringLiteral("hover-tip-light"));
        // Samples the leftmost column halfway down, where the frame is drawn, against the view's
        // window colour; a lightness difference under 40 would make the frame hard to see on that
        // palette.
        const int contrast = std::abs(shot.pixelColor(0, shot.height() / 2).lightness() -
                                      palette.color(QPalette::Window).lightness());
        QVERIFY2(contrast >= 40, qPrintable(QStringLiteral("frame contrast %1").arg(contrast)));
    }

    void tipCarriesTheViewsLocale()
    {
        QWidget content;
        content.setLocale(QLocale(QLocale::German, QLocale::Germany));
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Tipp"));
        enter(content);
        // The tip window takes the locale of the view it belongs to, not the application default.
        QCOMPARE(tip->tipWindow()->locale(), QLocale(QLocale::German, QLocale::Germany));
    }

    void hidingTheViewClosesTheTip()
    {
        QWidget content;
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Tip"));
        enter(content);
        // Hiding the view sends no Leave event, yet the tip must still close and drop its hover
        // state.
        content.hide();
        QVERIFY(!tip->tipWindow()->isVisible());
        QVERIFY(!tip->isHovering());
    }
};

QTEST_MAIN(TestHoverTip)
#include "TestHoverTip.moc"
