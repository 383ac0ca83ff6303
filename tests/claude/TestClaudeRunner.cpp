/*
 * Tests how ClaudeService runs the claude command-line tool: how it finds the tool, what
 * environment it gives a run, how it reads the version, auth status and login output, and how it
 * ends runs that hang, flood their output or die by a signal. Each test builds a Fixture, which
 * wires a scripted tool under a temporary home into a ClaudeService with an in-memory keychain and
 * a virtual clock. The tool's body is set per test; the script writes what it saw into its state
 * folder, and the test reads that back after the run. Processes the script leaves behind are
 * tracked through pid files and watched in /proc until they are gone.
 */
#include "Await.h"
#include "ClaudeTestSupport.h"
#include "LimitGate.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <csignal>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Auth status of a signed-in account. It also serves as any well-formed answer that exits 0, as in
// the follow-up run of cycleRunsPastTheirLimit.
const QByteArray kLoggedIn = R"({
  "loggedIn": true,
  "authMethod": "claude.ai",
  "apiProvider": "firstParty",
  "analyticsDisabled": false,
  "email": "alice@example.com",
  "orgId": "org-1",
  "orgName": "Alice Org",
  "subscriptionType": "max",
  "loginExpiresAt": null,
  "planTier": "max_other"
})";

// The tool sits in a package folder and is reached through a link, as npm installs it.
struct Fixture {
    // Declared first: the members below take paths inside the home, and members are built in
    // declaration order and destroyed in reverse.
    TempHome home;
    // The real script lives in pkg/bin. environmentOfARun expects this folder, the link's target
    // and not the link's own folder, to lead the PATH of a run.
    FakeTool claude{home.filePath(QStringLiteral("pkg/bin")), QStringLiteral("claude")};
    // Given to the locator as its shell. The constructor makes it print nothing and exit 1, so
    // asking the shell never finds the tool.
    FakeTool shell{home.filePath(QStringLiteral("shell")), QStringLiteral("sh")};
    MemoryKeychain keychain;
    ClaudeCredentialsFile credential;
    // Holds keychain and credential, so both must be declared above it.
    KeychainService keychainService{keychain, credential};
    UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    QNetworkAccessManager network;
    // Records sleeps instead of waiting. Login tests read them back: one 1 s settle after a good
    // sign-in, none after a failed one.
    VirtualClock clock;
    // Built in the constructor body, once the locator has been set up.
    std::unique_ptr<ClaudeService> service;

    explicit Fixture(bool installed = true)
    {
        shell.respond({}, 1);
        // With installed false no link is made, so the locator has nothing to find.
        // nothingFoundRunsNothing depends on this.
        if (installed) {
            QDir().mkpath(home.filePath(QStringLiteral(".local/bin")));
            // Runs are logged with this link path, not the resolved target, as availability
            // checks.
            QFile::link(claude.path(), home.filePath(QStringLiteral(".local/bin/claude")));
        }
        // With no system candidates, an empty search path and a shell that answers nothing, the
        // link under the home is all the locator is left to find.
        ClaudeToolLocator locator;
        locator.setSystemCandidates({});
        locator.setShell(shell.path());
        locator.setSearchPath({});
        // Every endpoint points at one local address. No test here checks the network.
        service = std::make_unique<ClaudeService>(
            keychainService, defaults, Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9"))), &network,
            locator, &clock);
    }
};

// The tool starts a helper and waits on it; the file that names the helper is its word
// that it got there. The helper outlives any wait of the test: only the limit ends it.
QString startsAHelper(FakeTool& tool)
{
    // Kept in the tool's state folder, so the test finds it at a known place after the run.
    const QString pidFile = tool.stateDir() + QStringLiteral("/helper.pid");
    // The pid goes to a .part file and is renamed into place, so a reader never sees a
    // half-written number. The trailing wait keeps the tool alive as long as the 600 s sleep, so
    // only the run's limit can end it.
    tool.setBody(QStringLiteral("sleep 600 & echo $! > '%1.part'; mv '%1.part' '%1'; wait").arg(pidFile));
    return pidFile;
}

// Returns the file's text with the newline echo added trimmed off, or an empty string if the file
// cannot be opened yet.
QString readHelper(const QString& pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Linux only. A missing stat file means the process is gone. A zombie, whose state letter follows
// the closing parenthesis of its name, also counts as gone: a killed child that has not been
// reaped still has a stat entry.
bool helperRunning(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

} // namespace

// QtTest runs these private slots in order. Each slot ending in _data supplies the rows for the
// slot of the same name, which QFETCH reads once per row.
class TestClaudeRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void environmentOfARun_data()
    {
        QTest::addColumn<bool>("withPath");
        QTest::newRow("inherited PATH last") << true;
        QTest::newRow("no PATH") << false;
    }
    // The script writes the PATH and HOME it was given, then prints a version so the availability
    // check passes.
    void environmentOfARun()
    {
        QFETCH(bool, withPath);
        Fixture f;
        f.claude.setBody(
            QStringLiteral("printf '%s\\n%s' \"$PATH\" \"$HOME\" > \"$FAKE_DIR/env\"; echo 2.1.0"));
        // PATH is restored straight after the run and before any QVERIFY, because a failed check
        // returns early and would leave later tests without a PATH.
        const QByteArray savedPath = qgetenv("PATH");
        if (!withPath)
            qunsetenv("PATH");
        const bool available = QCoro::waitFor(f.service->isClaudeAvailable());
        qputenv("PATH", savedPath);
        QVERIFY(available);

        QFile envFile(f.claude.stateDir() + QStringLiteral("/env"));
        QVERIFY(envFile.open(QIODevice::ReadOnly));
        // printf writes no final newline, so the file splits into exactly two lines. lines.value
        // gives an empty string for a missing line, so a short file fails the compare instead of
        // reading out of range.
        const QStringList lines = QString::fromUtf8(envFile.readAll()).split('\n');
        const QString home = f.home.path();
        // The run's PATH is the target's folder, then fixed folders, then the inherited PATH. With
        // no PATH inherited, /usr/bin:/bin takes the last place.
        const QString expected = QStringList{f.home.filePath(QStringLiteral("pkg/bin")),
                                             "/opt/homebrew/bin",
                                             "/usr/local/bin",
                                             home + "/.local/bin",
                                             home + "/.npm-global/bin",
                                             withPath ? QString::fromLocal8Bit(savedPath) : "/usr/bin:/bin"}
                                     .join(':');
        QCOMPARE(lines.value(0), expected);
        QCOMPARE(lines.value(1), home);
    }

    // The version counts whether it arrives on standard output or standard error. A nonzero exit
    // is reported with its code.
    void availability_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("logLine");
        QTest::newRow("version") << QByteArray("2.1.346 (Claude Code)\n") << QByteArray() << 0
                                 << QByteArray("[isClaudeAvailable] YES, version: 2.1.346 (Claude Code)");
        QTest::newRow("standard error only")
            << QByteArray() << QByteArray("2.1.346 (Claude Code)\n") << 0
            << QByteArray("[isClaudeAvailable] YES, version: 2.1.346 (Claude Code)");
        QTest::newRow("failing") << QByteArray("boom") << QByteArray() << 3
                                 << QByteArray("[isClaudeAvailable] NO, error: Claude CLI error: exit 3");
    }
    void availability()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, logLine);
        Fixture f;
        f.claude.respond(out, exitCode, err);
        // Availability follows the exit code alone, and exactly one run is made, with --version.
        QCOMPARE(QCoro::waitFor(f.service->isClaudeAvailable()), exitCode == 0);
        QCOMPARE(f.claude.invocations(), QList<QStringList>{{"--version"}});
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains(logLine));
        QVERIFY(log.contains("[runClaude] Running: " + f.home.filePath(".local/bin/claude").toUtf8() +
                             " --version"));
    }

    // A tool that leaves a helper running, still holding the output, has answered when it
    // exits: the run does not wait for the helper (nor time out on it).
    void helperLeftRunningDoesNotHoldTheRunUp()
    {
        // The background sleep holds the output open for 60 s after the script exits. Under the 40
        // s limits below, a run that waited for the output to close would time out and fail both
        // checks.
        Fixture f;
        const QString pidFile = f.claude.stateDir() + QStringLiteral("/helper.pid");
        f.claude.setBody(
            QStringLiteral("sleep 60 & echo $! > '%1'\necho '2.1.346 (Claude Code)'").arg(pidFile));
        f.service->setVersionTimeout(std::chrono::seconds(40));
        // The guard skips the kill when no pid was read: toInt gives 0 for empty text, and kill(0)
        // would signal the test's own process group. Removing the file lets the second run write a
        // fresh pid.
        const auto endHelper = [&pidFile] {
            if (const int pid = readHelper(pidFile).toInt(); pid > 0)
                ::kill(pid, SIGKILL);
            QFile::remove(pidFile);
        };
        const bool available = QCoro::waitFor(f.service->isClaudeAvailable());
        endHelper();
        // Calls readVersion directly on the link's target with a 40000 ms limit, which must also
        // return once the script exits.
        const auto version = QCoro::waitFor(ClaudeService::readVersion(f.claude.path(), 40000));
        endHelper();
        QVERIFY(available);
        QCOMPARE(version, std::optional<QString>("2.1.346"));
    }

    // Nothing found: a file called "claude" in the working folder must not be run.
    void nothingFoundRunsNothing()
    {
        // With nothing installed, claudePath falls back to the bare name "claude".
        Fixture f(false);
        QCOMPARE(f.service->claudePath(), QStringLiteral("claude"));
        const QString cwd = QDir::currentPath();
        const QString marker = f.home.filePath(QStringLiteral("ran"));
        // A decoy in the working folder that leaves a marker file if it is ever run.
        f.home.writeFile(QStringLiteral("work/claude"), "#!/bin/sh\ntouch " + marker.toUtf8() + "\n",
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The working folder is restored before any check, so a failing check cannot leave the
        // test process elsewhere.
        QDir::setCurrent(f.home.filePath(QStringLiteral("work")));
        const bool available = QCoro::waitFor(f.service->isClaudeAvailable());
        const auto status = await(f.service->getAuthStatus());
        const auto login = await(f.service->login()).error;
        QDir::setCurrent(cwd);
        QVERIFY(!available);
        QCOMPARE(status.error, QStringLiteral("Failed to launch Claude: no claude executable was found"));
        QCOMPARE(login, QStringLiteral("Failed to launch Claude: no claude executable was found"));
        // No marker means the bare name was never resolved against the working folder.
        QVERIFY(!QFile::exists(marker));
    }

    void launchFailure()
    {
        Fixture f;
        QFile::remove(f.claude.path()); // the link now leads nowhere
        const auto status = await(f.service->getAuthStatus());
        // The error names the launch failure, while the log keeps the process error behind it.
        QVERIFY(status.error);
        QVERIFY(status.error->startsWith(QStringLiteral("Failed to launch Claude: ")));
        QVERIFY(f.home.logText().contains("[runClaude] Process launch failed: "));
    }

    void authStatus()
    {
        Fixture f;
        f.claude.respond(kLoggedIn);
        // Exactly one run, auth status. Its JSON fills the status fields.
        const auto status = await(f.service->getAuthStatus());
        QCOMPARE(status.error, std::nullopt);
        QVERIFY(status.value->loggedIn);
        QCOMPARE(status.value->email, QStringLiteral("alice@example.com"));
        QCOMPARE(status.value->orgName, QStringLiteral("Alice Org"));
        QCOMPARE(status.value->subscriptionType, QStringLiteral("max"));
        QCOMPARE(f.claude.invocations(), (QList<QStringList>{{"auth", "status"}}));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[getAuthStatus] loggedIn=true, provider=firstParty, sub=max"));
        // The log records the state but keeps the email out.
        QVERIFY(!log.contains("alice@example.com"));
    }

    void authStatusLoggedOutOnly()
    {
        Fixture f;
        f.claude.respond(R"({"loggedIn": false})");
        const auto status = await(f.service->getAuthStatus());
        QVERIFY(!status.value->loggedIn);
        // Members missing from the answer come back as nullopt and are logged as nil.
        QCOMPARE(status.value->authMethod, std::nullopt);
        QCOMPARE(status.value->email, std::nullopt);
        QVERIFY(f.home.logText().contains("[getAuthStatus] loggedIn=false, provider=nil, sub=nil"));
    }

    // Each row pairs the tool's streams and exit code with the error getAuthStatus must give.
    void badAuthStatus_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("not json") << QByteArray("You are not logged in.\n") << QByteArray() << 0
                                  << "Unreadable output from claude auth status: illegal value at offset 1";
        QTest::newRow("no loggedIn")
            << QByteArray(R"({"authMethod": "none"})") << QByteArray() << 0
            << "Unreadable output from claude auth status: \"loggedIn\" is missing or a "
               "member has the wrong type";
        QTest::newRow("loggedIn as text")
            << QByteArray(R"({"loggedIn": "yes"})") << QByteArray() << 0
            << "Unreadable output from claude auth status: \"loggedIn\" is missing or "
               "a member has the wrong type";
        QTest::newRow("array") << QByteArray("[]") << QByteArray() << 0
                               << "Unreadable output from claude auth status: not a JSON object";
        QTest::newRow("empty") << QByteArray() << QByteArray() << 0
                               << "Unreadable output from claude auth status: no output at offset 0";
        // The same JSON that parses in authStatus fails here: the warning, written first, lands in
        // front of it. Standard error is read together with standard output.
        QTest::newRow("warning on standard error")
            << kLoggedIn << QByteArray("Warning: config is read-only\n") << 0
            << "Unreadable output from claude auth status: illegal value at offset 1";
        // With a nonzero exit and no usable state, the exit code is reported instead of a parse
        // error.
        QTest::newRow("failing without a state")
            << QByteArray("Error: no config\n") << QByteArray() << 1 << "Claude CLI error: exit 1";
        // A state that fails to decode does not override a nonzero exit. Compare
        // loggedOutStateDespiteExitStatus, where a state that decodes does.
        QTest::newRow("failing with an undecodable state")
            << QByteArray(R"({"loggedIn": "no"})") << QByteArray() << 2 << "Claude CLI error: exit 2";
        // Bytes that are not valid UTF-8 are reported the same way as empty output.
        QTest::newRow("not UTF-8") << QByteArray("{\"loggedIn\": true, \"email\": \"\xff\xfe\"}")
                                   << QByteArray() << 0
                                   << "Unreadable output from claude auth status: no output at offset 0";
    }
    void badAuthStatus()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        Fixture f;
        // Standard error first, as a tool that warns before answering does.
        f.claude.setBody(
            QStringLiteral("cat \"$FAKE_DIR/stderr\" >&2; cat \"$FAKE_DIR/stdout\"; exit %1").arg(exitCode));
        // The streams go through files, so the row's bytes, including ones that are not UTF-8,
        // reach the script without shell quoting.
        QFile o(f.claude.stateDir() + "/stdout");
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write(out);
        o.close();
        QFile e(f.claude.stateDir() + "/stderr");
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.write(err);
        e.close();
        QCOMPARE(await(f.service->getAuthStatus()).error, error);
    }

    // The tool exits 1 when logged out and still prints its state: that state is the answer.
    void loggedOutStateDespiteExitStatus_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("exit 1") << 1;
        QTest::newRow("exit 0") << 0;
    }
    void loggedOutStateDespiteExitStatus()
    {
        // Both exit 1 and exit 0 must yield the decoded state and no error.
        QFETCH(int, exitCode);
        Fixture f;
        makeFakeClaude(f.claude);
        setFakeStatus(f.claude, R"({"loggedIn": false, "authMethod": "none", "apiProvider": "firstParty"})",
                      exitCode);
        const auto status = await(f.service->getAuthStatus());
        QCOMPARE(status.error, std::nullopt);
        QVERIFY(status.value);
        QCOMPARE(status.value->loggedIn, false);
        QCOMPARE(status.value->authMethod, QStringLiteral("none"));
    }

    // A run ended by a signal reports the signal's number, in the log and in the error.
    void runEndedBySignal()
    {
        Fixture f;
        // The shell sends SIGTERM to itself. Its number, 15, is reported as the exit code by both
        // getAuthStatus and login.
        f.claude.setBody(QStringLiteral("kill -TERM $$"));
        QCOMPARE(await(f.service->getAuthStatus()).error, QStringLiteral("Claude CLI error: exit 15"));
        QCOMPARE(await(f.service->login()).error, QStringLiteral("Claude CLI error: exit 15"));
        QVERIFY(f.home.logText().contains("[runClaude] Failed (exit 15)"));
    }

    // The tool signs in over a folder of its own, made fresh and private, whatever was in its
    // place: the live login stays as it was, and the new one is read from there before the
    // folder goes.
    void loginRunsInAPrivateFolder_data()
    {
        // What sits at the sign-in folder's path before login: nothing, a leftover folder with an
        // old credential, or a link to another folder.
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing there") << "";
        QTest::newRow("a leftover folder") << "folder";
        QTest::newRow("a link in its place") << "link";
    }
    void loginRunsInAPrivateFolder()
    {
        QFETCH(QString, before);
        Fixture f;
        // The live credential and state in the home. The login must leave both byte for byte as
        // they were.
        const QByteArray liveCredential = R"({"claudeAiOauth":{"accessToken":"tok-live"}})";
        const QByteArray liveState = R"({"oauthAccount":{"emailAddress":"live@example.com"}})";
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"), liveCredential);
        f.home.writeFile(QStringLiteral(".claude.json"), liveState);
        const QString folder = f.home.filePath(QStringLiteral(".local/share/Kestrovane/claude-sign-in"));
        QCOMPARE(ClaudeService::signInFolder(), folder);
        // The link row points the sign-in path here. The file must survive, so the link itself is
        // removed and the folder it leads to is never emptied.
        const QString elsewhere = f.home.writeFile(QStringLiteral("elsewhere/keep.txt"), "keep");
        if (before == "folder")
            f.home.writeFile(QStringLiteral(".local/share/Kestrovane/claude-sign-in/.credentials.json"),
                             "old");
        if (before == "link") {
            QDir().mkpath(QFileInfo(folder).absolutePath());
            QVERIFY(QFile::link(QFileInfo(elsewhere).absolutePath(), folder));
        }
        // The script records the folder it was given, that folder's mode, and its listing, then
        // writes a new credential and account state into it.
        makeFakeClaude(f.claude, QStringLiteral(R"SH(
  { echo "$CLAUDE_CONFIG_DIR"; stat -c %a "$CLAUDE_CONFIG_DIR"; ls -A "$CLAUDE_CONFIG_DIR" | tr '\n' ' '; echo; } > "$FAKE_DIR/seen"
  printf '%s' '{"claudeAiOauth":{"accessToken":"tok-new"}}' > "$CLAUDE_CONFIG_DIR/.credentials.json"
  printf '%s' '{"userID":"u","oauthAccount":{"emailAddress":"new@example.com"}}' > "$CLAUDE_CONFIG_DIR/.claude.json"
  echo "Opening browser..."
)SH"));

        const auto signedIn = await(f.service->login());
        QCOMPARE(signedIn.error, std::nullopt);
        QVERIFY(signedIn.value);
        // The status of a sign-in comes from the state written into the private folder, not from
        // the live one.
        QCOMPARE(signedIn.value->status.email, std::optional<QString>("new@example.com"));
        QVERIFY(signedIn.value->login);
        // The stored token is the whole credential file as written, not just the access token
        // inside it.
        QCOMPARE(signedIn.value->login->token,
                 QStringLiteral(R"({"claudeAiOauth":{"accessToken":"tok-new"}})"));
        QCOMPARE(emailAddress(signedIn.value->login->oauthAccount),
                 std::optional<QString>("new@example.com"));
        // Login runs auth login, then auth status, in that order.
        QCOMPARE(f.claude.invocations(), (QList<QStringList>{{"auth", "login"}, {"auth", "status"}}));
        QFile seen(f.claude.stateDir() + QStringLiteral("/seen"));
        QVERIFY(seen.open(QIODevice::ReadOnly));
        // Path, mode 700, and an empty listing: the folder is new and private even when a leftover
        // or a link stood there.
        QCOMPARE(QString::fromUtf8(seen.readAll()).split('\n').mid(0, 3),
                 (QStringList{folder, QStringLiteral("700"), QString()}));
        // exists() follows links, so the isSymLink check is needed to catch a link left dangling
        // at the path.
        QVERIFY(!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink());
        QCOMPARE(f.home.readFile(QStringLiteral("elsewhere/keep.txt")), QByteArray("keep"));
        QCOMPARE(f.home.readFile(QStringLiteral(".claude/.credentials.json")), liveCredential);
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), liveState);
        // One 1 s settle on the virtual clock after the tool exits and before the login is
        // captured.
        QCOMPARE(f.clock.sleeps(), QList<std::chrono::milliseconds>{std::chrono::seconds(1)});
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[login] `claude auth login` process exited"));
        QVERIFY(log.contains("[login] Post-login delay complete, ready for token capture"));
        QVERIFY(!log.contains("tok-new"));

        // A failing later sign-in also leaves no folder behind.
        f.claude.respond({}, 1);
        QCOMPARE(await(f.service->login()).error, QStringLiteral("Claude CLI error: exit 1"));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // On quit, without waiting on anything: the tool's group is killed and the folder with
    // whatever login it holds is gone at once; the sign-in then fails.
    void endLoginNowRemovesTheFolder()
    {
        Fixture f;
        const QString ready = f.claude.stateDir() + QStringLiteral("/ready");
        // exec replaces the shell with sleep, so the pid in the ready file is the process that
        // must die.
        makeFakeClaude(f.claude, QStringLiteral(R"SH(
  printf '%s' '{"claudeAiOauth":{"accessToken":"tok-new"}}' > "$CLAUDE_CONFIG_DIR/.credentials.json"
  echo $$ > '%1'; exec sleep 600)SH")
                                     .arg(ready));
        QCoro::Task<ClaudeService::SignIn> signIn = f.service->login();
        // The shell makes the file before it writes the number into it.
        QTRY_VERIFY(!readHelper(ready).isEmpty());
        // Read once the ready file holds a number.
        const QString pid = readHelper(ready);
        // The folder exists while the sign-in is still running.
        QVERIFY(QFileInfo(ClaudeService::signInFolder()).isDir());

        f.service->endLoginNow(false);

        // Checked with no event loop in between: endLoginNow removes the folder before it returns.
        QVERIFY(!QFileInfo::exists(ClaudeService::signInFolder()));
        QTRY_VERIFY(!helperRunning(pid));
        // The pending sign-in ends by throwing, not with an error value.
        QVERIFY(awaitTask(std::move(signIn)).threw());
    }

    // A sign-in that wrote half a login, or none, leaves nothing to store.
    void loginWithoutACompleteLogin_data()
    {
        // Each row writes at most one half of a login: neither file, only the credential, or only
        // the account state.
        QTest::addColumn<QString>("writes");
        QTest::newRow("nothing") << "";
        QTest::newRow("no account") << "printf '%s' '{\"claudeAiOauth\":{\"accessToken\":\"t\"}}' > "
                                       "\"$CLAUDE_CONFIG_DIR/.credentials.json\"";
        QTest::newRow("no credential") << "printf '%s' '{\"oauthAccount\":{\"emailAddress\":\"n@x\"}}' > "
                                          "\"$CLAUDE_CONFIG_DIR/.claude.json\"";
    }
    void loginWithoutACompleteLogin()
    {
        QFETCH(QString, writes);
        Fixture f;
        makeFakeClaude(f.claude, writes);
        const auto signedIn = await(f.service->login());
        QCOMPARE(signedIn.error, std::nullopt);
        QVERIFY(signedIn.value);
        // No error and a status, but no login to store.
        QVERIFY(!signedIn.value->login);
    }

    // Abandoned in the browser, the tool waits on: the limit ends it and everything it started.
    void loginPastItsLimit()
    {
        Fixture f;
        // The default login limit is 300000 ms, five minutes.
        QCOMPARE(f.service->loginTimeout(), std::chrono::milliseconds(300000));
        const QString pidFile = startsAHelper(f.claude);
        f.service->setLoginTimeout(std::chrono::milliseconds(300));
        const LimitGate gate(std::chrono::milliseconds(300), pidFile);
        // The time-out names the browser login rather than the generic time-out text.
        QCOMPARE(await(f.service->login()).error,
                 QStringLiteral("Claude CLI error: Timed out waiting for the browser login."));
        QVERIFY(gate.heldALimit());
        QVERIFY(f.clock.sleeps().isEmpty()); // no settling after a failed login
        const QString helper = readHelper(pidFile);
        QVERIFY(!helper.isEmpty());
        // The helper is ended too, not only the tool: the whole group started by the run goes.
        QTRY_VERIFY(!helperRunning(helper));
        QVERIFY(
            f.home.logText().contains("[login] `claude auth login` did not finish within 0.3 s; ended it"));
    }

    // A tool that hangs in a run of the refresh cycle is ended at the limit, with everything it
    // started, and the run fails like any other.
    void cycleRunsPastTheirLimit_data()
    {
        QTest::addColumn<bool>("authStatus");
        QTest::newRow("--version") << false;
        QTest::newRow("auth status") << true;
    }
    void cycleRunsPastTheirLimit()
    {
        QFETCH(bool, authStatus);
        Fixture f;
        // Run limit 60000 ms by default.
        QCOMPARE(f.service->runTimeout(), std::chrono::milliseconds(60000));
        // The version answers with one line: a hang there has a limit of its own, far shorter.
        QCOMPARE(f.service->versionTimeout(), std::chrono::milliseconds(10000));
        const QString pidFile = startsAHelper(f.claude);
        // Only the limit of the run under test is cut to 300 ms.
        if (authStatus)
            f.service->setRunTimeout(std::chrono::milliseconds(300));
        else
            f.service->setVersionTimeout(std::chrono::milliseconds(300));
        const QByteArray command = authStatus ? "auth status" : "--version";
        {
            // The gate is scoped so it is destroyed before the follow-up run below.
            const LimitGate gate(std::chrono::milliseconds(300), pidFile);
            if (authStatus) {
                const auto end = awaitTask(f.service->getAuthStatus());
                // The status run fails with the time-out and its length in seconds.
                QCOMPARE(end.errorText(), QStringLiteral("Claude CLI error: timed out after 0.3 s"));
            } else {
                // A version run that times out shows up only as unavailable, with no error text.
                QCOMPARE(QCoro::waitFor(f.service->isClaudeAvailable()), false);
            }
            QVERIFY(gate.heldALimit());
        }
        // The helper started by the script is ended along with the tool.
        const QString helper = readHelper(pidFile);
        QVERIFY(!helper.isEmpty());
        QTRY_VERIFY(!helperRunning(helper));
        QVERIFY(
            f.home.logText().contains("[runClaude] `claude " + command + "` did not finish within 0.3 s"));

        // The next run is not held up by the last one (under the usual limit: a busy machine
        // may take longer than 0.3 s to start the fake).
        f.service->setRunTimeout(ClaudeService::defaultRunTimeout);
        // Both limits are set to the run default of 60 s, not the version default of 10 s, to give
        // a busy machine room.
        f.service->setVersionTimeout(ClaudeService::defaultRunTimeout);
        // Any answer that exits 0 counts as available.
        f.claude.respond(kLoggedIn);
        QVERIFY(QCoro::waitFor(f.service->isClaudeAvailable()));
    }

    // A tool that floods its output is ended once it passes the bound; nothing of it is kept
    // and the run fails with a line that says why. Output under the bound is read as usual.
    void floodedOutputEndsTheRun_data()
    {
        QTest::addColumn<QString>("run"); // "version", "status", "login" or "probe" (readVersion)
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("floods");
        // Past the bound the tool hangs: only the bound can end the run in time.
        const QString past = QStringLiteral("echo $$ > \"$FAKE_DIR/flood.pid\"; "
                                            "head -c 70000 /dev/zero | tr '\\0' x; exec sleep 600");
        // The past body writes 70000 bytes, 4464 over the 65536 bound, and then sleeps. exec keeps
        // the recorded pid on the sleeping process, so its end shows the bound killed the run.
        QTest::newRow("--version") << "version" << past << true;
        QTest::newRow("--version on standard error")
            << "version" << QString(past).replace("x; exec", "x >&2; exec") << true;
        QTest::newRow("auth status") << "status" << past << true;
        QTest::newRow("auth login") << "login" << past << true;
        QTest::newRow("version probe") << "probe" << past << true;
        // yes repeats a valid version line forever; being well formed does not save it from the
        // bound.
        QTest::newRow("endless --version")
            << "version"
            << "echo $$ > \"$FAKE_DIR/flood.pid\"; exec yes '2.1.346 (Claude Code)'" << true;
        // 60000 bytes and the version stay under the bound. The version is still found at the end
        // of a long line.
        const QString under = QStringLiteral("head -c 60000 /dev/zero | tr '\\0' x; echo ' 2.1.346'");
        QTest::newRow("--version under the bound") << "version" << under << false;
        QTest::newRow("version probe under the bound") << "probe" << under << false;
    }
    void floodedOutputEndsTheRun()
    {
        QFETCH(QString, run);
        QFETCH(QString, body);
        QFETCH(bool, floods);
        Fixture f;
        f.claude.setBody(body);
        // The log line and error both state the bound, 65536 bytes.
        const QByteArray tooMuch = "wrote more than 65536 bytes; ended it";
        const QString error = QStringLiteral("Claude CLI error: output over 65536 bytes");
        if (run == "version") {
            // A flooded version run shows only as unavailable. The log says why.
            QCOMPARE(QCoro::waitFor(f.service->isClaudeAvailable()), !floods);
            if (floods)
                QVERIFY(f.home.logText().contains("[runClaude] `claude --version` " + tooMuch));
        } else if (run == "status") {
            QCOMPARE(awaitTask(f.service->getAuthStatus()).errorText(), error);
            QVERIFY(f.home.logText().contains("[runClaude] `claude auth status` " + tooMuch));
        } else if (run == "login") {
            QCOMPARE(awaitTask(f.service->login()).errorText(), error);
            QVERIFY(f.home.logText().contains("[runClaude] `claude auth login` " + tooMuch));
        } else {
            // readVersion logs the flood with the tool's path instead of a command.
            const auto version = QCoro::waitFor(ClaudeService::readVersion(f.claude.path(), 60000));
            QCOMPARE(version, floods ? std::nullopt : std::optional<QString>("2.1.346"));
            QCOMPARE(f.home.logText().contains("[readVersion] " + f.claude.path().toUtf8() + ' ' + tooMuch),
                     floods);
        }
        if (floods) {
            // Every flooding body wrote its pid, and that process must be ended by the bound.
            const QString pid = readHelper(f.claude.stateDir() + QStringLiteral("/flood.pid"));
            QVERIFY(!pid.isEmpty());
            QTRY_VERIFY(!helperRunning(pid));
        }
    }

    void readVersion_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("expected"); // empty: absent
        // A fake that answers gets all the time a busy machine needs; the slow one never
        // answers, so its short limit races nothing.
        QTest::newRow("version line") << "echo '2.1.346 (Claude Code)'" << 60000 << "2.1.346";
        QTest::newRow("standard error is not read")
            << "echo '2.1.346 (Claude Code)' >&2" << 60000 << QString();
        QTest::newRow("failing") << "echo 2.1.346; exit 1" << 60000 << QString();
        // "Claude Code 2" has no dotted number, so nothing is extracted.
        QTest::newRow("no version") << "echo 'Claude Code 2'" << 60000 << QString();
        QTest::newRow("too slow") << "sleep 30; echo 2.1.346" << 500 << QString();
    }
    void readVersion()
    {
        QFETCH(QString, body);
        QFETCH(int, limitMs);
        QFETCH(QString, expected);
        Fixture f;
        f.claude.setBody(body);
        const auto version = QCoro::waitFor(ClaudeService::readVersion(f.claude.path(), limitMs));
        QCOMPARE(version, expected.isEmpty() ? std::nullopt : std::optional(expected));
        // The time-out is logged only for the slow row.
        QCOMPARE(f.home.logText().contains("[readVersion] timed out for " + f.claude.path().toUtf8()),
                 body.startsWith("sleep"));
    }

    void readVersionOfNoExecutable()
    {
        Fixture f;
        // A folder and a path that does not exist both give nullopt instead of a launch error.
        QCOMPARE(QCoro::waitFor(ClaudeService::readVersion(f.home.filePath("pkg"))), std::nullopt);
        QCOMPARE(QCoro::waitFor(ClaudeService::readVersion(f.home.filePath("nothing"))), std::nullopt);
    }

    void extractSemver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: absent
        // Pre-release text after the numbers is dropped. A lone number does not count, but two
        // dotted parts do: "1..2" is skipped and "3.4" taken.
        QTest::newRow("tool output") << "2.0.14 (Claude Code)"
                                     << "2.0.14";
        QTest::newRow("pre-release") << "release 1.2.3-beta.4"
                                     << "1.2.3";
        QTest::newRow("single number") << "build 12345" << QString();
        QTest::newRow("first valid run") << "1..2 then 3.4"
                                         << "3.4";
        // A run of 32 characters is the longest accepted. At 33, nothing is returned, not a
        // shorter part.
        QTest::newRow("33 characters") << "1.22222222222222222222222222222.3" << QString();
        QTest::newRow("32 characters") << "1.2222222222222222222222222222.3"
                                       << "1.2222222222222222222222222222.3";
        QTest::newRow("empty") << "" << QString();
    }
    void extractSemver()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // A static call, so no fixture is built.
        const auto version = ClaudeService::extractSemver(text);
        QCOMPARE(version, expected.isEmpty() ? std::nullopt : std::optional(expected));
    }
};

// No GUI is needed, but QCoro::waitFor and QTRY_VERIFY still need the event loop this main
// provides.
QTEST_GUILESS_MAIN(TestClaudeRunner)
#include "TestClaudeRunner.moc"
