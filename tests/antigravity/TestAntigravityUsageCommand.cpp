/*
 * Drives AntigravityService::fetchLiveUsage end to end through AntigravityFixture. The fixture's
 * live keychain login decides whether the agy command runs at all, and its agy is scripted with
 * standard output, exit code and standard error. Each test awaits the returned task and checks the
 * error or the usage, then checks how often and with which arguments agy was called. That count
 * tells refusals made before any call apart from failures of the call itself.
 */
#include "AntigravityFixture.h"

#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using Kind = AntigravityServiceError::Kind;

namespace {
// One group with one weekly bucket at a quarter remaining, which reads as 75 % used.
const QByteArray kSuccess =
    R"({"status":"SUCCESS","command":{"data":{"groups":[{"name":"Gemini","buckets":[{"id":"pro-weekly","remaining_fraction":0.25}]}]}}})";
} // namespace

class TestAntigravityUsageCommand : public QObject {
    Q_OBJECT

private slots:
    void readsTheLiveAccountsUsage()
    {
        AntigravityFixture f;
        // The live login differs in case from the address requested below, yet it is accepted.
        f.setLive(loginValue("Ann@Example.com", "r", LoginForm::hex));
        // Log text on standard error does not stop the JSON on standard output from being read.
        f.agy.respond(kSuccess, 0, "some log noise on stderr\n");
        const auto r = await(f.service->fetchLiveUsage("ann@example.com"));
        QVERIFY(!r.error);
        QCOMPARE(r.value->groups.size(), 1);
        QCOMPARE(r.value->tightestWeekly()->usedPercent, 75.0);
        // agy runs once, with its log sent to /dev/null and JSON usage output requested.
        QCOMPARE(f.agy.invocations(), (QList<QStringList>{{"--log-file", "/dev/null", "usage", "--json"}}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("liveValue");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<AntigravityServiceError>("error");
        // ran says whether agy should have been called; the first three rows are settled from the
        // keychain alone.
        QTest::addColumn<bool>("ran");

        const QString ann = loginValue("ann@example.com", "r");
        QTest::newRow("nobody logged in")
            << QString() << kSuccess << 0 << AntigravityServiceError(Kind::notLoggedIn) << false;
        // Another account holds the live login, and the error names its address with its case
        // kept.
        QTest::newRow("another account")
            << loginValue("Bob@Example.com", "r") << kSuccess << 0
            << AntigravityServiceError::unmanagedLogin(QString("Bob@Example.com")) << false;
        QTest::newRow("unreadable live login")
            << "garbage" << kSuccess << 0
            << AntigravityServiceError::invalidCredentials("the keychain item does not hold a Google login")
            << false;
        // On a non-zero exit, the last non-empty line becomes the detail, not the warning above
        // it.
        QTest::newRow("non-zero exit with an error line")
            << ann << QByteArray("warning: x\nerror: quota backend unavailable\n") << 3
            << AntigravityServiceError::usageFailed("error: quota backend unavailable") << true;
        // Unparseable JSON is reported as its own text.
        QTest::newRow("malformed json") << ann << QByteArray("{\"status\": ") << 0
                                        << AntigravityServiceError::usageFailed("{\"status\": ") << true;
        // A tool answer of Not logged in maps to notLoggedIn, even though agy did run.
        QTest::newRow("tool says not logged in")
            << ann << QByteArray(R"({"status":"ERROR","response":"Not logged in"})") << 1
            << AntigravityServiceError(Kind::notLoggedIn) << true;
        // With nothing printed, the detail falls back to naming the exit status.
        QTest::newRow("no output") << ann << QByteArray() << 137
                                   << AntigravityServiceError::usageFailed("agy exited with status 137")
                                   << true;
    }

    void failures()
    {
        QFETCH(QString, liveValue);
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(AntigravityServiceError, error);
        QFETCH(bool, ran);
        AntigravityFixture f;
        // An empty liveValue leaves the keychain without a live login.
        if (!liveValue.isEmpty())
            f.setLive(liveValue);
        f.agy.respond(output, exitCode);
        // Wrapping the expected error in std::optional makes a successful fetch, which has no
        // error, fail this comparison.
        QCOMPARE(await(f.service->fetchLiveUsage("ann@example.com")).error, std::optional(error));
        QCOMPARE(f.agy.callCount(), ran ? 1 : 0);
    }

    void keychainUnavailable()
    {
        AntigravityFixture f;
        // An unavailable keychain stops the fetch before agy is called.
        f.liveKeychain.setUnavailable(true);
        QCOMPARE(kindOf(await(f.service->fetchLiveUsage("ann@example.com"))),
                 std::optional(Kind::storeUnavailable));
        QCOMPARE(f.agy.callCount(), 0);
    }

    void commandThatHangs()
    {
        AntigravityFixture f;
        f.setLive(loginValue("ann@example.com", "r"));
        // agy sleeps well past the 0.3 s timeout; make() comes after the option is changed so the
        // service is built with it.
        f.agy.setBody("exec sleep 5");
        f.options.usageTimeoutSecs = 0.3;
        f.make();
        QElapsedTimer took;
        took.start();
        QCOMPARE(await(f.service->fetchLiveUsage("ann@example.com")).error,
                 std::optional(AntigravityServiceError::usageFailed("agy timed out")));
        // Finishing in under 3 s shows the wait ends at the timeout instead of lasting the full 5
        // s sleep.
        QVERIFY(took.elapsed() < 3000);
    }

    void toolMissing()
    {
        AntigravityFixture f;
        // The login is valid, so the keychain check passes and the missing agy is what decides the
        // error.
        f.withoutAgy();
        f.setLive(loginValue("ann@example.com", "r"));
        QCOMPARE(kindOf(await(f.service->fetchLiveUsage("ann@example.com"))),
                 std::optional(Kind::notInstalled));
    }
};

QTEST_GUILESS_MAIN(TestAntigravityUsageCommand)
#include "TestAntigravityUsageCommand.moc"
