/*
 * Tests how the Antigravity service finds the agy executable and counts its running sessions,
 * using AntigravityFixture's fake tools, fake login shell and fake process listing. The search
 * order shown here is the app's own PATH first, then the fixed search paths, then the shell's
 * "command -v agy". The shell's output must be exactly one executable path once trimmed. A failed
 * shell lookup is logged once and not repeated within the quiet period, and a cached path that
 * disappears starts a new search. Option changes are applied by calling make() after them.
 */
#include "AntigravityFixture.h"

#include <QDir>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

class TestAntigravityDiscovery : public QObject {
    Q_OBJECT

private slots:
    void fixedPlaceWinsWithoutTheShell()
    {
        AntigravityFixture f;
        // The first search path is never created, so it is skipped and the second one is taken.
        FakeTool installed(f.home.filePath("usr-local-bin"), "agy");
        // Clearing the override makes the service search instead of starting from the fake agy.
        f.options.binaryPathOverride.reset();
        f.options.agySearchPaths = {f.home.filePath(".local/bin/agy"), installed.path()};
        f.make();
        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional(installed.path()));
        QCOMPARE(f.shell.callCount(), 0);
        QVERIFY(f.home.logText().contains("agy binary: " + installed.path().toUtf8()));
    }

    // A package manager's global install is on the app's own PATH: looked at before the
    // fixed places, skipping a folder without the tool.
    void processPathComesFirst()
    {
        AntigravityFixture f;
        FakeTool fixed(f.home.filePath("usr-local-bin"), "agy");
        FakeTool global(f.home.filePath("pm/bin"), "agy");
        f.options.binaryPathOverride.reset();
        f.options.agySearchPaths = {fixed.path()};
        // empty-bin has no agy, so the search moves on to pm/bin, which wins over the fixed path.
        f.options.searchPath = f.home.filePath("empty-bin") + ":" + f.home.filePath("pm/bin");
        f.make();
        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional(global.path()));
        QCOMPARE(f.shell.callCount(), 0);
    }

    void shellLookupRunsOnceInItsQuietPeriod()
    {
        AntigravityFixture f;
        f.withoutAgy();

        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional<QString>());
        QCOMPARE(f.shell.callCount(), 1);
        // The shell runs as an interactive login shell (-i, -l), so the user's startup files shape
        // the PATH it searches.
        QCOMPARE(f.shell.invocations().first(), (QStringList{"-ilc", "command -v agy"}));
        QCOMPARE(f.home.logText().count("agy binary not found"), 1);

        // Within the quiet period the failure is remembered, with no new shell run and no second
        // log line.
        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional<QString>());
        QCOMPARE(f.shell.callCount(), 1);
        QCOMPARE(f.home.logText().count("agy binary not found"), 1);

        // Once the quiet period is over the shell is asked again.
        f.options.shellRetryAfterSecs = 0;
        f.make();
        await(f.service->agyBinaryPath());
        await(f.service->agyBinaryPath());
        // The fake shell's count carries over across make(), so one earlier call plus two new ones
        // gives 3.
        QCOMPARE(f.shell.callCount(), 3);
    }

    void shellAnswers_data()
    {
        QTest::addColumn<QString>("answer"); // "$AGY": an executable, "$TEXT": a plain file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("found");
        QTest::newRow("path") << "$AGY\n" << 0 << true;
        QTest::newRow("path with blanks around") << "  $AGY\t\n" << 0 << true;
        // The whole trimmed output must be the path, so a greeting line before it rejects the
        // answer.
        QTest::newRow("greeting first") << "Welcome back!\n$AGY\n" << 0 << false;
        // A bare name is refused, and $TEXT exists but is not executable; only an executable file
        // path is accepted.
        QTest::newRow("bare name") << "agy\n" << 0 << false;
        QTest::newRow("not executable") << "$TEXT\n" << 0 << false;
        // A non-zero exit status discards even a valid path.
        QTest::newRow("non-zero exit") << "$AGY\n" << 1 << false;
    }

    void shellAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, found);
        AntigravityFixture f;
        const QString text = f.home.writeFile("notes.txt", "hi");
        f.shell.respond(QString(answer).replace("$AGY", f.agy.path()).replace("$TEXT", text).toUtf8(),
                        exitCode);
        f.options.binaryPathOverride.reset();
        f.make();
        const auto path = *await(f.service->agyBinaryPath()).value;
        QCOMPARE(path, found ? std::optional(f.agy.path()) : std::optional<QString>());
    }

    void shellThatHangsCountsAsNotFound()
    {
        AntigravityFixture f;
        f.shell.setBody("exec sleep 5");
        f.options.binaryPathOverride.reset();
        f.options.shellTimeoutSecs = 0.3;
        f.make();
        QElapsedTimer took;
        took.start();
        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional<QString>());
        // The 3000 ms bound, against a 0.3 s timeout and a 5 s sleep, shows the shell is cut off
        // rather than waited for.
        QVERIFY(took.elapsed() < 3000);
        QVERIFY(f.home.logText().contains("agy binary not found"));
    }

    void deletedCachedPathIsLookedForAgain()
    {
        AntigravityFixture f;
        FakeTool second(f.home.filePath("other"), "agy");
        f.shell.respond(second.path().toUtf8() + "\n");
        // The fixture's service starts with the fake agy as its cached path.
        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional(f.agy.path()));
        QCOMPARE(f.shell.callCount(), 0);
        QFile::remove(f.agy.path());
        // After the cached file is deleted, the next call searches again and takes the shell's
        // answer.
        QCOMPARE(*await(f.service->agyBinaryPath()).value, std::optional(second.path()));
        QCOMPARE(f.shell.callCount(), 1);
        QVERIFY(f.home.logText().contains("agy binary: " + second.path().toUtf8()));
    }

    void countsInteractiveSessions()
    {
        AntigravityFixture f;
        f.proc.setListing("  101 pts/0    agy\n"
                          "  102 ??       /usr/local/bin/agy --daemon\n"
                          "  103 ?        agy usage --json\n"
                          "  104 pts/3    /home/u/.local/bin/agy chat\n"
                          "  105 pts/1    agyle\n"
                          "  106 pts/2    /bin/zsh agy\n"
                          "  107 pts/2\n"
                          "\n"
                          "  108 ttys001  /opt/homebrew/bin/agy   --resume\n");
        // Counted are 101, 104 and 108: each has a terminal and runs agy itself, by bare name or
        // full path, with or without arguments. Not counted are 102 and 103 without a terminal,
        // 105 running agyle, 106 where agy is only an argument to zsh, 107 with no command, and
        // the blank line.
        QCOMPARE(await(f.service->runningSessionCount()).value, std::optional(3));
    }

    void failedListingCountsNothing()
    {
        AntigravityFixture f;
        f.options.procRoot = f.home.filePath("no/proc");
        f.make();
        // A listing that cannot be read gives a count of 0, not an empty result.
        QCOMPARE(await(f.service->runningSessionCount()).value, std::optional(0));
    }

    void helperMarkers()
    {
        AntigravityFixture f;
        QCOMPARE(*await(f.app->helpersRunning()).value, false);
        f.proc.setListing(
            "/Somewhere/Else/Antigravity.app/Contents/Resources/bin/language_server_macos_arm --x\n");
        // A language server under any Antigravity.app's Contents/Resources/bin counts, not only
        // under the app being tested.
        QCOMPARE(*await(f.app->helpersRunning()).value, true);
        // On Linux a helper runs from the resources beside the app's executable.
        f.proc.setListing(
            (QFileInfo(f.appPath()).absolutePath() + "/resources/app/bin/language_server_linux_x64\n")
                .toUtf8());
        QCOMPARE(*await(f.app->helpersRunning()).value, true);
    }
};

QTEST_GUILESS_MAIN(TestAntigravityDiscovery)
#include "TestAntigravityDiscovery.moc"
