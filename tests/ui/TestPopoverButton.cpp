/*
 * Exercises PopoverButton in each of its kinds, and the Spinner, with Qt Test. The focus test runs
 * over all five kinds. The panel tests repeat the action-row checks (click anywhere, wide and
 * tall, instant hover) with the symbol set after construction. Other tests check three more
 * things: the prominent kind is filled with its tint and draws white content, a link's content
 * colour is the system blue resolved against its palette, and setSquare fixes both size and hint.
 * The spinner test shows that spinning follows whether the spinner is actually visible, including
 * through its parent.
 */
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"

#include "core/Colors.h"
#include "shared/SystemColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

using namespace vondrel;

class TestPopoverButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kindsTakeNoFocus_data()
    {
        QTest::addColumn<PopoverButton::Kind>("kind");
        // One row per kind; a kind not listed here gets no focus or shortcut check.
        QTest::newRow("bordered") << PopoverButton::Kind::bordered;
        QTest::newRow("prominent") << PopoverButton::Kind::borderedProminent;
        QTest::newRow("link") << PopoverButton::Kind::link;
        QTest::newRow("plain") << PopoverButton::Kind::plain;
        QTest::newRow("panel") << PopoverButton::Kind::panel;
    }
    void kindsTakeNoFocus()
    {
        QFETCH(PopoverButton::Kind, kind);
        PopoverButton button(kind, QStringLiteral("Log in"));
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        // A positive width shows that each kind lays out its title instead of collapsing.
        QVERIFY(button.sizeHint().width() > 0);
        QVERIFY(button.shortcut().isEmpty());
    }

    void panelClickAnywhereRunsOnce_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("near the corner") << QPoint(4, 4);
        QTest::newRow("blank space beside the title") << QPoint(290, 18);
        QTest::newRow("centre") << QPoint(150, 18);
    }
    void panelClickAnywhereRunsOnce()
    {
        QFETCH(QPoint, at);
        PopoverButton button(PopoverButton::Kind::panel, QStringLiteral("Quit"));
        // Unlike PopoverActionButton, the symbol is set after construction here.
        button.setSymbol(QStringLiteral("power"));
        button.resize(300, 36);
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), 1);
    }

    void panelIsWideAndAtLeast36Tall()
    {
        PopoverButton button(PopoverButton::Kind::panel, QStringLiteral("Settings"));
        button.setSymbol(QStringLiteral("gearshape"));
        // Only the height is bounded from below; the width comes from the Expanding policy checked
        // next.
        QVERIFY(button.sizeHint().height() >= 36);
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        // It gives way in a row by eliding its title, never by growing taller.
        QCOMPARE(button.minimumSizeHint(), QSize(0, button.sizeHint().height()));
    }

    void panelHoverTintsItAtOnce()
    {
        PopoverButton button(PopoverButton::Kind::panel, QStringLiteral("Quit"));
        button.setSymbol(QStringLiteral("power"));
        button.resize(300, 36);
        button.show();
        // x = 280 of a 300-wide button lies past the title, where only the panel fill is drawn.
        const QPoint blank(280, 18);
        const QColor before = button.grab().toImage().pixelColor(blank);

        QEnterEvent enter(QPointF(280, 18), QPointF(280, 18), QPointF(280, 18));
        QCoreApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovering());
        const QImage hovered = button.grab().toImage();
        // The grab follows the Enter event with no event loop turn, so the tint must apply at
        // once.
        QVERIFY(hovered.pixelColor(blank) != before);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QVERIFY(!button.isHovering());
        QCOMPARE(button.grab().toImage().pixelColor(blank), before);
    }

    void prominentIsFilledWithTheTint()
    {
        PopoverButton button(PopoverButton::Kind::borderedProminent, QStringLiteral("Switch"));
        // The default tint is the brand colour, and content drawn on it is white.
        QCOMPARE(button.tint(), Colors::brand());
        QCOMPARE(button.contentColor(), QColor(Qt::white));
        // Sized to its hint so that the sampled point lies inside the painted body.
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        // The logical point is scaled by the device pixel ratio to find the same spot in the
        // grabbed image; e.g. at ratio 2, a 30-tall button samples image pixel (6, 30). x = 3 sits
        // just inside the left edge, in the fill and clear of the title.
        QCOMPARE(image.pixelColor(QPoint(3, button.height() / 2) * image.devicePixelRatio()),
                 Colors::brand());

        // setTint replaces the colour, and tint() returns it unchanged.
        button.setTint(QColor(0, 0, 255));
        QCOMPARE(button.tint(), QColor(0, 0, 255));
    }

    void linkIsBlueText()
    {
        PopoverButton link(PopoverButton::Kind::link, QStringLiteral("Details…"));
        // The expected blue is resolved against this button's own palette, so it follows whatever
        // palette the button has.
        QCOMPARE(link.contentColor(), SystemColors::blue().resolve(link.palette()));
    }

    void disabledButtonIgnoresClicks()
    {
        PopoverButton button(PopoverButton::Kind::bordered, QStringLiteral("Remove"));
        button.resize(button.sizeHint());
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // Disabled after the spy exists, so a click that got through while disabled would be
        // counted.
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        // Re-enabling must restore clicks, which shows the earlier count of zero came from the
        // disabled state.
        button.setEnabled(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void iconOnlySquare()
    {
        // An empty title, so only the symbol is shown.
        PopoverButton button(PopoverButton::Kind::plain, QString());
        button.setSymbol(QStringLiteral("xmark"));
        // setSquare must both resize the button and make its hint 18 by 18, so a layout keeps it
        // square.
        button.setSquare(18);
        QCOMPARE(button.size(), QSize(18, 18));
        QCOMPARE(button.sizeHint(), QSize(18, 18));
    }

    void spinnerAnimatesOnlyWhileShown()
    {
        // The spinner is a child of host, so it is only visible while host is shown too.
        QWidget host;
        auto* spinner = new Spinner(16, &host);
        QVERIFY(!spinner->isSpinning());
        host.show();
        QVERIFY(spinner->isSpinning());
        spinner->hide();
        QVERIFY(!spinner->isSpinning());
        spinner->show();
        // The spinner's own show is overruled by hiding the host; it is no longer visible, so it
        // must stop.
        host.hide();
        QVERIFY(!spinner->isSpinning());
    }
};

QTEST_MAIN(TestPopoverButton)
#include "TestPopoverButton.moc"
