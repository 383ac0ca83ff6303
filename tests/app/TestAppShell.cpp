/*
 * Tests the application shell in four areas. AppDelegate's launch-at-login decision table is
 * checked, along with how restoring launch at login writes preferences and logs, and the language
 * override an AppDelegate applies when built. AppBootstrap's single run of install, first refresh
 * cycle and timer start is checked, and so is OpenSettingsRequest's deferred signal.
 * SingleInstance's locking and show requests are checked across settings folders, runtime folders,
 * links and mounts. FakeLoginItem returns a status set by the test and counts its registrations,
 * and TempHome supplies the temporary home whose preferences, log and folders the tests read.
 */
#include "AppStateFixture.h"
#include "TempHome.h"
#include "app/AppBootstrap.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarState.h"
#include "ui/OpenSettingsRequest.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vondrel;
using vondrel::test::AppStateFixture;

namespace {

using Status = LoginItem::Status;
using Action = AppDelegate::LaunchAtLoginAction;

// A login item whose status is set by the test, whose registration counts calls and succeeds or
// fails as told, and whose unregistering always succeeds.
class FakeLoginItem final : public LoginItem {
public:
    Status current = Status::notRegistered;
    bool succeed = true;
    int registrations = 0;
    Status status() const override { return current; }
    bool registerItem(QString* error) override
    {
        ++registrations;
        // On failure the reason denied goes out through error, and the delegate's log line shows
        // it.
        if (!succeed)
            *error = QStringLiteral("denied");
        return succeed;
    }
    bool unregisterItem(QString*) override { return true; }
};

// The running executable's path in most rows, under /usr/.
const QString installed = QStringLiteral("/usr/lib/vondrel/vondrel");

} // namespace

// Declared so that optional values can be test table columns.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAppShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchAtLoginDecision_data()
    {
        QTest::addColumn<std::optional<bool>>("intent");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QString>>("recorded");
        QTest::addColumn<QString>("path");
        // Holds an Action as int and is compared as int below.
        QTest::addColumn<int>("action");
        using B = std::optional<bool>;
        using P = std::optional<QString>;
        const QString downloads = QStringLiteral("/home/u/Downloads/vondrel");
        // With no recorded intent it is a first launch, which is recorded whatever the status is.
        QTest::newRow("first launch, enabled")
            << B() << int(Status::enabled) << P() << installed << int(Action::recordFirstLaunch);
        QTest::newRow("first launch, not enabled") << B() << int(Status::requiresApproval) << P(installed)
                                                   << installed << int(Action::recordFirstLaunch);
        QTest::newRow("intent off") << B(false) << int(Status::notRegistered) << P() << installed
                                    << int(Action::none);
        // Enabled with another recorded path needs nothing.
        QTest::newRow("enabled") << B(true) << int(Status::enabled) << P(downloads) << installed
                                 << int(Action::none);
        // Intent on and the recorded path equal to the current one, yet not registered or awaiting
        // approval: the removal is respected instead of registering again.
        QTest::newRow("removed outside") << B(true) << int(Status::notRegistered) << P(installed) << installed
                                         << int(Action::respectRemoval);
        QTest::newRow("removed outside, approval") << B(true) << int(Status::requiresApproval) << P(installed)
                                                   << installed << int(Action::respectRemoval);
        // A recorded path that differs, or none at all, with the current path under /usr/ or /opt/
        // registers again.
        QTest::newRow("moved into /usr/")
            << B(true) << int(Status::notRegistered) << P(downloads) << installed << int(Action::reRegister);
        QTest::newRow("moved into /opt/, none recorded")
            << B(true) << int(Status::notRegistered) << P() << QStringLiteral("/opt/vondrel/vondrel")
            << int(Action::reRegister);
        // A copy under the home folder is not registered again, although its recorded path
        // differs.
        QTest::newRow("home copy") << B(true) << int(Status::notRegistered) << P(downloads)
                                   << QStringLiteral("/home/u/Applications/vondrel") << int(Action::none);
        // Awaiting approval at another path is left alone.
        QTest::newRow("requires approval, other path")
            << B(true) << int(Status::requiresApproval) << P(downloads) << installed << int(Action::none);
        // A notFound status leads to no action.
        QTest::newRow("not found") << B(true) << int(Status::notFound) << P() << installed
                                   << int(Action::none);
    }

    void launchAtLoginDecision()
    {
        QFETCH(std::optional<bool>, intent);
        QFETCH(int, status);
        QFETCH(std::optional<QString>, recorded);
        QFETCH(QString, path);
        QFETCH(int, action);
        // decide is called without a delegate instance and takes all of its inputs as arguments.
        QCOMPARE(int(AppDelegate::decide(intent, Status(status), recorded, path)), action);
    }

    void restoreWritesAndLogs()
    {
        test::TempHome home;
        // One preferences file carries over across the fresh delegates below, each made the way a
        // new launch would make one.
        UserDefaults defaults(Paths::defaultsFile());
        FakeLoginItem item;

        // First launch with the item enabled: intent and path recorded, nothing logged.
        item.current = Status::enabled;
        AppDelegate(defaults, item, installed).restoreLaunchAtLogin();
        QCOMPARE(defaults.value(pref::launchAtLoginIntent.key), QJsonValue(true));
        QCOMPARE(defaults.value(pref::launchAtLoginRegisteredPath.key), QJsonValue(installed));
        QVERIFY(!home.logText().contains("[App]"));

        // Removed in the desktop's settings: respected, and the next launch does nothing.
        item.current = Status::notRegistered;
        AppDelegate(defaults, item, installed).restoreLaunchAtLogin();
        QCOMPARE(defaults.value(pref::launchAtLoginIntent.key), QJsonValue(false));
        QVERIFY(home.logText().contains(
            "[INFO] [App] Launch at login was removed externally; respecting it (status notRegistered)"));
        // This third launch sees the intent off, so no registration is tried.
        AppDelegate(defaults, item, installed).restoreLaunchAtLogin();
        QCOMPARE(item.registrations, 0);

        // Moved copy: registers again; a failure keeps intent and path for the next launch.
        defaults.setValue(pref::launchAtLoginIntent.key, true);
        // A recorded path unlike the installed one makes the next restore register again.
        defaults.setValue(pref::launchAtLoginRegisteredPath.key, QStringLiteral("/home/u/Downloads/vondrel"));
        item.succeed = false;
        AppDelegate(defaults, item, installed).restoreLaunchAtLogin();
        QCOMPARE(item.registrations, 1);
        // The old path stays recorded after the failed attempt, so the next launch tries again.
        QCOMPARE(defaults.value(pref::launchAtLoginRegisteredPath.key),
                 QJsonValue(QStringLiteral("/home/u/Downloads/vondrel")));
        QVERIFY(home.logText().contains("[ERROR] [App] Could not re-register launch at login: denied"));
        item.succeed = true;
        // On success the installed path replaces the old one, and an info line names it.
        AppDelegate(defaults, item, installed).restoreLaunchAtLogin();
        QCOMPARE(item.registrations, 2);
        QCOMPARE(defaults.value(pref::launchAtLoginRegisteredPath.key), QJsonValue(installed));
        QVERIFY(
            home.logText().contains("[INFO] [App] Re-registered launch at login for " + installed.toUtf8()));
    }

    // The appLanguage preference sets appleLanguages when a delegate is built: absent or auto
    // removes the stored list, and a language code replaces it with a one-element list.
    void languageOverride_data()
    {
        QTest::addColumn<QJsonValue>("language");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("auto") << QJsonValue(QStringLiteral("auto")) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("zh-Hans") << QJsonValue(QStringLiteral("zh-Hans"))
                                 << QJsonValue(QJsonArray{QStringLiteral("zh-Hans")});
    }

    void languageOverride()
    {
        QFETCH(QJsonValue, language);
        QFETCH(QJsonValue, expected);
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        // Starts from a stored list that each row must either remove or replace.
        defaults.setValue(pref::appleLanguages.key, QJsonArray{QStringLiteral("fr")});
        defaults.setValue(pref::appLanguage.key, language);
        FakeLoginItem item;
        // Building the delegate alone applies the override, with no method called.
        AppDelegate delegate(defaults, item, installed);
        QCOMPARE(defaults.value(pref::appleLanguages.key), expected);
    }

    // Two runs count as one: install and the first cycle happen once, and the timer starts only
    // after the cycle ends, with the interval read at that point.
    void bootstrapRunsOnce()
    {
        int installs = 0, cycles = 0;
        QList<double> timers;
        double interval = 300;
        AppBootstrap bootstrap({
            .install = [&] { ++installs; },
            .refreshAndEvaluateAutoSwitch = [&]() -> QCoro::Task<void> {
                ++cycles;
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                // The setting changes while the first cycle runs.
                interval = 60;
            },
            .readRefreshInterval = [&] { return interval; },
            .startAutoRefresh = [&](double seconds) { timers.append(seconds); },
        });
        bootstrap.run();
        QCOMPARE(installs, 1); // synchronously, before the cycle
        QCOMPARE(cycles, 1);
        // The cycle is still suspended in its sleep, so no timer has started yet.
        QVERIFY(timers.isEmpty());
        // A second run must start no new install or cycle; QTRY_COMPARE then spins the event loop
        // until the first cycle finishes.
        bootstrap.run();
        QTRY_COMPARE(timers.size(), 1);
        // 60, not 300: the interval is read after the cycle ended, so it picks up the change made
        // inside the cycle.
        QCOMPARE(timers.first(), 60.0);
        QCOMPARE(installs, 1);
        QCOMPARE(cycles, 1);
    }

    // The application's own steps read the interval and the address preference as the state
    // reads them: a text interval sets the timer, a stored 1 shows full addresses in the tray.
    void applicationStepsReadPreferencesAsTheStateDoes()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        // The interval is stored as text and the address option as the number 1, and both are
        // still read.
        f.defaults->setValue(pref::refreshInterval.key, QStringLiteral("60"));
        f.defaults->setValue(pref::showFullEmail.key, 1);
        AppState& state = f.makeState();
        int installs = 0;
        AppBootstrap bootstrap(AppBootstrap::forState(state, *f.defaults, [&] { ++installs; }));
        bootstrap.run();
        QCOMPARE(installs, 1);
        // The text 60 becomes a 60000 ms timer once the first cycle is done.
        QTRY_COMPARE(state.refreshTimerInterval(), std::optional(std::chrono::milliseconds(60000)));
        // Waits for the flows started by the cycle to finish before reading the menu state.
        QVERIFY(f.waitForFlows());
        QVERIFY(MenuBarState::from(state, *f.defaults).showFullEmail);
        // 0 turns full addresses off again, and MenuBarState::from reads the preference afresh
        // each time.
        f.defaults->setValue(pref::showFullEmail.key, 0);
        QVERIFY(!MenuBarState::from(state, *f.defaults).showFullEmail);
    }

    // A cycle whose refresh is refused still leads to the timer starting with the read interval,
    // while the evaluation is skipped.
    void refusedFirstCycleStillStartsTheTimer()
    {
        QList<double> timers;
        bool evaluated = false;
        // A refused cycle: returns at once and skips the evaluation.
        auto refreshData = []() -> QCoro::Task<bool> {
            co_return false;
        };
        AppBootstrap bootstrap({
            .install = [] {},
            .refreshAndEvaluateAutoSwitch = [&]() -> QCoro::Task<void> {
                if (co_await refreshData())
                    evaluated = true;
            },
            .readRefreshInterval = [] { return 300.0; },
            .startAutoRefresh = [&](double seconds) { timers.append(seconds); },
        });
        bootstrap.run();
        QTRY_COMPARE(timers, QList<double>{300.0});
        QVERIFY(!evaluated);
    }

    // The tab is written to preferences before the signal, and the signal comes on a later turn of
    // the event loop, so a handler reading preferences sees the new tab.
    void openSettingsWritesTheTabFirst()
    {
        test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        OpenSettingsRequest request(defaults);
        QString seen;
        connect(&request, &OpenSettingsRequest::openRequested, this,
                [&] { seen = defaults.string(pref::settingsSection.key); });
        request.request(QStringLiteral("codex"));
        QCOMPARE(defaults.string(pref::settingsSection.key), QStringLiteral("codex"));
        QVERIFY(seen.isEmpty()); // told on the next turn, not from inside the caller
        QTRY_COMPARE(seen, QStringLiteral("codex"));
    }

    void secondStartAsksTheFirstToShow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Given a settings folder and a runtime folder; acquiring takes the lock and listens on a
        // socket.
        SingleInstance first(dir.path(), dir.filePath("run"));
        QVERIFY(first.acquire());
        QSignalSpy shows(&first, &SingleInstance::showRequested);
        QVERIFY(QFileInfo(first.socketPath()).exists());
        // Group read and others' read and write permissions are all off on the socket.
        QCOMPARE(QFile::permissions(first.socketPath()) &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFile::Permissions());

        // Anything but "show" is ignored.
        QLocalSocket stranger;
        stranger.connectToServer(first.socketPath());
        QVERIFY(stranger.waitForConnected(2000));
        // A line other than show is read and dropped, and the 50 ms wait gives it time to arrive.
        stranger.write("quit\n");
        stranger.flush();
        QTest::qWait(50);
        QCOMPARE(shows.count(), 0);

        SingleInstance second(dir.path(), dir.filePath("run"));
        // The second start fails to acquire and instead asks the first to show.
        QVERIFY(!second.acquire());
        QTRY_COMPARE(shows.count(), 1);
    }

    // Two starts over one settings file are one instance, whatever runtime folder each was
    // given (another session, or none): the lock is beside the settings. Another settings
    // folder runs its own. Where the settings folder cannot be made, the lock is taken in the
    // runtime folder.
    void oneInstancePerSettingsFile()
    {
        test::TempHome home;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Puts XDG_RUNTIME_DIR back on exit; isNull tells an unset variable from an empty one.
        const auto restore = qScopeGuard([&runtime] {
            if (runtime.isNull())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", runtime);
        });
        const QString runtimeA = home.filePath("run-a");
        const QString runtimeB = home.filePath("run-b");
        QVERIFY(QDir().mkpath(runtimeA) && QDir().mkpath(runtimeB));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeA));
        SingleInstance first;
        QVERIFY(first.acquire());
        // The lock lies beside the defaults file, not in the runtime folder.
        QCOMPARE(first.folder(), QFileInfo(Paths::defaultsFile()).absolutePath());
        QVERIFY(QFileInfo::exists(first.folder() + "/vondrel.lock"));
        QSignalSpy shows(&first, &SingleInstance::showRequested);
        // A different runtime folder still reaches the same lock, so the second start is refused
        // and the first is shown.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeB));
        SingleInstance second;
        QVERIFY(!second.acquire());
        QTRY_COMPARE(shows.count(), 1);

        // Another config home means another settings folder and a separate instance.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config-other")));
        SingleInstance other;
        QVERIFY(other.acquire());

        // A file where the settings' folder would be: no lock can be made there.
        home.writeFile("config-file", "");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config-file")));
        SingleInstance fallen;
        QVERIFY(fallen.acquire());
        // Falls back to the current runtime folder, run-b.
        QCOMPARE(fallen.folder(), runtimeB);
        SingleInstance fallenTwice;
        // A second start over the same unusable settings also falls back to run-b and is refused
        // there.
        QVERIFY(!fallenTwice.acquire());
    }

    // The settings folder not there at the first start (a link into a volume not mounted yet,
    // or a folder a volume is then mounted over): once it is, a second start over it is
    // refused, by the same path or through another link, in the same runtime folder or
    // another, as soon as the first has taken the lock beside it. One that got in before that
    // makes the first stop saving.
    void aSecondStartIsRefusedOnceTheSettingsFolderAppears_data()
    {
        // mounted: the settings folder exists at the first start and is later covered by a new
        // folder at the same path; otherwise it is a link to a volume folder not yet made.
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("sameRuntime");
        QTest::addColumn<bool>("noticed"); // the first looked again before the second start
        QTest::addColumn<bool>("refused");
        QTest::newRow("same path, same runtime folder") << false << false << true << false << true;
        QTest::newRow("another link, same runtime folder") << false << true << true << false << true;
        QTest::newRow("same path, another runtime folder") << false << false << false << true << true;
        QTest::newRow("another link, another runtime folder") << false << true << false << true << true;
        QTest::newRow("mounted over, another runtime folder") << true << true << false << true << true;
        QTest::newRow("mounted over, same runtime folder") << true << false << true << false << true;
        // Without a recheck by the first, a start through another link and another runtime folder
        // finds no lock beside the settings and gets in.
        QTest::newRow("another link got in first") << false << true << false << false << false;
        QTest::newRow("mounted over, another link got in first") << true << true << false << false << false;
    }
    void aSecondStartIsRefusedOnceTheSettingsFolderAppears()
    {
        QFETCH(bool, mounted);
        QFETCH(bool, linked);
        QFETCH(bool, sameRuntime);
        QFETCH(bool, noticed);
        QFETCH(bool, refused);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString config = root.filePath("config/Kestrovane");
        const QString volume = root.filePath("volume/Kestrovane");
        QVERIFY(QDir().mkpath(root.filePath("config")));
        // Either a real folder, or a link whose volume folder does not exist yet.
        QVERIFY(mounted ? QDir().mkpath(config) : QFile::link(volume, config));
        SingleInstance first(config, root.filePath("run-a"));
        QVERIFY(first.acquire());
        // A present folder takes the lock; a dangling link makes the first fall back to run-a.
        QCOMPARE(first.folder(), mounted ? config : root.filePath("run-a"));
        QSignalSpy shows(&first, &SingleInstance::showRequested);
        QSignalSpy taken(&first, &SingleInstance::takenElsewhere);

        // The folder is there now.
        if (mounted) {
            // Moving the folder aside and making a new one at its path acts as a mount over it,
            // and the first's lock moves away with the old folder.
            QVERIFY(QDir().rename(config, root.filePath("covered")));
            QVERIFY(QDir().mkpath(config));
        } else {
            // Making the volume folder lets the link resolve.
            QVERIFY(QDir().mkpath(volume));
        }
        if (noticed) {
            // After the recheck, the first holds its lock in the settings folder.
            first.recheck();
            QCOMPARE(first.folder(), config);
        }
        QString secondPath = config;
        if (linked) {
            QVERIFY(QDir().mkpath(root.filePath("config2")));
            secondPath = root.filePath("config2/Kestrovane");
            QVERIFY(QFile::link(config, secondPath));
        }
        SingleInstance second(secondPath, root.filePath(sameRuntime ? "run-a" : "run-b"));
        QCOMPARE(second.acquire(), !refused);
        if (refused)
            QTRY_COMPARE(shows.count(), 1);
        // A recheck after the second start lets the first find that another holds the lock beside
        // the settings, and it reports that folder through takenElsewhere.
        first.recheck();
        QCOMPARE(taken.count(), refused ? 0 : 1);
        if (!refused)
            QCOMPARE(taken.at(0).at(0).toString(), config);
    }

    // A leftover file at the socket's name must not make the first start fail, and the second
    // start still reaches the first.
    void aStaleSocketDoesNotBlockTheNextStart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An empty ordinary file takes the socket's name before any instance starts.
        QFile stale(dir.filePath(QStringLiteral("vondrel.sock")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance first(dir.path(), dir.filePath("run"));
        QVERIFY(first.acquire());
        QSignalSpy shows(&first, &SingleInstance::showRequested);
        SingleInstance second(dir.path(), dir.filePath("run"));
        QVERIFY(!second.acquire());
        QTRY_COMPARE(shows.count(), 1);
    }
};

QTEST_MAIN(TestAppShell)
#include "TestAppShell.moc"
