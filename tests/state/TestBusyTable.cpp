#include "AppStateFixture.h"
#include "AppStateTestAccess.h"

#include <QTest>

namespace vondrel {

using namespace test;
using Access = AppStateTestAccess;

namespace {
QCoro::Task<void> runCycle(AppState& state)
{
    co_await state.refreshData();
}

enum class Held { cycle, claudeLogin, codexSignIn, antigravitySignIn, profileActivation, switching };
enum class Operation { refresh, refreshAndEvaluate, profileEdit, dismissError };

const QByteArray loginOrProfile = "[refresh] Skipping: login or profile switch in progress";
const QByteArray alreadyRunning = "[refresh] Skipping: refresh already in progress";
} // namespace

// Which operation runs while another flow holds its flag: refused with its log line, or runs.
// The flows that switch and sign in add their rows where they are built.
class TestBusyTable : public QObject {
    Q_OBJECT

private slots:
    void busyTable_data()
    {
        QTest::addColumn<Held>("held");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QByteArray>("refusal");
        const QList<std::pair<const char*, Held>> holders{{"cycle", Held::cycle},
                                                          {"Claude login", Held::claudeLogin},
                                                          {"Codex sign-in", Held::codexSignIn},
                                                          {"Antigravity sign-in", Held::antigravitySignIn},
                                                          {"profile activation", Held::profileActivation},
                                                          {"switch", Held::switching}};
        for (const auto& [name, held] : holders) {
            const QByteArray refusal = held == Held::cycle ? alreadyRunning : loginOrProfile;
            const bool refreshRuns = held == Held::switching;
            QTest::addRow("%s / refresh", name)
                << held << Operation::refresh << refreshRuns << (refreshRuns ? QByteArray() : refusal);
            QTest::addRow("%s / refresh and evaluate", name)
                << held << Operation::refreshAndEvaluate << refreshRuns
                << (refreshRuns ? QByteArray() : refusal);
            QTest::addRow("%s / profile edit", name)
                << held << Operation::profileEdit << true << QByteArray();
            QTest::addRow("%s / dismiss banner", name)
                << held << Operation::dismissError << true << QByteArray();
        }
    }

    void busyTable()
    {
        QFETCH(Held, held);
        QFETCH(Operation, operation);
        QFETCH(bool, runs);
        QFETCH(QByteArray, refusal);

        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com");
        f.seedAccounts({a});
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        f.seedProfiles({work});
        AppState& state = f.makeState();

        switch (held) {
        case Held::cycle:
            f.holdTool(f.claude, "--version");
            Access::launch(state, runCycle(state));
            QTRY_VERIFY(f.isHeld(f.claude, "--version"));
            break;
        case Held::claudeLogin:
            Access::setIsLoggingIn(state, true);
            break;
        case Held::codexSignIn:
            Access::setIsLoggingInCodex(state, true);
            break;
        case Held::antigravitySignIn:
            Access::setIsLoggingInAntigravity(state, true);
            break;
        case Held::profileActivation:
            Access::setIsSwitchingProfile(state, true);
            break;
        case Held::switching:
            Access::setIsSwitching(state, true);
            break;
        }
        const int toolRunsBefore = f.claude.callCount();

        bool ran = false;
        switch (operation) {
        case Operation::refresh:
            ran = f.run(state.refreshData());
            break;
        case Operation::refreshAndEvaluate:
            f.run(state.refreshAndEvaluateAutoSwitch());
            ran = f.claude.callCount() > toolRunsBefore;
            break;
        case Operation::profileEdit:
            state.setAccount(a, work, true);
            ran = state.profiles().first().accountIds == QList<QUuid>{a.id};
            break;
        case Operation::dismissError:
            Access::setErrorMessage(state, QStringLiteral("banner"));
            state.dismissError();
            ran = !state.errorMessage();
            break;
        }
        QCOMPARE(ran, runs);
        if (!refusal.isEmpty())
            QVERIFY(f.home.logText().contains(refusal));

        f.release();
        QVERIFY(f.waitForFlows());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestBusyTable)
#include "TestBusyTable.moc"
