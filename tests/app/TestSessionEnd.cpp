// The session manager's end of the session (a log-out), as Qt hands it to the application: it
// asks the app to commit its data and waits for the answer before it ends the session and the
// display with it.

#include "AppStateFixture.h"
#include "app/AppQuit.h"
#include "platform/TerminationSignals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QTest>
#include <QTimer>

using namespace vondrel;

class TestSessionEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A switch is in the middle of its writes: the answer comes once the quit has gone
    // through after its last write, and the app asks not to be started again by the session
    // (its own autostart entry does that).
    void theAnswerComesOnceTheQuitHasGoneThrough()
    {
        test::AppStateFixture f;
        const Account a = test::AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"), true);
        const Account b = test::AppStateFixture::claudeAccount(QStringLiteral("bob@example.com"));
        f.seedAccounts({a, b});
        f.setLiveClaudeLogin(a.email, QStringLiteral("tok-A"));
        QVERIFY(f.storeBackup(b, QStringLiteral("tok-B")));
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(state.refreshData()));
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(state, termination, [&quits] { ++quits; });
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        QVERIFY(gui);
        QSessionManager* manager = gui->findChild<QSessionManager*>();
        QVERIFY(manager);
        manager->setRestartHint(QSessionManager::RestartIfRunning);
        QVERIFY(f.startHeldSwitch(b));

        QTimer::singleShot(0, [&f] { f.keychain.releaseReads(); });
        // What Qt does as the session manager asks.
        Q_EMIT gui->commitDataRequest(*manager);

        QCOMPARE(quits, 1);
        QVERIFY(f.home.readFile(QStringLiteral(".claude/.credentials.json")).contains("tok-B"));
        QCOMPARE(manager->restartHint(), QSessionManager::RestartNever);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[quit] The session ends"));
        QVERIFY(log.contains("[quit] that work is done; quitting"));
        QVERIFY(f.endHeld());
    }
};

QTEST_MAIN(TestSessionEnd)
#include "TestSessionEnd.moc"
