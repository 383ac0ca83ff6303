/*
 * Drives CodexService::login and the calls after it against a fake codex script whose body each
 * test sets. The checks cover three things: sign-in runs the tool in a private folder under the
 * test home, it never touches the live login, and that folder is removed after success, failure,
 * cancel, time-out and a forced end. Each test builds a CodexAppsEnv, gets a service from it (or
 * builds one with chosen tool locations), sets the script body and runs login() through
 * QCoro::waitFor. It then inspects the live login, the stored accounts, the log text and the files
 * the script left behind. A successful login stays pending until storeSignedInLogin or
 * discardPendingLogin consumes it, so several tests check those calls after login().
 */
#include "CodexAppFixtures.h"
#include "CodexFixtures.h"
#include "FakeCodexLogin.h"
#include "FakeTool.h"
#include "HostileFile.h"
#include "codex/CodexProcesses.h"
#include "platform/BoundedFile.h"
#include "platform/ProcessExists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

using namespace vondrel;
using namespace vondrel::test;

// Lets QTest::addColumn and QFETCH carry a CodexServiceError as test data.
Q_DECLARE_METATYPE(CodexServiceError)

namespace {

// The login taken as live before a sign-in; tests check it is left byte for byte after every
// outcome.
const QJsonObject kPrevious =
    chatgptLogin(QStringLiteral("old@example.com"), QStringLiteral("acct-old"), QStringLiteral("user-old"));
// The login the fake tool writes; its user and account ids make up kNewKey.
const QJsonObject kNew =
    chatgptLogin(QStringLiteral("new@example.com"), QStringLiteral("acct-new"), QStringLiteral("user-new"));
// Key of kNew as user id, colon, account id, which storeSignedInLogin must be given to accept the
// pending login: user-new and acct-new give user-new:acct-new.
const QString kNewKey = QStringLiteral("user-new:acct-new");

// Wraps a path in double quotes so the shell takes it as one word even if it holds spaces.
QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// The fake `codex login`: logs out the login of its CODEX_HOME as the real one does, notes
// where that home is and what it held then, and writes `bytes` as the new login.
QString writesLogin(CodexAppsEnv& env, const QByteArray& bytes,
                    const QString& name = QStringLiteral("new.json"))
{
    // The bytes go to a file under fixtures/ so the script is pointed at them by path rather than
    // carrying them inline; a distinct name keeps an earlier fixture, as
    // secondLoginReplacesTheFirst does with third.json.
    const QString source = env.home.writeFile(QStringLiteral("fixtures/") + name, bytes);
    // Before logging out, the script writes three lines to its state folder: the CODEX_HOME path,
    // that folder's octal mode from stat, and its entries joined with spaces, so an empty folder
    // gives an empty third line.
    return QStringLiteral("printf '%s\\n' \"$CODEX_HOME\" \"$(stat -c %a \"$CODEX_HOME\")\" "
                          "\"$(ls -A \"$CODEX_HOME\" | tr '\\n' ' ')\" > \"$FAKE_DIR/home\"\n") +
           codexLoginLogsOut() + codexLoginWrites(source);
}

// Reads back the lines the writesLogin script left, or an empty list if the tool never ran. Since
// every line ends in a newline, the split leaves a trailing empty element: home, 700, an empty
// line, then one more empty element, which is why callers use mid(0, 3) or value(i).
QStringList seenHome(const CodexAppsEnv& env)
{
    QFile f(env.codex.stateDir() + QStringLiteral("/home"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// Reads a pid that a script wrote into the test home and asks whether that process still exists;
// text that is not a number converts to 0.
bool pidAlive(const CodexAppsEnv& env, const QString& file)
{
    return processExists(env.home.readFile(file).trimmed().toLongLong());
}

} // namespace

// Each slot builds its own CodexAppsEnv, so no files, processes or pending login carry over
// between tests.
class TestCodexLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tool logs out whatever login its home holds: it runs in a private, empty one, and the
    // live login stays byte for byte as it was.
    void signInNeverTouchesTheLiveLogin_data()
    {
        QTest::addColumn<bool>("hadLogin");
        QTest::addColumn<bool>("leftover");
        QTest::newRow("over a live login") << true << false;
        QTest::newRow("first login") << false << false;
        // Plants an old auth.json in the private folder as a crashed sign-in would leave it; it
        // must be gone before the tool starts, shown by the empty third seenHome line.
        QTest::newRow("a crashed sign-in's folder is emptied first") << true << true;
    }
    void signInNeverTouchesTheLiveLogin()
    {
        QFETCH(bool, hadLogin);
        QFETCH(bool, leftover);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        if (hadLogin)
            env.writeLive(pretty(kPrevious));
        if (leftover)
            env.home.writeFile(QStringLiteral(".local/share/Kestrovane/codex-sign-in/auth.json"),
                               pretty(kPrevious));
        // The tool records its home, logs out, writes kNew and prints a success line.
        env.codex.setBody(writesLogin(env, pretty(kNew)) + QStringLiteral("echo 'Successfully logged in'\n"));

        // login() resolves to the identity read from the file the tool wrote into its private
        // home.
        const CodexIdentity identity = QCoro::waitFor(service.login());
        QCOMPARE(identity.email, QStringLiteral("new@example.com"));
        QCOMPARE(identity.chatgptAccountId, QStringLiteral("acct-new"));
        // Exactly one run, with the single argument login.
        QCOMPARE(env.codex.invocations(), QList<QStringList>{{QStringLiteral("login")}});
        // The live login is unchanged: still kPrevious when there was one, still absent on a first
        // login.
        QCOMPARE(env.live(), hadLogin ? std::optional(pretty(kPrevious)) : std::nullopt);
        // The fake recorded no revoked login.
        QCOMPARE(revokedCodexLogins(env.codex), QStringList());
        const QString home = env.home.filePath(QStringLiteral(".local/share/Kestrovane/codex-sign-in"));
        // signInHome is a fixed folder under the user's data folder, and it is the CODEX_HOME the
        // tool saw.
        QCOMPARE(CodexService::signInHome(), home);
        // The tool saw that folder with mode 700 and nothing in it, even in the leftover row.
        QCOMPARE(seenHome(env).mid(0, 3), (QStringList{home, QStringLiteral("700"), QString()}));
        QVERIFY(!QFileInfo::exists(home)); // removed once the login is read
        QVERIFY(env.home.logText().contains("[login] success (apiKey=false)"));

        // The new login waits until consumed: the first discard succeeds and still leaves the live
        // login alone, and a second discard finds nothing pending.
        QCOMPARE(errorOf(service.discardPendingLogin()), std::nullopt);
        QCOMPARE(env.live(), hadLogin ? std::optional(pretty(kPrevious)) : std::nullopt);
        QCOMPARE(errorOf(service.discardPendingLogin()),
                 CodexServiceError::loginFailed(QStringLiteral("no pending login")));
    }

    // A link in the folder's place goes, never what it points to.
    void linkInThePrivateFoldersPlaceIsReplaced()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        const QString target = env.home.writeFile(QStringLiteral("elsewhere/keep.txt"), "keep");
        QDir().mkpath(env.home.filePath(QStringLiteral(".local/share/Kestrovane")));
        // Puts a symlink where the private folder goes, pointing at the folder that holds
        // keep.txt.
        QVERIFY(QFile::link(QFileInfo(target).absolutePath(), CodexService::signInHome()));
        env.codex.setBody(writesLogin(env, pretty(kNew)));

        QCOMPARE(QCoro::waitFor(service.login()).email, QStringLiteral("new@example.com"));
        // The link was removed rather than followed, so the file behind it is intact.
        QCOMPARE(env.home.readFile(QStringLiteral("elsewhere/keep.txt")), QByteArray("keep"));
        QVERIFY(!QFileInfo(CodexService::signInHome()).isSymLink());
        // The tool then got a real folder with mode 700 in the link's place.
        QCOMPARE(seenHome(env).value(1), QStringLiteral("700"));
    }

    // The tool's sign-in obeys its config.toml (a forced workspace or login method, another
    // base address): the private home holds a private copy of the user's.
    void signInGetsTheUsersConfig_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: none
        QTest::addColumn<bool>("asLink");
        QTest::addColumn<std::optional<CodexServiceError>>("error");
        // Made-up settings of kinds the tool honours; the private copy must carry them unchanged.
        const QByteArray workspace("forced_chatgpt_workspace_id = \"ws-invented-1234\"\n"
                                   "chatgpt_base_url = \"https://chatgpt.invalid/backend-api/\"\n"
                                   "cli_auth_credentials_store = \"file\"\n");
        QTest::newRow("no config") << QByteArray() << false << std::optional<CodexServiceError>();
        QTest::newRow("forced workspace") << workspace << false << std::optional<CodexServiceError>();
        QTest::newRow("config is a link") << workspace << true << std::optional<CodexServiceError>();
        // This config is expected to end in this error; the copied config is still checked below,
        // as the row has a config.
        QTest::newRow("forced API-key login")
            << QByteArray("forced_login_method = \"api\"\n") << false
            << std::optional(CodexServiceError::loginFailed(
                   QStringLiteral("ChatGPT login is disabled. Use API key login instead.")));
    }
    void signInGetsTheUsersConfig()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, asLink);
        QFETCH(std::optional<CodexServiceError>, error);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kPrevious));
        const QString userConfig = env.home.filePath(QStringLiteral(".codex/config.toml"));
        // Link row: the user's config is a symlink to a file kept elsewhere.
        if (asLink)
            QVERIFY(
                QFile::link(env.home.writeFile(QStringLiteral("dotfiles/codex.toml"), config), userConfig));
        else if (!config.isEmpty())
            env.home.writeFile(QStringLiteral(".codex/config.toml"), config);
        // The fake first records the config it finds in its home, then acts as a normal sign-in.
        env.codex.setBody(codexLoginReadsConfig() + writesLogin(env, pretty(kNew)));

        QCOMPARE(errorOf(service.login()), error);
        // When the user has a config, the tool saw a regular file with the same bytes and mode
        // 600, never a link, even when the user's file is one; when there is none, no config was
        // put in the private home.
        const std::optional<SeenCodexConfig> seen = seenCodexConfig(env.codex);
        QCOMPARE(seen.has_value(), !config.isEmpty());
        if (seen) {
            QCOMPARE(seen->content, config);
            QCOMPARE(seen->mode, QStringLiteral("600"));
            QVERIFY(!seen->link);
        }
        // On every row, including the failing one, the user's config and the live login are left
        // as they were and the private home is gone.
        QCOMPARE(QFileInfo(userConfig).isSymLink(), asLink);
        QCOMPARE(env.home.readFile(QStringLiteral(".codex/config.toml")), config);
        QCOMPARE(env.live(), std::optional(pretty(kPrevious)));
        QVERIFY(!QFileInfo::exists(CodexService::signInHome()));
    }

    // A config.toml that cannot be read stops the sign-in before the tool runs, as the tool
    // would stop on it.
    void unreadableConfigStopsTheSignIn_data()
    {
        QTest::addColumn<QString>("kind");
        // One row per bad-file kind that hostileKinds lists.
        for (const QString& kind : hostileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void unreadableConfigStopsTheSignIn()
    {
        QFETCH(QString, kind);
        // Made before the service, whose worker thread then lacks root's power too.
        std::optional<WithoutPermissionOverride> asAnyUser;
        // Only the unreadable kind needs permission checks enforced; the other kinds fail for
        // their own reasons.
        if (kind == QLatin1String("unreadable"))
            asAnyUser.emplace();
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        const QString userConfig = env.home.filePath(QStringLiteral(".codex/config.toml"));
        // Kinds that this system cannot produce are skipped instead of failing.
        if (!makeHostile(userConfig, kind, BoundedFile::Limit::config + 1))
            QSKIP("this kind of file cannot be made here");
        env.codex.setBody(codexLoginReadsConfig() + writesLogin(env, pretty(kNew)));

        const std::optional<CodexServiceError> error = errorOf(service.login());
        QVERIFY(error.has_value());
        QCOMPARE(error->kind(), CodexServiceError::Kind::loginFailed);
        // The error names the config path, so the user sees which file stopped the sign-in.
        QVERIFY2(error->errorDescription().contains(userConfig), qPrintable(error->errorDescription()));
        // The tool never ran, no private folder was left, and the log line carries the path in
        // file-system encoding.
        QCOMPARE(env.codex.callCount(), 0);
        QVERIFY(!QFileInfo::exists(CodexService::signInHome()));
        QVERIFY(env.home.logText().contains("[login] " + QFile::encodeName(userConfig)));
    }

    // Builds a service around a symlink to the fake tool and a login shell that does not exist, so
    // the tool's PATH comes only from the fixed folders and the inherited PATH.
    void toolGetsHomeAndPath()
    {
        CodexAppsEnv env;
        // Installed as a link: the folder of the file it points to comes first.
        const QString link = env.home.filePath(QStringLiteral("links/codex"));
        QDir().mkpath(QFileInfo(link).absolutePath());
        QVERIFY(QFile::link(env.codex.path(), link));
        const QString seen = env.home.filePath(QStringLiteral("seen"));
        // The script records HOME, PATH and CODEX_HOME, then exits 1 so login() ends with an error
        // and reads no login.
        env.codex.setBody(
            QStringLiteral("printf '%s\\n%s\\n%s\\n' \"$HOME\" \"$PATH\" \"$CODEX_HOME\" > %1\nexit 1\n")
                .arg(quoted(seen)));
        // Taken before the service runs; it is expected as the last PATH entry.
        const QByteArray inherited = qgetenv("PATH");
        CodexToolLocations noTools;
        noTools.loginShell = QStringLiteral("/nonexistent/shell");
        SystemCodexDesktop desktop(env.platform);
        // The link, not its target, is given as the tool's path.
        CodexService service(env.store, Endpoints::defaults(), desktop, env.options, link, noTools);

        QVERIFY(errorOf(service.login()).has_value());
        const QStringList lines =
            QString::fromUtf8(env.home.readFile(QStringLiteral("seen"))).split(QLatin1Char('\n'));
        // HOME is the test home, not the private one.
        QCOMPARE(lines.value(0), env.home.path());
        const QString home = env.home.path();
        // The expected PATH is the canonical folder of the link's target, then fixed install
        // folders, the user's .local/bin and .npm-global/bin, then the inherited PATH, all joined
        // with colons.
        QCOMPARE(
            lines.value(1),
            QStringList({QFileInfo(env.codex.path()).canonicalPath(), QStringLiteral("/opt/homebrew/bin"),
                         QStringLiteral("/usr/local/bin"), home + QStringLiteral("/.local/bin"),
                         home + QStringLiteral("/.npm-global/bin"), QString::fromLocal8Bit(inherited)})
                .join(QLatin1Char(':')));
        // CODEX_HOME is the private folder.
        QCOMPARE(lines.value(2), CodexService::signInHome());
    }

    void failedLoginLeavesTheLiveLogin_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("hadLogin");
        QTest::addColumn<CodexServiceError>("error");
        // Marker that the test body replaces with a writesLogin script, because that script needs
        // the env built there.
        const QString writes = QStringLiteral("WRITE_NEW");
        // Only the last output line, here from stderr, becomes the reason; the login the tool
        // wrote before failing is still thrown away.
        QTest::newRow("last output line is the reason")
            << writes +
                   QStringLiteral(
                       "echo 'Opening the browser'\necho 'Error: port 1455 is already in use' >&2\nexit 1")
            << true << CodexServiceError::loginFailed(QStringLiteral("Error: port 1455 is already in use"));
        // A 500-character last line comes back cut to 200 characters.
        QTest::newRow("long last line is cut")
            << QStringLiteral("head -c 500 /dev/zero | tr '\\0' x\nexit 1") << true
            << CodexServiceError::loginFailed(QString(200, QLatin1Char('x')));
        // With no output at all, the reason falls back to the exit status.
        QTest::newRow("no output") << QStringLiteral("exit 2") << false
                                   << CodexServiceError::loginFailed(
                                          QStringLiteral("codex exited with status 2"));
        // A file that parses as JSON but is not an object is reported as an invalid auth file.
        QTest::newRow("login file not an object")
            << QStringLiteral("echo '[]' > \"$CODEX_HOME/auth.json\"") << true
            << CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object"));
        // An object with no identity in it counts as nothing written.
        QTest::newRow("no identity written")
            << QStringLiteral("echo '{\"tokens\":null}' > \"$CODEX_HOME/auth.json\"") << false
            << CodexServiceError::loginFailed(
                   QStringLiteral("Login finished but no credentials were written."));
        QTest::newRow("nothing written") << QStringLiteral("exit 0") << true
                                         << CodexServiceError::loginFailed(QStringLiteral(
                                                "Login finished but no credentials were written."));
    }
    void failedLoginLeavesTheLiveLogin()
    {
        QFETCH(QString, body);
        QFETCH(bool, hadLogin);
        QFETCH(CodexServiceError, error);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        if (hadLogin)
            env.writeLive(pretty(kPrevious));
        // Each body runs after a logout, so every row also shows that logging out the private home
        // leaves the live login alone.
        env.codex.setBody(codexLoginLogsOut() +
                          body.replace(QStringLiteral("WRITE_NEW"), writesLogin(env, pretty(kNew))));

        QCOMPARE(errorOf(service.login()), error);
        QCOMPARE(env.live(), hadLogin ? std::optional<QByteArray>(pretty(kPrevious)) : std::nullopt);
        QCOMPARE(revokedCodexLogins(env.codex), QStringList());
        QVERIFY(!QFileInfo::exists(CodexService::signInHome()));
        // A failed login leaves nothing pending to discard.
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
        // Replaces the fake with a script whose interpreter does not exist, so the process cannot
        // start.
        script.write("#!/nonexistent/interpreter\n");
        script.close();

        // A start failure is reported as status -1, and the log carries both the launch error and
        // the exit line.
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
        // The script writes its pid and then execs sleep, so the same pid stays alive until
        // something stops it.
        env.codex.setBody(writesLogin(env, pretty(kNew)) +
                          QStringLiteral("echo $$ > %1\necho 'Waiting for the browser'\nexec sleep 60\n")
                              .arg(quoted(pidFile)));

        QCoro::Task<CodexIdentity> running = service.login();
        // Waits until the tool is running before checking or cancelling.
        QTRY_VERIFY(QFileInfo::exists(pidFile));
        QCOMPARE(env.live(), pretty(kPrevious));
        // While one login runs, a second is refused at once with this text.
        QCOMPARE(errorOf(service.login()),
                 CodexServiceError::loginFailed(QStringLiteral("A login is already in progress.")));
        service.cancelLogin();

        // Cancelling ends the running task with loginCancelled, and the sleeping tool under that
        // pid is dead.
        QCOMPARE(errorOf(std::move(running)), CodexServiceError::loginCancelled());
        QCOMPARE(env.live(), pretty(kPrevious));
        QVERIFY(!pidAlive(env, QStringLiteral("tool.pid")));
        QVERIFY(!QFileInfo::exists(CodexService::signInHome()));

        // The next login runs normally.
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        // Cancel leaves no guard or folder behind that would block a later login.
        QCOMPARE(QCoro::waitFor(service.login()).email, QStringLiteral("new@example.com"));
    }

    // The guard is up before the login's first wait: a second login that would get through
    // the tool's lookup first is refused at once, and the first goes on.
    void aSecondLoginIsRefusedAtOnce()
    {
        CodexAppsEnv env;
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        FakeTool shell(env.home.filePath(QStringLiteral("shellbin")), QStringLiteral("fakeshell"));
        // The fake login shell answers with the fake tool's path, so a lookup through the shell
        // finds it.
        shell.respond(env.codex.path().toUtf8() + '\n');
        CodexToolLocations tools;
        // The fixed candidate is the fake itself, made not executable below, so the first login
        // has to ask the shell.
        tools.fixedCandidates = {env.codex.path()};
        tools.loginShell = shell.path();
        const QFile::Permissions runnable = QFile::permissions(env.codex.path());
        QVERIFY(QFile::setPermissions(env.codex.path(), QFile::ReadOwner | QFile::WriteOwner));
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, tools);

        // Not runnable at its place yet: the first login asks the login shell and waits for it.
        QCoro::Task<CodexIdentity> first = service.login();
        // Now it is, so a second login would find it without waiting.
        QVERIFY(QFile::setPermissions(env.codex.path(), runnable));
        // The guard taken before the first login's first wait refuses this one, even though it
        // could now find the tool without asking the shell.
        QCOMPARE(errorOf(service.login()),
                 CodexServiceError::loginFailed(QStringLiteral("A login is already in progress.")));

        QCOMPARE(QCoro::waitFor(std::move(first)).email, QStringLiteral("new@example.com"));
        // The shell was asked once, by the first login only, and the tool ran once.
        QCOMPARE(shell.callCount(), 1);
        QCOMPARE(env.codex.invocations(), QList<QStringList>{{QStringLiteral("login")}});
    }

    // As on quit: the tool and what it started end without the event loop, and the folder goes.
    void endingNowEndsTheWholeGroup_data()
    {
        QTest::addColumn<bool>("grace");
        QTest::addColumn<bool>("ignoresTerm");
        QTest::newRow("with grace") << true << false;
        QTest::newRow("with grace, the tool ignores SIGTERM") << true << true;
        QTest::newRow("at once") << false << false;
    }
    void endingNowEndsTheWholeGroup()
    {
        QFETCH(bool, grace);
        QFETCH(bool, ignoresTerm);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kPrevious));
        // The tool starts a background sleep, writes both pids and loops; in the trap row it
        // ignores SIGTERM, yet it must still end.
        env.codex.setBody(
            writesLogin(env, pretty(kNew)) +
            QStringLiteral("%1sleep 60 &\necho $! > \"$HOME/helper.pid\"\necho $$ > \"$HOME/tool.pid\"\n"
                           "while :; do sleep 0.05; done\n")
                .arg(ignoresTerm ? QStringLiteral("trap '' TERM\n") : QString()));

        QCoro::Task<CodexIdentity> running = service.login();
        QTRY_VERIFY(QFileInfo::exists(env.home.filePath(QStringLiteral("tool.pid"))));
        QVERIFY(pidAlive(env, QStringLiteral("helper.pid")));
        // Ends the login without returning to the event loop; the tool and its helper must both
        // die.
        service.endLoginNow(grace);

        // QTRY is used because the processes die after the call returns.
        QTRY_VERIFY(!pidAlive(env, QStringLiteral("tool.pid")));
        QTRY_VERIFY(!pidAlive(env, QStringLiteral("helper.pid")));
        QVERIFY(!QFileInfo::exists(CodexService::signInHome()));
        QCOMPARE(env.live(), pretty(kPrevious));
        // The pending task still settles, as cancelled.
        QCOMPARE(errorOf(std::move(running)), CodexServiceError::loginCancelled());
        QVERIFY(env.home.logText().contains("[login] ending `codex login`"));
    }

    void timeOutStopsTheTool()
    {
        CodexAppsEnv env;
        // A 300 ms limit, far shorter than the script's sleep.
        env.options.loginTimeout = std::chrono::milliseconds(300);
        CodexService& service = env.makeService();
        const QString pidFile = env.home.filePath(QStringLiteral("tool.pid"));
        env.codex.setBody(writesLogin(env, pretty(kNew)) +
                          QStringLiteral("echo $$ > %1\nexec sleep 60\n").arg(quoted(pidFile)));

        // The script writes a login into the private home before it sleeps, yet the time-out
        // decides the result, nothing reaches the live slot, and the tool is killed.
        QCOMPARE(errorOf(service.login()),
                 CodexServiceError::loginFailed(QStringLiteral("Timed out waiting for the browser login.")));
        QCOMPARE(env.live(), std::nullopt);
        QVERIFY(!pidAlive(env, QStringLiteral("tool.pid")));
    }

    // The new login is stored only under the account it belongs to, and only once.
    void storingTheNewLogin_data()
    {
        QTest::addColumn<QString>("expectedKey");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<std::optional<CodexServiceError>>("error");
        QTest::newRow("its own account") << kNewKey << false << std::optional<CodexServiceError>();
        // Naming another account's key refuses the store with loginMismatch.
        QTest::newRow("another account's") << QStringLiteral("user-old:acct-old") << false
                                           << std::optional(CodexServiceError::loginMismatch());
        // An unavailable keychain refuses the store with storeUnavailable.
        QTest::newRow("store unavailable")
            << kNewKey << true << std::optional(CodexServiceError::storeUnavailable());
    }
    void storingTheNewLogin()
    {
        QFETCH(QString, expectedKey);
        QFETCH(bool, unavailable);
        QFETCH(std::optional<CodexServiceError>, error);
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kPrevious));
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        QCoro::waitFor(service.login());
        const QUuid id = QUuid::createUuid();

        // The keychain is unavailable only around the store call, so env.stored can read it
        // afterwards.
        env.keychain.setUnavailable(unavailable);
        QCOMPARE(errorOf(service.storeSignedInLogin(id, expectedKey)), error);
        env.keychain.setUnavailable(false);
        // The login is stored, in canonical form, only when accepted; the live login stays
        // kPrevious either way.
        QCOMPARE(env.stored(id), error ? std::nullopt : std::optional(canonical(kNew)));
        QCOMPARE(env.live(), pretty(kPrevious));
        // Stored once: then nothing is pending; refused: it still is, until discarded.
        QCOMPARE(errorOf(service.discardPendingLogin()),
                 error ? std::nullopt
                       : std::optional(CodexServiceError::loginFailed(QStringLiteral("no pending login"))));
    }

    // Signing in again to the live account: the switch makes the new copy live instead of
    // taking the older live login back into it.
    void newCopyOfTheLiveAccountWinsTheSwitch()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        // An older copy of the same account as kNew, differing only in its tokens.
        const QJsonObject older = chatgptLogin(QStringLiteral("new@example.com"), QStringLiteral("acct-new"),
                                               QStringLiteral("user-new"), QStringLiteral("access-old"),
                                               QStringLiteral("refresh-old"));
        // Stored under id and also live, so the new sign-in is to the live account.
        const QUuid id = env.storeAccount(older);
        env.writeLive(pretty(older));
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        QCoro::waitFor(service.login());

        // Store, then switch to the same id: the switch makes the new copy live instead of backing
        // up the older live login into it.
        QCOMPARE(errorOf(service.storeSignedInLogin(id, kNewKey)), std::nullopt);
        QCOMPARE(errorOf(service.switchAccount(id, id)), std::nullopt);
        // Both the stored and the live login are now kNew.
        QCOMPARE(env.stored(id), canonical(kNew));
        QCOMPARE(QJsonDocument::fromJson(*env.live()).object(), kNew);
        // Only once: a later switch to it is the ordinary one again.
        QCOMPARE(errorOf(service.switchAccount(id, id)), std::nullopt);
        // The log shows the ordinary already-live path.
        QVERIFY(env.home.logText().contains("is already live; backup refreshed"));
    }

    void secondLoginReplacesTheFirst()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.codex.setBody(writesLogin(env, pretty(kNew)));
        QCoro::waitFor(service.login());
        const QJsonObject third = chatgptLogin(QStringLiteral("third@example.com"), QStringLiteral("acct-3"),
                                               QStringLiteral("user-3"));
        // A separate fixture name keeps the first fixture's file.
        env.codex.setBody(writesLogin(env, pretty(third), QStringLiteral("third.json")));
        QCOMPARE(QCoro::waitFor(service.login()).email, QStringLiteral("third@example.com"));

        // The first pending login was replaced, so its key no longer matches.
        QCOMPARE(errorOf(service.storeSignedInLogin(QUuid::createUuid(), kNewKey)),
                 CodexServiceError::loginMismatch());
        const QUuid id = QUuid::createUuid();
        QCOMPARE(errorOf(service.storeSignedInLogin(id, QStringLiteral("user-3:acct-3"))), std::nullopt);
        QCOMPARE(env.stored(id), canonical(third));
    }

    void withoutTool()
    {
        CodexAppsEnv env;
        // With false the service finds no tool, so login fails with notInstalled and the fake
        // never runs.
        CodexService& service = env.makeService(false);
        QCOMPARE(errorOf(service.login()), CodexServiceError::notInstalled());
        QCOMPARE(env.codex.callCount(), 0);
    }
};

// Only a core event loop is needed, no GUI application.
QTEST_GUILESS_MAIN(TestCodexLogin)
#include "TestCodexLogin.moc"
