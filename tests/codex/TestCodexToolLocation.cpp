/*
 * Tests how CodexService finds the codex executable and how it reports the tool's home. An
 * explicit path wins and is returned unlogged. The service then searches the process path, where
 * only absolute folders count, ahead of a fixed list of places tried in order, and also looks in
 * node version folders in text order. A login shell's `command -v codex` is asked last, and only a
 * single executable path printed with status 0 is accepted. Found paths are cached until the file
 * disappears, and a shell miss is not retried on the next call.
 */
#include "codex/CodexService.h"

#include "FakeTool.h"
#include "MemoryKeychain.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// A search over places below the temp home only, with a fake login shell.
struct LocateEnv {
    TempHome home;
    MemoryKeychain keychain;
    // The store wraps the in-memory keychain; the locator tests never touch it beyond
    // construction.
    CodexCredentialStore store{keychain, CodexCredentialStore::CodexService};
    FakeTool shell{home.filePath(QStringLiteral("shellbin")), QStringLiteral("fakeshell")};

    CodexToolLocations locations() const
    {
        CodexToolLocations t;
        // `~` resolves under the temp home; .local is listed before .bun, so it wins when both
        // exist.
        t.fixedCandidates = {QStringLiteral("~/.local/bin/codex"), QStringLiteral("~/.bun/bin/codex")};
        t.nvmVersionsDir = QStringLiteral("~/.nvm/versions/node");
        t.loginShell = shell.path();
        return t;
    }
    QString install(const QString& relative)
    {
        // Writes an executable owner-only script and returns its absolute path, which is the form
        // codexBinaryPath returns.
        return home.writeFile(relative, "#!/bin/sh\n",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

} // namespace

class TestCodexToolLocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedCandidatesInOrder()
    {
        LocateEnv env;
        const QString bun = env.install(QStringLiteral(".bun/bin/codex"));
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, env.locations());
        // Only the .bun copy exists at first, so it is found.
        QCOMPARE(QCoro::waitFor(service.codexBinaryPath()), std::optional(bun));

        const QString local = env.install(QStringLiteral(".local/bin/codex"));
        // A new service is built because the first one has cached the .bun path; the new one finds
        // .local first.
        CodexService fresh(env.store, Endpoints::defaults(), std::nullopt, env.locations());
        QCOMPARE(QCoro::waitFor(fresh.codexBinaryPath()), std::optional(local));
        // The fixed places answered, so the login shell was never asked.
        QCOMPARE(env.shell.callCount(), 0);
        QVERIFY(env.home.logText().contains("[INFO] [CodexService] codex binary: " + local.toUtf8()));
    }

    // A package manager's global install is on the app's own PATH: looked at before the
    // fixed places; a relative folder never counts.
    void processPathComesFirst()
    {
        LocateEnv env;
        env.install(QStringLiteral(".local/bin/codex"));
        const QString global = env.install(QStringLiteral("pm/bin/codex"));
        CodexToolLocations locations = env.locations();
        // The relative "pm/bin" entry comes first but is skipped; the absolute one is found ahead
        // of the existing .local copy.
        locations.searchPath = QStringLiteral("pm/bin:") + env.home.filePath(QStringLiteral("pm/bin"));
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, locations);
        QCOMPARE(QCoro::waitFor(service.codexBinaryPath()), std::optional(global));
        QCOMPARE(env.shell.callCount(), 0);
    }

    void nvmVersionsInTextOrder()
    {
        LocateEnv env;
        env.install(QStringLiteral(".nvm/versions/node/v20.1.0/bin/codex"));
        const QString v18 = env.install(QStringLiteral(".nvm/versions/node/v18.2.0/bin/codex"));
        env.install(QStringLiteral(".nvm/versions/node/.v1/bin/codex")); // hidden entries are never tested
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, env.locations());
        // v18.2.0 sorts before v20.1.0 as text, so it wins.
        QCOMPARE(QCoro::waitFor(service.codexBinaryPath()), std::optional(v18));
    }

    void overrideAndCache()
    {
        LocateEnv env;
        const QString chosen = env.install(QStringLiteral("tools/codex"));
        const QString local = env.install(QStringLiteral(".local/bin/codex"));
        CodexService service(env.store, Endpoints::defaults(), chosen, env.locations());
        // The override is returned as given, without the "codex binary" log line a search writes.
        QCOMPARE(QCoro::waitFor(service.codexBinaryPath()), std::optional(chosen));
        QVERIFY(!env.home.logText().contains("codex binary"));

        // A cached path that has gone is not returned; the search runs again.
        QVERIFY(QFile::remove(chosen));
        QCOMPARE(QCoro::waitFor(service.codexBinaryPath()), std::optional(local));
        QVERIFY(env.home.logText().contains("codex binary: " + local.toUtf8()));
    }

    void loginShellLookup_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("found");
        // Surrounding spaces are trimmed; it is the only row where a single executable path is
        // printed with status 0.
        QTest::newRow("path printed") << "echo \"  $TARGET \"" << true;
        // Two lines of output are rejected even when the last one is the path.
        QTest::newRow("banner before the path") << "echo 'Welcome'; echo \"$TARGET\"" << false;
        QTest::newRow("alias description") << "echo 'codex: aliased to npx codex'" << false;
        QTest::newRow("non-zero status") << "echo \"$TARGET\"; exit 1" << false;
        // The .txt file exists but is not executable.
        QTest::newRow("path that is not executable") << "echo \"$TARGET.txt\"" << false;
    }
    void loginShellLookup()
    {
        QFETCH(QString, body);
        QFETCH(bool, found);
        LocateEnv env;
        const QString target = env.install(QStringLiteral("elsewhere/codex"));
        env.home.writeFile(QStringLiteral("elsewhere/codex.txt"), "x");
        env.shell.setBody(QStringLiteral("TARGET='%1'\n").arg(target) + body);
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, env.locations());

        const auto path = QCoro::waitFor(service.codexBinaryPath());

        QCOMPARE(path, found ? std::optional(target) : std::nullopt);
        // The shell is run once, as an interactive login shell, with -ilc "command -v codex".
        QCOMPARE(env.shell.invocations(),
                 (QList<QStringList>{{QStringLiteral("-ilc"), QStringLiteral("command -v codex")}}));
        QVERIFY(
            env.home.logText().contains(found ? QByteArray("codex binary: ") + target.toUtf8()
                                              : QByteArray("[WARN] [CodexService] codex binary not found")));
    }

    void missShellIsAskedOnceInTheBackOff()
    {
        LocateEnv env;
        // The shell is set up to fail, so the search misses.
        env.shell.respond({}, 1);
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, env.locations());
        QVERIFY(!QCoro::waitFor(service.codexBinaryPath()));
        QVERIFY(!QCoro::waitFor(service.codexBinaryPath()));
        // The second miss does not ask the shell again, and the miss is logged only once.
        QCOMPARE(env.shell.callCount(), 1);
        QCOMPARE(env.home.logText().count("codex binary not found"), 1);

        // The fixed places are still tested on every call.
        const QString local = env.install(QStringLiteral(".local/bin/codex"));
        // Even inside the back-off, a newly installed copy in a fixed place is found.
        QCOMPARE(QCoro::waitFor(service.codexBinaryPath()), std::optional(local));
    }

    void slowShellGivesUp()
    {
        LocateEnv env;
        env.shell.setBody(QStringLiteral("sleep 20"));
        CodexService service(env.store, Endpoints::defaults(), std::nullopt, env.locations());
        // The 20 s sleep exceeds the 3 s limit in the log line, so the lookup is abandoned and
        // nothing is returned.
        QVERIFY(!QCoro::waitFor(service.codexBinaryPath()));
        QVERIFY(env.home.logText().contains(
            "[WARN] [CodexService] [shellPathLookup] zsh failed or exceeded 3s; aborting"));
    }

    void codexHome()
    {
        TempHome home;
        QCOMPARE(CodexService::codexHome(), home.filePath(QStringLiteral(".codex")));
        // An empty CODEX_HOME counts as unset.
        qputenv("CODEX_HOME", "");
        QCOMPARE(CodexService::codexHome(), home.filePath(QStringLiteral(".codex")));
        qputenv("CODEX_HOME", "/some/where/~x");
        // A set value is taken verbatim; the `~` in it is not expanded.
        QCOMPARE(CodexService::codexHome(), QStringLiteral("/some/where/~x"));
    }
};

QTEST_GUILESS_MAIN(TestCodexToolLocation)
#include "TestCodexToolLocation.moc"
