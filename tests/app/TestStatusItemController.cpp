/*
 * Checks the tray controller's install and its debounced strip refresh, then the popover's size,
 * placement, reopen guard and fallback window. A Fixture builds a controller on a virtual clock
 * and a defaults file inside a temporary home, with a tray probe that reports a tray. install
 * hands it the menu bar config, a reader that counts its calls and returns a state carrying the
 * fixture's cost, and a factory for the popover content. Each test announces changes through
 * scheduleStripRefresh or the config, lets the event loop run, and then counts rebuilds, draws and
 * icon sends.
 */
#include "AppTestSupport.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "app/PopoverHost.h"
#include "app/PopoverPlacement.h"
#include "app/StatusItemController.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarConfig.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// A fixed start for every virtual clock, so nothing here depends on the real time.
const QDateTime start(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

struct Fixture {
    TempHome home;
    // Members are built in declaration order, so home exists before the defaults file is opened,
    // and the clock and defaults exist before the controller that takes them.
    UserDefaults defaults{Paths::defaultsFile()};
    MenuBarConfig config{defaults};
    VirtualClock clock{start};
    StatusItemController controller{clock, defaults};
    // Copied into each state the reader returns, so a test can change what the next rebuild sees.
    double cost = 0;
    // Counts reader calls; a burst of announcements must add exactly one.
    int reads = 0;

    Fixture()
    {
        // A tray is reported from the start, so install uses it; the last two tests swap in a
        // probe that reports none.
        controller.setTrayProbe([] { return true; });
    }

    void install()
    {
        controller.install(
            config,
            [this] {
                ++reads;
                MenuBarState state;
                state.todayCost = cost;
                return state;
            },
            [] { return new QLabel(QStringLiteral("content")); });
    }
};

} // namespace

class TestStatusItemController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondInstallChangesNothing()
    {
        Fixture f;
        f.cost = 1;
        f.install();
        // install reads the state at once, yet this read is not counted as a rebuild: the count
        // reaches 1 only after the refresh below.
        QCOMPARE(f.controller.state().todayCost, 1.0);
        bool otherReaderUsed = false;
        UserDefaults otherDefaults(Paths::defaultsFile() + QStringLiteral(".other"));
        MenuBarConfig other(otherDefaults);
        // The second install gives another config, another reader and a null factory; none of them
        // may replace the first.
        f.controller.install(
            other,
            [&] {
                otherReaderUsed = true;
                return MenuBarState();
            },
            nullptr);
        f.controller.scheduleStripRefresh();
        // The rebuild still calls the first reader, which is why otherReaderUsed stays false.
        QTRY_COMPARE(f.controller.rebuildCount(), 1);
        QVERIFY(!otherReaderUsed);
        // Still watching the first config only.
        other.setShowsHeadIcon(false);
        // A change to the ignored config schedules nothing, so the count stays at 1.
        QCoreApplication::processEvents();
        QCOMPARE(f.controller.rebuildCount(), 1);
        QVERIFY(f.controller.popover());
    }

    void aBurstOfChangesIsOneRebuildWithTheLastValues()
    {
        Fixture f;
        f.install();
        const int readsBefore = f.reads;
        // Odd i announces through the controller and even i through the config, ten changes in all
        // before the event loop runs.
        for (int i = 1; i <= 10; ++i) {
            f.cost = i;
            if (i % 2)
                f.controller.scheduleStripRefresh(); // the state object's announcement
            else
                f.config.setLowRemainingWarningThreshold(i); // the config's own
            QVERIFY(f.controller.isStripRefreshScheduled());
        }
        // No rebuild happens while the changes arrive; each one only marks the refresh as
        // scheduled.
        QCOMPARE(f.controller.rebuildCount(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(f.controller.rebuildCount(), 1);
        // One reader call for the whole burst, and it saw the last cost, 10.
        QCOMPARE(f.reads - readsBefore, 1);
        QCOMPARE(f.controller.state().todayCost, 10.0);
        // The state holds no account or usage, so each line after the name carries an em dash.
        QCOMPARE(f.controller.toolTip(), QStringLiteral("Vondrel\n\u2014\n5H \u2014\n7D \u2014"));
        QVERIFY(!f.controller.isStripRefreshScheduled());
    }

    // A rebuild that changes no pixel sends no icon; the panel's host redraws on every one.
    void onlyNewPixelsSendAnIcon()
    {
        Fixture f;
        f.install();
        QVERIFY(f.controller.tray());
        // install sends the first icon; the later checks expect this count to stay at 1.
        QCOMPARE(f.controller.iconSendCount(), 1);
        for (int i = 1; i <= 8; ++i) {
            f.controller.scheduleStripRefresh();
            QTRY_COMPARE(f.controller.rebuildCount(), i);
        }
        QCOMPARE(f.controller.iconSendCount(), 1);

        // Without a reading the glyph stands alone whatever the setting: the same pixels.
        const QImage before = f.controller.iconImage();
        // Flipping the head icon causes rebuild 9, but with no reading the image stays the same,
        // so no icon is sent.
        f.config.setShowsHeadIcon(!f.config.values().showsHeadIcon);
        QTRY_COMPARE(f.controller.rebuildCount(), 9);
        QCOMPARE(f.controller.iconImage(), before);
        QCOMPARE(f.controller.iconSendCount(), 1);

        // The app's palette says nothing of the panel's colour: the icon does not follow it.
        const QPalette original = QGuiApplication::palette();
        QGuiApplication::setPalette(QPalette(QColor(0x30, 0x30, 0x30)));
        f.controller.scheduleStripRefresh();
        QTRY_COMPARE(f.controller.rebuildCount(), 10);
        // The palette is restored before the comparison so later tests see the original.
        QGuiApplication::setPalette(original);
        QCOMPARE(f.controller.iconImage(), before);
        QCOMPARE(f.controller.iconSendCount(), 1);
    }

    // Each refresh cycle announces a change; one that alters nothing the tray shows draws
    // nothing (the tick moves the countdowns).
    void aRebuildDrawsOnlyWhenWhatTheTrayShowsChanged()
    {
        Fixture f;
        f.install();
        // install draws once.
        const int drawn = f.controller.drawCount();
        QCOMPARE(drawn, 1);
        const auto rebuildAndCount = [&f] {
            const int before = f.controller.rebuildCount();
            f.controller.scheduleStripRefresh();
            // One pass of the event loop is enough for a single scheduled rebuild.
            QCoreApplication::processEvents();
            QCOMPARE(f.controller.rebuildCount(), before + 1);
        };
        rebuildAndCount();
        rebuildAndCount();
        // Two rebuilds with the same state add no draw.
        QCOMPARE(f.controller.drawCount(), drawn);

        f.cost = 2.5;
        // The cost changes from 0 to 2.5, so the image changes and one draw follows; repeating it
        // adds none.
        rebuildAndCount();
        QCOMPARE(f.controller.drawCount(), drawn + 1);
        rebuildAndCount();
        QCOMPARE(f.controller.drawCount(), drawn + 1);

        f.config.setLowRemainingWarningThreshold(42);
        // A threshold change arrives through the config and draws once more.
        QCoreApplication::processEvents();
        QCOMPARE(f.controller.drawCount(), drawn + 2);

        // The same state in another language: the texts are new.
        f.controller.updateLocale();
        // No event loop runs here, so the draw happens inside updateLocale itself.
        QCOMPARE(f.controller.drawCount(), drawn + 3);
    }

    void aChangeDuringARebuildSchedulesAnother()
    {
        Fixture f;
        bool announceWhileBuilding = false;
        f.controller.install(
            f.config,
            [&] {
                // The flag is cleared before announcing, so the reader schedules exactly one more
                // refresh and never a third.
                if (announceWhileBuilding) {
                    announceWhileBuilding = false;
                    f.controller.scheduleStripRefresh();
                }
                return MenuBarState();
            },
            nullptr);
        announceWhileBuilding = true;
        f.controller.scheduleStripRefresh();
        f.controller.scheduleStripRefresh();
        // The two announcements make one rebuild, and the announcement made during it makes the
        // second.
        QTRY_COMPARE(f.controller.rebuildCount(), 2);
        QCoreApplication::processEvents();
        // A further pass finds nothing scheduled.
        QCOMPARE(f.controller.rebuildCount(), 2);
    }

    void showFullEmailTriggersARebuild()
    {
        Fixture f;
        f.install();
        // The refresh interval is not shown in the strip, so changing it causes no rebuild.
        f.defaults.setValue(pref::refreshInterval.key, 60);
        QCoreApplication::processEvents();
        QCOMPARE(f.controller.rebuildCount(), 0);
        f.defaults.setValue(pref::showFullEmail.key, true);
        QTRY_COMPARE(f.controller.rebuildCount(), 1);
    }

    void contentSize_data()
    {
        QTest::addColumn<std::optional<QRect>>("available");
        QTest::addColumn<QSize>("expected");
        // A 12 px margin on each side: 700 − 24 = 676 and 500 − 24 = 476.
        QTest::newRow("700 x 500") << std::optional<QRect>(QRect(0, 0, 700, 500)) << QSize(676, 476);
        // Large screens cap the size at 760 × 640, the same size used when no screen is known.
        QTest::newRow("large") << std::optional<QRect>(QRect(0, 25, 2560, 1400)) << QSize(760, 640);
        QTest::newRow("no screen") << std::optional<QRect>() << QSize(760, 640);
        // 20 − 24 goes below zero, and the result is held at 1 × 1.
        QTest::newRow("tiny") << std::optional<QRect>(QRect(0, 0, 20, 10)) << QSize(1, 1);
    }

    void contentSize()
    {
        QFETCH(std::optional<QRect>, available);
        QFETCH(QSize, expected);
        QCOMPARE(PopoverPlacement::contentSize(available), expected);
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("tray");
        QTest::addColumn<std::optional<QPoint>>("cursor");
        QTest::addColumn<QPoint>("expected");
        // Screen 1920 × 1080, available area below a 30-px top panel.
        QTest::newRow("icon top right: below, kept inside")
            << QRect(1880, 4, 22, 22) << std::optional<QPoint>() << QPoint(1920 - 12 - 760, 30 + 12);
        // The icon's centre is 960, so x = 960 − 380; the popover ends at the icon's top: 1056 −
        // 640 = 416.
        QTest::newRow("icon bottom middle: above")
            << QRect(950, 1056, 22, 22) << std::optional<QPoint>() << QPoint(960 - 380, 1056 - 640);
        // With an empty tray rect the cursor is the anchor: x = 400 − 380 = 20, which still lies
        // within the 12 px margin.
        QTest::newRow("host tells nothing: cursor")
            << QRect() << std::optional<QPoint>(QPoint(400, 10)) << QPoint(400 - 380, 42);
        QTest::newRow("nothing at all: primary top-right")
            << QRect() << std::optional<QPoint>() << QPoint(1920 - 12 - 760, 42);
    }

    void placement()
    {
        QFETCH(QRect, tray);
        QFETCH(std::optional<QPoint>, cursor);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QRect available(0, 30, 1920, 1050);
        const QRect anchor = PopoverPlacement::anchor(tray, cursor, screen);
        const QPoint at = PopoverPlacement::position(anchor, QSize(760, 640), available);
        QCOMPARE(at, expected);
        const QRect placed(at, QSize(760, 640));
        // Whatever the anchor, the popover lies wholly inside the available area shrunk by 12 px
        // on each side.
        QVERIFY(available.adjusted(12, 12, -12, -12).contains(placed));
    }

    void reopenGuard()
    {
        VirtualClock clock(start);
        PopoverHost host(
            clock, [] { return new QLabel(QStringLiteral("content")); }, false);
        const QRect anchor(100, 0, 22, 22);
        host.toggle(anchor);
        QVERIFY(host.isOpen());
        QVERIFY(host.window()->windowFlags() & Qt::Popup);
        // A click outside (on the icon) closes the popup; that same click's activation follows.
        host.window()->hide();
        // 120 ms after the close, a toggle is taken as the same click and leaves the popover shut.
        clock.advance(std::chrono::milliseconds(120));
        host.toggle(anchor);
        QVERIFY(!host.isOpen());
        // 300 ms later, a toggle opens it again.
        clock.advance(std::chrono::milliseconds(300));
        host.toggle(anchor);
        QVERIFY(host.isOpen());
        host.toggle(anchor);
        QVERIFY(!host.isOpen());
    }

    void languageChangeKeepsAnOpenPopoverOpen()
    {
        VirtualClock clock(start);
        int made = 0;
        PopoverHost host(
            clock, [&] { return new QLabel(QString::number(++made)); }, false);
        host.open(QRect(100, 0, 22, 22));
        host.rebuildContent();
        QVERIFY(host.isOpen());
        // The popover stays open and now shows the content built by rebuildContent.
        QCOMPARE(qobject_cast<QLabel*>(host.content())->text(), QStringLiteral("2"));
    }

    void withoutATrayTheWindowIsShown()
    {
        Fixture f;
        bool trayAppears = false;
        f.controller.setTrayProbe([&] { return trayAppears; });
        f.install();
        // With no tray, install creates no popover at once; it appears later as an ordinary open
        // window.
        QVERIFY(!f.controller.popover());
        QTRY_VERIFY_WITH_TIMEOUT(f.controller.popover() && f.controller.popover()->isOpen(), 10000);
        QVERIFY(f.controller.popover()->isOrdinaryWindow());
        QVERIFY(!f.controller.tray());
    }

    void aTrayThatAppearsLateIsUsed()
    {
        Fixture f;
        bool trayAppears = false;
        f.controller.setTrayProbe([&] { return trayAppears; });
        f.install();
        trayAppears = true;
        // The probe is asked again after install, so a tray that turns up later is adopted and the
        // popover waits closed.
        QTRY_VERIFY(f.controller.tray());
        QVERIFY(f.controller.popover());
        QVERIFY(!f.controller.popover()->isOpen());
    }
};

QTEST_MAIN(TestStatusItemController)
#include "TestStatusItemController.moc"
