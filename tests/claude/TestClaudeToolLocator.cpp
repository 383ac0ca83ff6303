/*
 * Tests how ClaudeToolLocator picks the executable and how ClaudeService uses its choice. Each
 * Fixture keeps every candidate folder inside a temporary home and empties the app's search path,
 * so nothing on the machine itself can be found. Its shell is a FakeTool that, unless a test sets
 * another reply, prints nothing and exits with 1, so the login-shell lookup fails. Taken together,
 * the tests give this order: absolute folders on the app's own search path, then the fixed
 * folders, then NVM versions, then the login shell, then the bare name. The service tests cover
 * setPath, the saved preference, overlapping calls and the back-off after a failed shell search,
 * which the VirtualClock drives.
 */
#include "Await.h"
#include "FakeTool.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "core/Preferences.h"
#include "platform/ExecutableFile.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Owner read, write and execute. Only files with execute permission count as candidates; the
// "plain" files that other tests write without it are skipped.
const QFile::Permissions kExec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// System folders inside the temp home, so the machine's own never count.
QList<LabeledPath> systemCandidates(const TempHome& home)
{
    // The labels are the ones the real system folders carry in fixedCandidatesInOrder, so label
    // checks read the same. List order is priority order: when several exist, the first one wins.
    return {{home.filePath(QStringLiteral("sys/usr-local/claude")), QStringLiteral("/usr/local/bin")},
            {home.filePath(QStringLiteral("sys/homebrew/claude")), QStringLiteral("Homebrew")},
            {home.filePath(QStringLiteral("sys/macports/claude")), QStringLiteral("MacPorts")}};
}

// Members are built in declaration order, so home exists before the paths of shell and defaults
// are taken from it, and keychainService binds to keychain and credential, which are declared
// above it.
struct Fixture {
    TempHome home;
    FakeTool shell{home.filePath(QStringLiteral("shell")), QStringLiteral("sh")};
    ClaudeToolLocator locator;
    MemoryKeychain keychain;
    ClaudeCredentialsFile credential;
    KeychainService keychainService{keychain, credential};
    UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    QNetworkAccessManager network;
    VirtualClock clock;

    Fixture()
    {
        // Empty output with exit code 1 makes the shell lookup fail. Every test that expects
        // "fallback" or an empty detection list relies on this default.
        shell.respond({}, 1);
        locator.setSystemCandidates(systemCandidates(home));
        locator.setShell(shell.path());
        // An empty search path keeps the test runner's own PATH from supplying a candidate.
        locator.setSearchPath({});
    }
    // Writes a script with kExec below HOME and returns its absolute path, which tests compare
    // against the chosen path.
    QString exec(const QString& relative) { return home.writeFile(relative, "#!/bin/sh\n", kExec); }
    std::unique_ptr<ClaudeService> service()
    {
        // The service shares the fixture's locator and clock, so tests can set up the locator
        // before construction and advance time afterwards.
        return std::make_unique<ClaudeService>(keychainService, defaults,
                                               Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9"))),
                                               &network, locator, &clock);
    }
};

} // namespace

class TestClaudeToolLocator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Uses a fresh locator rather than the fixture's, so the real system folders appear, while the
    // home-based entries follow the TempHome path. The list order is the priority order.
    void fixedCandidatesInOrder()
    {
        TempHome home;
        const QString h = home.path();
        const QList<LabeledPath> expected{
            {"/usr/local/bin/claude", "/usr/local/bin"},
            {"/opt/homebrew/bin/claude", "Homebrew"},
            {"/opt/local/bin/claude", "MacPorts"},
            {h + "/.local/bin/claude", "Anthropic native installer"},
            {h + "/.claude/local/claude", "Anthropic migrate installer"},
            {h + "/.npm-global/bin/claude", "npm global"},
            {h + "/.volta/bin/claude", "Volta"},
            {h + "/Library/pnpm/claude", "pnpm"},
            {h + "/.bun/bin/claude", "Bun"},
            {h + "/.yarn/bin/claude", "Yarn"},
        };
        QCOMPARE(ClaudeToolLocator().curatedLabeledCandidates(), expected);
    }

    void nvmVersionsInTextOrder()
    {
        Fixture f;
        // The ".cache" folder is not a version and must not appear.
        for (const char* v : {"9.11.2", "22.1.0", ".cache"})
            QVERIFY(QDir().mkpath(f.home.filePath(QStringLiteral(".nvm/versions/node/") + v)));
        const QString folder = f.home.filePath(QStringLiteral(".nvm/versions/node"));
        // Plain text order, not version order: "22.1.0" sorts before "9.11.2" because '2' < '9'.
        const QList<LabeledPath> expected{{folder + "/22.1.0/bin/claude", "NVM 22.1.0"},
                                          {folder + "/9.11.2/bin/claude", "NVM 9.11.2"}};
        QCOMPARE(f.locator.nvmLabeledCandidates(), expected);
        // mid(10) skips the ten fixed candidates, so the NVM entries must come right after them in
        // the curated list.
        QCOMPARE(f.locator.curatedPathCandidates().mid(10),
                 (QStringList{expected[0].path, expected[1].path}));
    }

    void unreadableNvmFolderGivesNothing()
    {
        Fixture f;
        // A file where the folder should be: the path exists but cannot be listed, which must give
        // no candidates and a log line.
        f.home.writeFile(QStringLiteral(".nvm/versions/node"), "not a folder");
        QVERIFY(f.locator.nvmLabeledCandidates().isEmpty());
        QVERIFY(
            f.home.logText().contains("[nvmLabeledCandidates] NVM directory exists but could not be read: " +
                                      f.home.filePath(QStringLiteral(".nvm/versions/node")).toUtf8()));
    }

    void autoSelection_data()
    {
        QTest::addColumn<QStringList>("files"); // executables below HOME
        QTest::addColumn<QString>("shellOutput");
        QTest::addColumn<QString>("path"); // below HOME, or the bare fallback name
        QTest::addColumn<QString>("source");
        // Both system folders exist. The one listed first in systemCandidates wins, whatever order
        // the files are created in, and the home-folder install is never reached.
        QTest::newRow("first system folder wins")
            << QStringList{"sys/homebrew/claude", "sys/usr-local/claude", ".local/bin/claude"} << QString()
            << "sys/usr-local/claude"
            << "curated";
        QTest::newRow("native installer")
            << QStringList{".local/bin/claude", ".bun/bin/claude"} << QString() << ".local/bin/claude"
            << "curated";
        QTest::newRow("nvm after fixed ones") << QStringList{".nvm/versions/node/20.0.0/bin/claude"}
                                              << QString() << ".nvm/versions/node/20.0.0/bin/claude"
                                              << "curated";
        // A blank line and leading blanks come before the path. %1 becomes HOME in autoSelection.
        QTest::newRow("login shell") << QStringList{"tools/claude"} << "\n  %1/tools/claude\n"
                                     << "tools/claude"
                                     << "shell PATH";
        // With nothing found anywhere, the bare name "claude" is used and the source is
        // "fallback".
        QTest::newRow("nothing") << QStringList{} << QString() << "claude"
                                 << "fallback";
    }
    void autoSelection()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, shellOutput);
        QFETCH(QString, path);
        QFETCH(QString, source);
        Fixture f;
        for (const QString& file : files)
            f.exec(file);
        // Rows without output keep the fixture's failing shell reply.
        if (!shellOutput.isEmpty())
            f.shell.respond(shellOutput.arg(f.home.path()).toUtf8());
        const auto selection = f.locator.autoSelectedPath();
        // The fallback is compared as the bare name, and every other path is resolved below HOME.
        QCOMPARE(selection.path, path == "claude" ? path : f.home.filePath(path));
        QCOMPARE(selection.source, source);
        // The shell runs only when no fixed or NVM candidate exists.
        QCOMPARE(f.shell.callCount(), source == "curated" ? 0 : 1);
    }

    // A package manager's global install is on the app's own PATH only: looked at first, and
    // only its absolute folders.
    void processPathComesFirst()
    {
        Fixture f;
        const QString native = f.exec(QStringLiteral(".local/bin/claude"));
        f.home.writeFile(QStringLiteral("plain/claude"), "x"); // not executable: skipped
        const QString global = f.exec(QStringLiteral("pm/bin/claude"));
        // Of the four entries, "relative/bin" is relative, the empty entry is the working folder,
        // and plain/claude is not executable. Only pm/bin/claude qualifies, and it wins over the
        // home-folder install.
        f.locator.setSearchPath(
            QStringLiteral("relative/bin::%1:%2")
                .arg(f.home.filePath(QStringLiteral("plain")), f.home.filePath(QStringLiteral("pm/bin"))));
        QCOMPARE(f.locator.searchPathMatch(), std::optional(global));
        const auto selection = f.locator.autoSelectedPath();
        QCOMPARE(selection.path, global);
        QCOMPARE(selection.source, QStringLiteral("PATH"));
        QCOMPARE(f.shell.callCount(), 0);
        const QList<DetectedClaudePath> detected = f.locator.detectedPaths();
        // The search-path hit is listed first with its own label, ahead of the curated entries.
        QCOMPARE(detected.value(0), (DetectedClaudePath{global, "From PATH"}));
        QCOMPARE(detected.value(1), (DetectedClaudePath{native, "Anthropic native installer"}));

        // At construction the service makes the same choice and logs its source in brackets.
        auto service = f.service();
        QCOMPARE(service->claudePath(), global);
        QVERIFY(f.home.logText().contains("Claude binary path: " + global.toUtf8() + " (PATH)"));
        // nullopt returns to automatic selection, which again lands on the search-path hit.
        QCOMPARE(awaitTask(service->setPath(std::nullopt)).threw(), false);
        QCOMPARE(service->claudePath(), global);
        QVERIFY(f.home.logText().contains("[setPath] auto/PATH: " + global.toUtf8()));

        // An explicit choice still wins.
        QCOMPARE(awaitTask(service->setPath(native)).threw(), false);
        QCOMPARE(service->claudePath(), native);
    }

    void searchPathCandidatesSkipRelativeFolders_data()
    {
        QTest::addColumn<QString>("searchPath");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("empty") << "" << QStringList{};
        // The trailing slash of "/b/" does not double the separator.
        QTest::newRow("in order") << "/a/bin:/b/" << QStringList{"/a/bin/tool", "/b/tool"};
        // ".", "bin", the empty entry between "::" and the trailing empty entry are all dropped,
        // leaving only the absolute /usr/bin.
        QTest::newRow("relative and working folder left out")
            << ".:bin::/usr/bin:" << QStringList{"/usr/bin/tool"};
    }
    void searchPathCandidatesSkipRelativeFolders()
    {
        QFETCH(QString, searchPath);
        QFETCH(QStringList, candidates);
        QCOMPARE(searchPathCandidates(QStringLiteral("tool"), searchPath), candidates);
    }

    void shellLookup_data()
    {
        QTest::addColumn<QByteArray>("output"); // %HOME% is replaced
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("found");
        // Blank and whitespace-only lines are skipped, surrounding blanks are trimmed, and only
        // the first path-bearing line counts; "more" is ignored.
        QTest::newRow("empty line, then indented path")
            << QByteArray("\n \t%HOME%/tools/claude  \nmore\n") << 0 << true;
        QTest::newRow("carriage returns") << QByteArray("%HOME%/tools/claude\r\n") << 0 << true;
        // Text that is not an absolute path is rejected.
        QTest::newRow("alias description") << QByteArray("claude: aliased to npx claude\n") << 0 << false;
        QTest::newRow("not executable") << QByteArray("%HOME%/tools/plain\n") << 0 << false;
        QTest::newRow("a folder") << QByteArray("%HOME%/tools\n") << 0 << false;
        // A non-zero exit rejects the output even when it names a valid executable.
        QTest::newRow("shell failed") << QByteArray("%HOME%/tools/claude\n") << 1 << false;
        QTest::newRow("no output") << QByteArray() << 0 << false;
    }
    void shellLookup()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(bool, found);
        Fixture f;
        const QString tool = f.exec(QStringLiteral("tools/claude"));
        f.home.writeFile(QStringLiteral("tools/plain"), "x");
        // QByteArray::replace edits output in place before it becomes the shell's reply.
        f.shell.respond(output.replace("%HOME%", f.home.path().toUtf8()), exitCode);
        QCOMPARE(f.locator.shellPathLookup(), found ? std::optional(tool) : std::nullopt);
        // The shell runs once, as an interactive login shell, so the user's startup files set
        // PATH.
        QCOMPARE(f.shell.invocations(), (QList<QStringList>{{"-ilc", "command -v claude"}}));
    }

    void slowShellIsAbandoned()
    {
        Fixture f;
        // The shell sleeps far longer than the 300 ms limit, so the lookup must give up and fall
        // back; the log shows the limit in seconds.
        f.shell.setBody(QStringLiteral("sleep 5"));
        f.locator.setShellTimeoutMs(300);
        QCOMPARE(f.locator.autoSelectedPath().source, QStringLiteral("fallback"));
        QVERIFY(f.home.logText().contains("[shellPathLookup] sh exceeded 0.3s timeout; aborting"));
    }

    void missingShellIsAWarning()
    {
        Fixture f;
        // A shell that cannot be launched yields nullopt and a logged warning rather than an
        // error.
        f.locator.setShell(f.home.filePath(QStringLiteral("no/such/shell")));
        QCOMPARE(f.locator.shellPathLookup(), std::nullopt);
        QVERIFY(f.home.logText().contains("[shellPathLookup] Failed to launch " +
                                          f.home.filePath(QStringLiteral("no/such/shell")).toUtf8()));
    }

    void detectedPathsListEachFileOnce()
    {
        Fixture f;
        const QString brew = f.exec(QStringLiteral("sys/homebrew/claude"));
        QVERIFY(QDir().mkpath(f.home.filePath(QStringLiteral("sys/usr-local"))));
        // The usr-local entry is a symbolic link to the package-manager file. Both name one file,
        // so it is listed once, under the first candidate's path and label.
        QVERIFY(QFile::link(brew, f.home.filePath(QStringLiteral("sys/usr-local/claude"))));
        const QString bun = f.exec(QStringLiteral(".bun/bin/claude"));
        const QString other = f.exec(QStringLiteral("tools/claude"));
        // The shell names a file that is already listed, so no "From shell PATH" entry is added.
        f.shell.respond(bun.toUtf8() + "\n"); // the same file again: listed once
        const QList<DetectedClaudePath> expected{
            {f.home.filePath(QStringLiteral("sys/usr-local/claude")), "/usr/local/bin"}, {bun, "Bun"}};
        QCOMPARE(f.locator.detectedPaths(), expected);

        // Each detectedPaths call asks the shell again, so the new reply adds a distinct file at
        // the end.
        f.shell.respond(other.toUtf8() + "\n");
        QCOMPARE(f.locator.detectedPaths().last(), (DetectedClaudePath{other, "From shell PATH"}));
    }

    void setPath_data()
    {
        // "" passes an empty string and "-" passes nullopt, so both the empty and the absent forms
        // fall back to automatic selection.
        QTest::addColumn<QString>("given"); // below HOME; "" for empty, "-" for absent
        QTest::addColumn<bool>("used");
        QTest::newRow("executable file") << "tools/claude" << true;
        QTest::newRow("folder") << "tools" << false;
        QTest::newRow("not executable") << "tools/plain" << false;
        QTest::newRow("missing") << "tools/gone" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absent") << "-" << false;
    }
    void setPath()
    {
        QFETCH(QString, given);
        QFETCH(bool, used);
        Fixture f;
        f.exec(QStringLiteral("tools/claude"));
        f.home.writeFile(QStringLiteral("tools/plain"), "x");
        const QString native = f.exec(QStringLiteral(".local/bin/claude"));
        auto service = f.service();
        // Before any setPath, the home-folder installer's copy is the automatic choice.
        QCOMPARE(service->claudePath(), native);

        const std::optional<QString> arg = given == "-"      ? std::nullopt
                                           : given.isEmpty() ? std::optional(QString())
                                                             : std::optional(f.home.filePath(given));
        QCOMPARE(awaitTask(service->setPath(arg)).threw(), false);
        // *arg is only read when used is true, which happens only in the executable row, where arg
        // holds a path.
        QCOMPARE(service->claudePath(), used ? *arg : native);
        QVERIFY(f.home.logText().contains(used ? "[setPath] override: " + arg->toUtf8()
                                               : "[setPath] auto/curated: " + native.toUtf8()));
    }

    void pathPreferenceAtStart_data()
    {
        QTest::addColumn<QString>("preference"); // below HOME
        QTest::addColumn<bool>("used");
        QTest::newRow("executable") << "tools/claude" << true;
        QTest::newRow("folder") << "tools" << false;
    }
    void pathPreferenceAtStart()
    {
        QFETCH(QString, preference);
        QFETCH(bool, used);
        Fixture f;
        const QString tool = f.exec(QStringLiteral("tools/claude"));
        const QString native = f.exec(QStringLiteral(".local/bin/claude"));
        // The preference is stored before the service is built, so it is checked at construction.
        f.defaults.setValue(pref::claudeBinaryPath.key, f.home.filePath(preference));
        auto service = f.service();
        QCOMPARE(service->claudePath(), used ? tool : native);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains(used ? "Claude binary path: " + tool.toUtf8() + " (user preference)"
                                  : "Claude binary path: " + native.toUtf8() + " (curated)"));
        QCOMPARE(log.contains("Saved preference " + f.home.filePath(preference).toUtf8() +
                              " is no longer valid; falling back to auto"),
                 !used);
        // An invalid preference is ignored but kept in the defaults, not erased.
        QCOMPARE(f.defaults.string(pref::claudeBinaryPath.key), f.home.filePath(preference));
    }

    // The call that started last decides, even when it finishes first.
    void overlappingSetPath()
    {
        Fixture f;
        // The shell waits for a file, so a short timeout would end it before the test writes that
        // file.
        f.locator.setShellTimeoutMs(60000); // room for a busy machine
        const QString fromShell = f.exec(QStringLiteral("tools/claude"));
        const QString chosen = f.exec(QStringLiteral("chosen/claude"));
        auto service = f.service();
        const QString go = f.home.filePath(QStringLiteral("go"));
        // The shell loops until the "go" file exists and then prints the path, so the test decides
        // when the lookup finishes.
        f.shell.setBody(
            QStringLiteral("while [ ! -f '%1' ]; do sleep 0.05; done; echo '%2'").arg(go, fromShell));
        // Started first, so the setPath(chosen) call below is the newer one.
        auto slow = service->setPath(std::nullopt); // waits for the shell
        QCOMPARE(awaitTask(service->setPath(chosen)).threw(), false);
        // Creating the file lets the older call's shell answer, after the newer call has already
        // applied its choice.
        QFile answer(go); // the shell answers only now
        QVERIFY(answer.open(QIODevice::WriteOnly));
        QCOMPARE(awaitTask(std::move(slow)).threw(), false);
        QCOMPARE(service->claudePath(), chosen);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[setPath] override: " + chosen.toUtf8()));
        // The older call's result is logged and dropped, and the override stays.
        QVERIFY(log.contains("[setPath] superseded by newer call, discarding " + fromShell.toUtf8()));
        // The override must be logged before the discard, which shows the newer call finished
        // first.
        QVERIFY(log.indexOf("[setPath] override") < log.indexOf("[setPath] superseded"));
    }

    // Choosing the path never holds up the calling thread: while a slow login shell runs,
    // the construction has returned and the thread's timers keep firing.
    void pathChoiceDoesNotBlock()
    {
        Fixture f;
        f.locator.setShellTimeoutMs(60000); // room for a busy machine
        const QString fromShell = f.exec(QStringLiteral("tools/claude"));
        const QString go = f.home.filePath(QStringLiteral("go"));
        // The script deletes "go" before answering, so the second lookup waits for a fresh file.
        f.shell.setBody(QStringLiteral("while [ ! -f '%1' ]; do sleep 0.05; done; rm -f '%1'; echo '%2'")
                            .arg(go, fromShell));
        auto service = f.service(); // nothing at the fixed places: the shell is asked later
        QCOMPARE(f.shell.callCount(), 0);
        // Nothing exists at the fixed folders, so construction does not run the shell and uses the
        // bare name until a lookup completes.
        QCOMPARE(service->claudePath(), ClaudeToolLocator::fallbackName);

        // The shell answers once this thread's timer has ticked ten times while it ran: a
        // blocked thread never lets it.
        int ticks = 0;
        int shellCalls = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Ticks count only once a new shell run has started, and the tenth releases it. If the
            // thread were blocked, no ticks could happen and the lookup would time out.
            if (f.shell.callCount() > shellCalls && ++ticks == 10) {
                QFile file(go);
                file.open(QIODevice::WriteOnly);
            }
        });
        ticker.start(50);
        const auto detected = awaitTask(service->detectedPaths());
        QVERIFY(detected.value);
        QVERIFY(!detected.value->isEmpty());
        QCOMPARE(detected.value->last(), (DetectedClaudePath{fromShell, "From shell PATH"}));
        // On failure the message shows how many ticks happened.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

        ticks = 0;
        // The baseline is reset, so the next ten ticks must happen during a new shell run.
        shellCalls = f.shell.callCount();
        QCOMPARE(awaitTask(service->setPath(std::nullopt)).threw(), false);
        QCOMPARE(service->claudePath(), fromShell);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    // A failed search is not repeated for 600 s, whoever asks.
    void failedShellSearchBacksOff()
    {
        Fixture f;
        auto service = f.service();
        // The first lookup runs the failing shell once and falls back.
        QCOMPARE(awaitTask(service->autoSelectedPath()).value->source, QStringLiteral("fallback"));
        QCOMPARE(f.shell.callCount(), 1);
        // Neither these calls nor isClaudeAvailable start another shell while the failure is
        // recent.
        QCOMPARE(awaitTask(service->detectedPaths()).value->size(), 0);
        QCOMPARE(awaitTask(service->setPath(std::nullopt)).threw(), false);
        QCOMPARE(awaitTask(service->isClaudeAvailable()).value, false);
        QCOMPARE(f.shell.callCount(), 1);

        // At 599 s the failure is still recent, so the count stays at 1.
        f.clock.advance(std::chrono::seconds(599));
        awaitTask(service->autoSelectedPath());
        QCOMPARE(f.shell.callCount(), 1);
        // 601 s have now passed in total, beyond 600, so the next lookup runs the shell again, and
        // this time the reply names an executable.
        f.clock.advance(std::chrono::seconds(2));
        const QString found = f.exec(QStringLiteral("tools/claude"));
        f.shell.respond(found.toUtf8() + "\n");
        QCOMPARE(awaitTask(service->autoSelectedPath()).value->path, found);
        QCOMPARE(f.shell.callCount(), 2);
    }
};

// The tests need an event loop but no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestClaudeToolLocator)
#include "TestClaudeToolLocator.moc"
