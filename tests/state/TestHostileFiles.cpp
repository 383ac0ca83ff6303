#include "AppStateFixture.h"
#include "HostileFile.h"

#include "core/Preferences.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <optional>

namespace vondrel {

using namespace test;

namespace {

enum class Shown {
    claudeCard, // the error on the live Claude account's card names the file
    codexCard,  // the error on the live Codex account's card names the file
    logOnly,    // an ERROR line names the file; the app goes on without it
};

} // namespace

// Every file of the app or a tool that the refresh cycle reads, replaced by what a hostile
// home folder can hold there: the cycle never blocks nor reads without bound, ends, and says
// which file it refused.
class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void theCycleRefusesTheFileAndGoesOn_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("shown");
        const struct {
            const char* file;
            qint64 limit;
            Shown shown;
        } files[] = {
            {".claude/.credentials.json", BoundedFile::Limit::login, Shown::claudeCard},
            {".claude.json", BoundedFile::Limit::claudeState, Shown::logOnly},
            {".claude/stats-cache.json", BoundedFile::Limit::claudeStats, Shown::logOnly},
            {".codex/auth.json", BoundedFile::Limit::login, Shown::codexCard},
            {"APPDATA/session-parse-cache-v2.json", BoundedFile::Limit::parseCache, Shown::logOnly},
            {"APPDATA/litellm-pricing-fresh.json", BoundedFile::Limit::priceTable, Shown::logOnly},
            {"APPDATA/litellm-pricing-fresh.meta.json", BoundedFile::Limit::config, Shown::logOnly},
        };
        for (const auto& f : files) {
            for (const QString& kind : hostileKinds()) {
                QTest::addRow("%s: %s", f.file, qPrintable(kind))
                    << QString::fromLatin1(f.file) << f.limit << kind << int(f.shown);
            }
        }
    }
    void theCycleRefusesTheFileAndGoesOn()
    {
        QFETCH(QString, file);
        QFETCH(qint64, limit);
        QFETCH(QString, kind);
        QFETCH(int, shown);
        // Root reads past file modes: the services' worker threads are started from here,
        // and so lack that power as well. Made before the fixture, gone after it.
        std::optional<WithoutPermissionOverride> asAnyUser;
        if (kind == QLatin1String("unreadable"))
            asAnyUser.emplace();
        AppStateFixture f;
        Account claude = AppStateFixture::claudeAccount("live@example.com", true);
        Account codex = AppStateFixture::codexAccount("codex@example.com", true);
        f.seedAccounts({claude, codex});
        f.setLiveClaudeLogin(claude.email, "tok-L");
        f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        // The fake tool answers without reading the files itself, as the real one may not.
        f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty",
                             "email": "live@example.com", "subscriptionType": "max"})");
        // The price table's meta file is read only beside a downloaded table.
        if (file.endsWith(QLatin1String(".meta.json")))
            f.home.writeFile(QDir(f.home.path()).relativeFilePath(Paths::appDataDir()) +
                                 QStringLiteral("/litellm-pricing-fresh.json"),
                             "{}");
        const QString path = file.startsWith(QLatin1String("APPDATA/")) ? Paths::appDataDir() + file.mid(7)
                                                                        : f.home.filePath(file);
        QVERIFY(makeHostile(path, kind, limit + 1));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        const QByteArray log = f.home.logText();
        QVERIFY2(log.contains("[ERROR]"), log.constData());
        QVERIFY2(log.contains(QFile::encodeName(path)), log.constData());
        const auto cardError = [&](const AppState::ErrorMap& errors, const QUuid& id) {
            return errors.contains(id) ? errors.value(id).message : QString();
        };
        if (Shown(shown) == Shown::claudeCard) {
            QVERIFY2(cardError(state.accountUsageErrors(), claude.id).contains(path),
                     qPrintable(cardError(state.accountUsageErrors(), claude.id)));
            // The card's text follows a language change; the file's problem stays as it was.
            f.defaults->setValue(pref::appLanguage.key, "de");
            const QString german = cardError(state.accountUsageErrors(), claude.id);
            QVERIFY2(german.startsWith("Nutzung konnte nicht abgerufen werden: ") && german.contains(path),
                     qPrintable(german));
        }
        if (Shown(shown) == Shown::codexCard)
            QVERIFY2(cardError(state.codexUsageErrors(), codex.id).contains(path),
                     qPrintable(cardError(state.codexUsageErrors(), codex.id)));
        // Nothing was written into what stands there.
        QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("folder"));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestHostileFiles)
#include "TestHostileFiles.moc"
