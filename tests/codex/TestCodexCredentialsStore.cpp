/*
 * Checks how the service decides, from the cli_auth_credentials_store key in .codex/config.toml
 * under a temporary home, whether the tool keeps its login in auth.json. The setting rows feed
 * config texts into CodexService::keepsLoginInAuthFile and watch the log for a parse warning.
 * keyringModeRefusesEveryWrite builds an app environment, proves capture, switch and login change
 * nothing in keyring mode, then switches the setting back to file and repeats the switch.
 * refusalIsTranslated checks the refusal text in German and its untranslated what() form.
 */
#include "CodexAppFixtures.h"
#include "CodexFixtures.h"
#include "LanguageScope.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

const QJsonObject kLive = chatgptLogin(QStringLiteral("live@example.com"), QStringLiteral("acct-live"),
                                       QStringLiteral("user-live"));
const QJsonObject kTarget = chatgptLogin(QStringLiteral("target@example.com"), QStringLiteral("acct-target"),
                                         QStringLiteral("user-target"));

} // namespace

// Where the tool keeps its login is its own setting: only a login kept in auth.json can be
// captured, switched or adopted; otherwise nothing is written.
class TestCodexCredentialsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a top-level value of file, or no key at all, counts as auth.json; any other value, even
    // a number, does not, a key inside a table is ignored, and an unparseable file counts as
    // auth.json with a warning.
    void setting_data()
    {
        QTest::addColumn<QByteArray>("config"); // "-": no config.toml
        QTest::addColumn<bool>("inAuthFile");
        QTest::addColumn<bool>("warns");
        QTest::newRow("no config file") << QByteArray("-") << true << false;
        QTest::newRow("key absent") << QByteArray("model = \"o3\"\n") << true << false;
        QTest::newRow("file") << QByteArray("cli_auth_credentials_store = \"file\"\n") << true << false;
        QTest::newRow("keyring") << QByteArray("cli_auth_credentials_store = \"keyring\"\n") << false
                                 << false;
        QTest::newRow("auto") << QByteArray("cli_auth_credentials_store = 'auto'\n") << false << false;
        QTest::newRow("not text") << QByteArray("cli_auth_credentials_store = 1\n") << false << false;
        QTest::newRow("in a table is another key")
            << QByteArray("[profiles.x]\ncli_auth_credentials_store = \"keyring\"\n") << true << false;
        QTest::newRow("does not parse")
            << QByteArray("cli_auth_credentials_store = \"keyring\n") << true << true;
    }
    void setting()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, inAuthFile);
        QFETCH(bool, warns);
        CodexEnv env;
        // The dash row leaves config.toml absent rather than empty.
        if (config != "-")
            env.home.writeFile(QStringLiteral(".codex/config.toml"), config);
        QCOMPARE(CodexService::keepsLoginInAuthFile(), inAuthFile);
        QCOMPARE(env.home.logText().contains("[config] config.toml does not parse"), warns);
    }

    void keyringModeRefusesEveryWrite()
    {
        CodexAppsEnv env;
        CodexService& service = env.makeService();
        env.writeLive(pretty(kLive));
        const QUuid liveId = env.storeAccount(kLive);
        const QUuid targetId = env.storeAccount(kTarget);
        const std::optional<QString> storedLive = env.stored(liveId);
        env.home.writeFile(QStringLiteral(".codex/config.toml"),
                           "cli_auth_credentials_store = \"keyring\"\n");
        // The fake tool leaves a marker file if it is ever run, so its absence shows login()
        // refused before starting it.
        env.codex.setBody(QStringLiteral("echo ran > \"$FAKE_DIR/ran\"\n"));

        QCOMPARE(errorOf(service.captureCurrentCredentials(QUuid::createUuid(), std::nullopt)),
                 CodexServiceError::keyringStore());
        QCOMPARE(errorOf(service.switchAccount(targetId, liveId)), CodexServiceError::keyringStore());
        QCOMPARE(errorOf(service.login()), CodexServiceError::keyringStore());

        // Neither the live file nor the stored copy moved.
        QCOMPARE(env.live(), std::optional(pretty(kLive)));
        QCOMPARE(env.stored(liveId), storedLive);
        QVERIFY(!QFile::exists(env.codex.stateDir() + QStringLiteral("/ran")));

        // Back to the file: the same switch goes through.
        env.home.writeFile(QStringLiteral(".codex/config.toml"), "cli_auth_credentials_store = \"file\"\n");
        // The same service object obeys the rewritten config, so the setting is read per call
        // rather than held from construction.
        QCOMPARE(errorOf(service.switchAccount(targetId, liveId)), std::nullopt);
        QCOMPARE(json::parseObject(*env.live()), std::optional(kTarget));
    }

    void refusalIsTranslated()
    {
        TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        LanguageScope language(defaults);
        // errorDescription follows the app language set in the defaults file, while what() stays
        // in English.
        defaults.setValue(pref::appLanguage.key, QStringLiteral("de"));
        QCOMPARE(
            CodexServiceError::keyringStore().errorDescription(),
            QStringLiteral("Codex bewahrt seine Anmeldung im Schlüsselbund des Systems auf. Vondrel wechselt "
                           "nur Codex-Anmeldungen, die in auth.json liegen."));
        QCOMPARE(
            QString::fromUtf8(CodexServiceError::keyringStore().what()),
            QStringLiteral("Codex keeps its login in the system keyring. Vondrel switches only Codex logins "
                           "kept in auth.json."));
    }
};

QTEST_GUILESS_MAIN(TestCodexCredentialsStore)
#include "TestCodexCredentialsStore.moc"
