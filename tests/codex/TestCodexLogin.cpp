#include "CodexAppFixtures.h"
#include "CodexFixtures.h"
#include "codex/CodexProcesses.h"
#include "platform/ProcessExists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

using namespace vondrel;
using namespace vondrel::test;

Q_DECLARE_METATYPE(CodexServiceError)

namespace {

const QJsonObject kPrevious =
    chatgptLogin(QStringLiteral("old@example.com"), QStringLiteral("acct-old"), QStringLiteral("user-old"));
const QJsonObject kNew =
    chatgptLogin(QStringLiteral("new@example.com"), QStringLiteral("acct-new"), QStringLiteral("user-new"));

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Shell lines that make the fake tool write `bytes` as the live login, the way `codex login` does.
QString writesLogin(CodexAppsEnv& env, const QByteArray& bytes,
                    const QString& name = QStringLiteral("new.json"))
{
    const QString source = env.home.writeFile(QStringLiteral("fixtures/") + name, bytes);
    return QStringLiteral("mkdir -p \"$HOME/.codex\"\ncp %1 \"$HOME/.codex/auth.json\"\n")
        .arg(quoted(source));
}

} // namespace

class TestCodexLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adoptsNewLoginUntilDiscarded_data()
    {
        QTest::addColumn<bool>("hadLogin");
        QTest::newRow("over a previous login") << true;
        QTest::newRow("first login") << false;
    }
    void adoptsNewLoginUntilDiscarded()
    {
        QFETCH(bool, hadLogin);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        if (hadLogin)
            env.writeLive(pretty(kPrevious));
        env.codex.setBody(writesLogin(env, pretty(kNew)) + QStringLiteral("echo 'Successfully logged in'\n"));

        const CodexIdentity identity = QCoro::waitFor(service.login());
        QCOMPARE(identity.email, QStringLiteral("new@example.com"));
        QCOMPARE(identity.chatgptAccountId, QStringLiteral("acct-new"));
        QCOMPARE(env.codex.invocations(), QList<QStringList>{{QStringLiteral("login")}});
        QCOMPARE(env.live(), pretty(kNew));
        QVERIFY(env.home.logText().contains("[login] success (apiKey=false)"));

        QCOMPARE(errorOf(service.discardPendingLogin()), std::nullopt);
        if (hadLogin) {
            QCOMPARE(env.live(), pretty(kPrevious));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(env.authPath()).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
        } else {
            QCOMPARE(env.live(), std::nullopt);
        }
        QVERIFY(env.home.logText().contains("discarded pending login; previous auth.json restored"));
        QCOMPARE(errorOf(service.discardPendingLogin()),
                 CodexServiceError::loginFailed(QStringLiteral("no pending login")));
    }

    void toolGetsHomeAndPath()
    {
        CodexAppsEnv env;
        // Installed as a link: the folder of the file it points to comes first.
        const QString link = env.home.filePath(QStringLiteral("links/codex"));
        QDir().mkpath(QFileInfo(link).absolutePath());
        QVERIFY(QFile::link(env.codex.path(), link));
        const QString seen = env.home.filePath(QStringLiteral("seen"));
        env.codex.setBody(
            QStringLiteral("printf '%s\\n%s\\n' \"$HOME\" \"$PATH\" > %1\nexit 1\n").arg(quoted(seen)));
        const QByteArray inherited = qgetenv("PATH");
        CodexToolLocations noTools;
        noTools.loginShell = QStringLiteral("/nonexistent/shell");
        SystemCodexDesktop desktop(env.platform);
        CodexService service(env.store, Endpoints::defaults(), desktop, env.options, link, noTools);

        QVERIFY(errorOf(service.login()).has_value());
        const QStringList lines =
            QString::fromUtf8(env.home.readFile(QStringLiteral("seen"))).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), env.home.path());
        const QString home = env.home.path();
        QCOMPARE(
            lines.value(1),
            QStringList({QFileInfo(env.codex.path()).canonicalPath(), QStringLiteral("/opt/homebrew/bin"),
                         QStringLiteral("/usr/local/bin"), home + QStringLiteral("/.local/bin"),
                         home + QStringLiteral("/.npm-global/bin"), QString::fromLocal8Bit(inherited)})
                .join(QLatin1Char(':')));
    }

    void failedLoginIsUndone_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("hadLogin");
        QTest::addColumn<CodexServiceError>("error");
        QTest::addColumn<bool>("restored");
        const QString writes = QStringLiteral("WRITE_NEW");
        QTest::newRow("last output line is the reason")
            << writes +
                   QStringLiteral(
                       "echo 'Opening the browser'\necho 'Error: port 1455 is already in use' >&2\nexit 1")
            << true << CodexServiceError::loginFailed(QStringLiteral("Error: port 1455 is already in use"))
            << true;
        QTest::newRow("long last line is cut")
            << QStringLiteral("head -c 500 /dev/zero | tr '\\0' x\nexit 1") << true
            << CodexServiceError::loginFailed(QString(200, QLatin1Char('x'))) << false;
        QTest::newRow("no output") << QStringLiteral("exit 2") << false
                                   << CodexServiceError::loginFailed(
                                          QStringLiteral("codex exited with status 2"))
                                   << false;
        QTest::newRow("login file not an object")
            << QStringLiteral("mkdir -p \"$HOME/.codex\"\necho '[]' > \"$HOME/.codex/auth.json\"") << true
            << CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object")) << true;
        QTest::newRow("no identity written")
            << QStringLiteral(
                   "mkdir -p \"$HOME/.codex\"\necho '{\"tokens\":null}' > \"$HOME/.codex/auth.json\"")
            << false
            << CodexServiceError::loginFailed(
                   QStringLiteral("Login finished but no credentials were written."))
            << true;
        QTest::newRow("nothing written") << QStringLiteral("exit 0") << false
                                         << CodexServiceError::loginFailed(QStringLiteral(
                                                "Login finished but no credentials were written."))
                                         << false;
    }
    void failedLoginIsUndone()
    {
        QFETCH(QString, body);
        QFETCH(bool, hadLogin);
        QFETCH(CodexServiceError, error);
        QFETCH(bool, restored);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        if (hadLogin)
            env.writeLive(pretty(kPrevious));
        env.codex.setBody(body.replace(QStringLiteral("WRITE_NEW"), writesLogin(env, pretty(kNew))));

        QCOMPARE(errorOf(service.login()), error);
        QCOMPARE(env.live(), hadLogin ? std::optional<QByteArray>(pretty(kPrevious)) : std::nullopt);
        QCOMPARE(env.home.logText().contains("[login] restored previous auth.json"), restored);
        // Nothing is left to discard.
        QCOMPARE(errorOf(service.discardPendingLogin()),
                 CodexServiceError::loginFailed(QStringLiteral("no pending login")));
    }

    void launchFailure()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kPrevious));
        QFile script(env.codex.path());
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/nonexistent/interpreter\n");
        script.close();

        QCOMPARE(errorOf(service.login()),
                 CodexServiceError::loginFailed(QStringLiteral("codex exited with status -1")));
        QCOMPARE(env.live(), pretty(kPrevious));
        const QByteArray log = env.home.logText();
        QVERIFY(log.contains("[login] launch failed: "));
        QVERIFY(log.contains("[login] codex exited -1"));
    }

    void cancelStopsTheTool()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kPrevious));
        const QString pidFile = env.home.filePath(QStringLiteral("tool.pid"));
        env.codex.setBody(writesLogin(env, pretty(kNew)) +
                          QStringLiteral("echo $$ > %1\necho 'Waiting for the browser'\nexec sleep 60\n")
                              .arg(quoted(pidFile)));

        QCoro::Task<CodexIdentity> running = service.login();
        QTRY_VERIFY(QFileInfo::exists(pidFile) && env.live() == pretty(kNew));
        QCOMPARE(errorOf(service.login()),
                 CodexServiceError::loginFailed(QStringLiteral("A login is already in progress.")));
        service.cancelLogin();

        QCOMPARE(errorOf(std::move(running)), CodexServiceError::loginCancelled());
        QCOMPARE(env.live(), pretty(kPrevious));
        QVERIFY(!processExists(
            env.home.readFile(QStringLiteral("tool.pid")).trimmed().toLongLong()));

        // The next login runs normally.
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        QCOMPARE(QCoro::waitFor(service.login()).email, QStringLiteral("new@example.com"));
    }

    void timeOutStopsTheTool()
    {
        CodexAppsEnv env;
        env.options.loginTimeout = std::chrono::milliseconds(300);
        CodexService& service = env.makeService();
        const QString pidFile = env.home.filePath(QStringLiteral("tool.pid"));
        env.codex.setBody(writesLogin(env, pretty(kNew)) +
                          QStringLiteral("echo $$ > %1\nexec sleep 60\n").arg(quoted(pidFile)));

        QCOMPARE(errorOf(service.login()),
                 CodexServiceError::loginFailed(QStringLiteral("Timed out waiting for the browser login.")));
        QCOMPARE(env.live(), std::nullopt);
        QVERIFY(!processExists(
            env.home.readFile(QStringLiteral("tool.pid")).trimmed().toLongLong()));
    }

    void pendingUndo_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("undoKept");
        QTest::newRow("capture commits") << "capture" << false;
        QTest::newRow("switch commits") << "switch" << false;
        QTest::newRow("capture for a removed account fails") << "capture removed" << true;
        QTest::newRow("capture with the store unavailable fails") << "capture unavailable" << true;
        QTest::newRow("capture expecting another login fails") << "capture mismatch" << true;
    }
    void pendingUndo()
    {
        QFETCH(QString, after);
        QFETCH(bool, undoKept);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        // The previous login belongs to no stored account: only the undo can bring it back.
        env.writeLive(pretty(kPrevious));
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        QCOMPARE(QCoro::waitFor(service.login()).email, QStringLiteral("new@example.com"));

        const QUuid id = QUuid::createUuid();
        if (after == QStringLiteral("capture")) {
            QCOMPARE(errorOf(service.captureCurrentCredentials(id, QStringLiteral("user-new:acct-new"))),
                     std::nullopt);
        } else if (after == QStringLiteral("switch")) {
            env.storeAccount(kNew);
            const QUuid target = env.storeAccount(chatgptLogin(
                QStringLiteral("b@example.com"), QStringLiteral("acct-b"), QStringLiteral("user-b")));
            QCOMPARE(errorOf(service.switchAccount(target, std::nullopt)), std::nullopt);
        } else if (after == QStringLiteral("capture removed")) {
            QCoro::waitFor(service.removeStoredCredentials(id));
            QCOMPARE(errorOf(service.captureCurrentCredentials(id, QStringLiteral("user-new:acct-new"))),
                     CodexServiceError::noStoredCredentials());
        } else if (after == QStringLiteral("capture mismatch")) {
            QCOMPARE(errorOf(service.captureCurrentCredentials(id, QStringLiteral("user-old:acct-old"))),
                     CodexServiceError::loginMismatch());
        } else {
            env.keychain.setUnavailable(true);
            QCOMPARE(errorOf(service.captureCurrentCredentials(id, QStringLiteral("user-new:acct-new"))),
                     CodexServiceError::storeUnavailable());
            env.keychain.setUnavailable(false);
        }

        const std::optional<QByteArray> before = env.live();
        const auto discarded = errorOf(service.discardPendingLogin());
        if (undoKept) {
            QCOMPARE(discarded, std::nullopt);
            QCOMPARE(env.live(), pretty(kPrevious));
        } else {
            QCOMPARE(discarded, CodexServiceError::loginFailed(QStringLiteral("no pending login")));
            QCOMPARE(env.live(), before);
        }
    }

    void secondLoginDropsFirstUndo()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kPrevious));
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        QCoro::waitFor(service.login());
        const QJsonObject third = chatgptLogin(QStringLiteral("third@example.com"), QStringLiteral("acct-3"),
                                               QStringLiteral("user-3"));
        env.codex.setBody(writesLogin(env, pretty(third), QStringLiteral("third.json")));
        QCOMPARE(QCoro::waitFor(service.login()).email, QStringLiteral("third@example.com"));

        QCOMPARE(errorOf(service.discardPendingLogin()), std::nullopt);
        QCOMPARE(env.live(), pretty(kNew));
    }

    void withoutTool()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService(false);
        QCOMPARE(errorOf(service.login()), CodexServiceError::notInstalled());
        QCOMPARE(env.codex.callCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCodexLogin)
#include "TestCodexLogin.moc"
