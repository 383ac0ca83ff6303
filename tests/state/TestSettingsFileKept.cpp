// The settings file holds the only list of accounts: a run writes only over the file it read or
// last wrote, settings that come back under a running app stay as the user left them, and a
// list that lacks accounts (a backup put back, another writer's file) deletes no stored login.

#include "AppStateFixture.h"
#include "ToolLogins.h"

#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "state/SettingsIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;
using state::SettingsIdentity;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QJsonObject besideOf(const QString& defaultsPath)
{
    return QJsonDocument::fromJson(
               fileBytes(QFileInfo(defaultsPath).absoluteDir().filePath(SettingsIdentity::fileName)))
        .object();
}

Account accountOf(AIProviderType provider, const QString& email, bool live = false)
{
    switch (provider) {
    case AIProviderType::claudeCode:
        return AppStateFixture::claudeAccount(email, live);
    case AIProviderType::codex:
        return AppStateFixture::codexAccount(email, live);
    case AIProviderType::antigravity:
        return AppStateFixture::antigravityAccount(email, live);
    }
    return {};
}

bool storeLogin(AppStateFixture& f, const Account& account)
{
    switch (account.provider) {
    case AIProviderType::claudeCode:
        return f.storeBackup(account, "tok-" + account.email);
    case AIProviderType::codex:
        return storeCodex(f, account, codexLogin(account.email, "tok-" + account.email));
    case AIProviderType::antigravity:
        return storeAgy(f, account, agyLogin(account.email));
    }
    return false;
}

// The settings a stored copy names, as its store keeps it.
QString markOf(AppStateFixture& f, const Account& account)
{
    const QString id = json::uuidText(account.id);
    switch (account.provider) {
    case AIProviderType::claudeCode: {
        QString mark;
        f.keychainService.removeBackupIf(id, [&mark](QString& carried) {
            mark = carried;
            return false;
        });
        return mark;
    }
    case AIProviderType::codex:
        return f.codexStore.loadAll().owners.value(id);
    case AIProviderType::antigravity:
        return CodexCredentialStore(f.keychain, AntigravityService::BackupService, AntigravityService::BackupAccount)
            .loadAll()
            .owners.value(id);
    }
    return {};
}

} // namespace

class TestSettingsFileKept : public QObject {
    Q_OBJECT
private slots:
    // The identity beside the file counts when the file names it, made for this folder or for
    // one that is gone (the folder moved); a folder copied from one still there is new
    // settings. Files of older versions that counted their saves read alike, whatever the
    // counts, and no save counts any more.
    void identityIsKeptOnlyForTheCurrentFile_data()
    {
        QTest::addColumn<QString>("inFile");  // "same", "other", "none" or "torn"
        QTest::addColumn<int>("fileSaves");   // -1: not counted
        QTest::addColumn<int>("besideSaves"); // -1: not counted
        QTest::addColumn<QString>("madeFor"); // "here", "gone" or "still there"
        QTest::addColumn<bool>("kept");
        QTest::newRow("file and beside agree") << "same" << -1 << -1 << "here" << true;
        QTest::newRow("counted alike by an older version") << "same" << 3 << 3 << "here" << true;
        QTest::newRow("file one save ahead of the beside") << "same" << 4 << 3 << "here" << true;
        QTest::newRow("file put back from a backup") << "same" << 2 << 3 << "here" << true;
        QTest::newRow("file from before saves were counted, put back") << "same" << -1 << 3 << "here" << true;
        QTest::newRow("file names another identity") << "other" << 5 << 3 << "here" << false;
        QTest::newRow("file names none") << "none" << 5 << 3 << "here" << false;
        QTest::newRow("file moved aside as corrupt") << "torn" << -1 << 3 << "here" << true;
        QTest::newRow("folder moved, its old place gone") << "same" << -1 << -1 << "gone" << true;
        QTest::newRow("folder copied, the first still there") << "same" << -1 << -1 << "still there" << false;
    }
    void identityIsKeptOnlyForTheCurrentFile()
    {
        QFETCH(QString, inFile);
        QFETCH(int, fileSaves);
        QFETCH(int, besideSaves);
        QFETCH(QString, madeFor);
        QFETCH(bool, kept);
        TempHome home;
        const QString path = Paths::defaultsFile();
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        const QString first = home.filePath("first/Kestrovane");
        if (madeFor == "still there")
            QVERIFY(QDir().mkpath(first));
        const QString identity = QStringLiteral("0b7a2c1e-5d4f-4e3a-9c21-7f00aa11bb22");
        QJsonObject beside{{"identity", identity},
                           {"folder", madeFor == "here" ? QFileInfo(folder).canonicalFilePath()
                                                        : QFileInfo(first).absoluteFilePath()}};
        if (besideSaves >= 0)
            beside.insert("saves", besideSaves);
        QVERIFY(putBytes(QDir(folder).filePath(SettingsIdentity::fileName), QJsonDocument(beside).toJson()));
        QJsonObject file{{"refreshInterval", 120}};
        if (inFile == "same")
            file.insert(SettingsIdentity::key, identity);
        else if (inFile == "other")
            file.insert(SettingsIdentity::key, QStringLiteral("another"));
        if (fileSaves >= 0)
            file.insert("com.kestrovane.settingsSaves", fileSaves);
        QVERIFY(putBytes(path, inFile == "torn" ? QByteArray("{ cut sh") : QJsonDocument(file).toJson()));

        UserDefaults defaults(path);
        QCOMPARE(defaults.integer("refreshInterval", 0), inFile == "torn" ? 0 : 120);
        const QString adopted = SettingsIdentity::adopt(defaults);
        QVERIFY(!adopted.isEmpty());
        QCOMPARE(adopted == identity, kept);
        QCOMPARE(SettingsIdentity::of(defaults), adopted);
        // Beside from now on, naming this folder.
        if (madeFor == "gone")
            QCOMPARE(besideOf(path).value("folder").toString(), QFileInfo(folder).canonicalFilePath());

        defaults.setValue("refreshInterval", 180);
        UserDefaults reread(path);
        QCOMPARE(reread.string(SettingsIdentity::key), adopted);
        QVERIFY(!QJsonDocument::fromJson(fileBytes(path)).object().contains("com.kestrovane.settingsSaves"));
        QCOMPARE(besideOf(path),
                 (QJsonObject{{"identity", adopted}, {"folder", QFileInfo(folder).canonicalFilePath()}}));
        QCOMPARE(SettingsIdentity::adopt(reread), adopted);
    }

    // A list that lacks accounts added since keeps their stored logins through two starts: a
    // defaults.json put back from a backup, the whole folder put back (the identity beside it
    // too), another writer's file of the same settings (a folder synced between machines,
    // counting more saves or none, put there while the app was quit or while it ran). Putting
    // the newer file back finds every login.
    void aListThatLacksLaterAccountsRemovesNoLogin_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("how");
        for (const AIProviderType provider :
             {AIProviderType::claudeCode, AIProviderType::codex, AIProviderType::antigravity}) {
            for (const char* how : {"file put back", "folder put back", "another writer, more saves",
                                    "another writer, no count", "another writer while running"})
                QTest::addRow("%s, %s", qPrintable(rawValue(provider)), how) << provider << QString(how);
        }
    }
    void aListThatLacksLaterAccountsRemovesNoLogin()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, how);
        AppStateFixture f;
        const QString identity = f.ownSettings();
        QVERIFY(!identity.isEmpty());
        const Account first = accountOf(provider, "first@example.com", true);
        const Account later = accountOf(provider, "later@example.com");
        f.seedAccounts({first});
        QVERIFY(storeLogin(f, first));
        f.makeState();
        QVERIFY(f.waitForFlows());
        f.destroyState();
        const QString path = f.defaults->path();
        const QByteArray backup = fileBytes(path);
        const QString besidePath = QFileInfo(path).absoluteDir().filePath(SettingsIdentity::fileName);
        const QByteArray besideBackup = fileBytes(besidePath);

        // An account added since, as the app saves it, its login stored as these settings'.
        f.keychainService.setCopyOwner(identity);
        f.codexStore.setCopyOwner(identity);
        f.seedAccounts({first, later});
        QVERIFY(storeLogin(f, later));
        const QByteArray newer = fileBytes(path);
        QJsonObject theirs = QJsonDocument::fromJson(newer).object();
        theirs.insert(AppState::accountsKey, QJsonArray{first.toJson()});
        if (how == "another writer, more saves")
            theirs.insert("com.kestrovane.settingsSaves", 1000);
        if (how == "file put back" || how == "folder put back")
            QVERIFY(putBytes(path, backup));
        if (how == "folder put back")
            QVERIFY(putBytes(besidePath, besideBackup));
        if (how.startsWith("another writer,"))
            QVERIFY(putBytes(path, QJsonDocument(theirs).toJson()));
        if (how == "another writer while running") {
            f.makeStateOver(path);
            QVERIFY(f.waitForFlows());
            QVERIFY(putBytes(path, QJsonDocument(theirs).toJson()));
            f.stateDefaults().setValue(pref::showFullEmail.key, true); // refused: not this run's file
            QVERIFY(!f.stateDefaults().lastSaveSucceeded());
            f.destroyState();
        }

        const qsizetype logged = f.home.logText().size();
        for (int start = 0; start < 2; ++start) {
            AppState& state = f.makeStateOver(path);
            QVERIFY(f.waitForFlows());
            QCOMPARE(state.accounts().size(), 1);
            QCOMPARE(SettingsIdentity::of(f.stateDefaults()), identity);
            QVERIFY(holdsStoredLogin(f, first));
            QVERIFY2(holdsStoredLogin(f, later), qPrintable(QString::number(start)));
            f.destroyState();
        }
        const QByteArray log = f.home.logText().mid(logged);
        QVERIFY2(!log.contains("removed the stored login"), log.constData());
        // Once, not at every start.
        QCOMPARE(log.count("kept the stored login of " + json::uuidText(later.id).toUtf8() +
                           ", which no account holds: no record of these settings lets it go"),
                 1);

        // The newer list back: both accounts switch.
        QVERIFY(putBytes(path, newer));
        AppState& back = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QCOMPARE(back.accounts().size(), 2);
        for (const Account& account : {first, later})
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
    }

    // Settings kept through a link to a place not there yet (a synced folder before its first
    // sync): the start makes no file through the link, not even for the first account it makes
    // from the live login, writes nothing beside it, and says so, naming the link, where it
    // leads and what to do. Once the file is there, the next start lists every account with its
    // login, under the identity it had.
    void settingsBehindALinkToNothingAreWaitedFor_data()
    {
        QTest::addColumn<QString>("linked"); // what is a link: "file", "folder" or "identity"
        QTest::newRow("the file a link to nothing") << "file";
        QTest::newRow("the folder a link to nothing") << "folder";
        QTest::newRow("the identity file a link to nothing") << "identity";
    }
    void settingsBehindALinkToNothingAreWaitedFor()
    {
        QFETCH(QString, linked);
        AppStateFixture f;
        const QString identity = f.ownSettings();
        QVERIFY(!identity.isEmpty());
        const QList<Account> users{accountOf(AIProviderType::claudeCode, "c1@example.com", true),
                                   accountOf(AIProviderType::claudeCode, "c2@example.com"),
                                   accountOf(AIProviderType::codex, "x1@example.com", true),
                                   accountOf(AIProviderType::antigravity, "a1@example.com", true)};
        f.seedAccounts(users);
        for (const Account& account : users)
            QVERIFY(storeLogin(f, account));
        f.setLiveClaudeLogin(users[0].email, "tok-" + users[0].email);
        const QString path = f.defaults->path();
        const QString folder = QFileInfo(path).absolutePath();
        const QString besidePath = QDir(folder).filePath(SettingsIdentity::fileName);
        const QString away = f.home.filePath("away");
        const QString sync = f.home.filePath("Sync");
        QVERIFY(QDir().mkpath(away));
        const QString link = linked == "file" ? path : linked == "folder" ? folder : besidePath;
        const QString target = sync + "/" + QFileInfo(link).fileName();
        QVERIFY(QDir().rename(link, away + "/" + QFileInfo(link).fileName()));
        QVERIFY(QFile::link(target, link));
        const QByteArray besideBytes = linked == "file" ? fileBytes(besidePath) : QByteArray();

        const qsizetype logged = f.home.logText().size();
        AppState& blind = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(blind.refreshData()));
        QVERIFY(f.waitForFlows());
        f.stateDefaults().setValue(pref::refreshInterval.key, 600);
        QVERIFY(!QFileInfo::exists(sync));
        QVERIFY(QFileInfo(link).isSymLink());
        if (linked == "file")
            QCOMPARE(fileBytes(besidePath), besideBytes);
        const QString banner = blind.errorMessage().value_or(QString());
        QVERIFY2(banner.startsWith("Quit and start the app again once " + target) && banner.contains(link),
                 qPrintable(banner));
        for (const Account& account : users)
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
        QVERIFY(!f.home.logText().mid(logged).contains("removed the stored login"));
        f.destroyState();

        // The sync brings the file.
        QVERIFY(QDir().mkpath(sync));
        QVERIFY(QDir().rename(away + "/" + QFileInfo(link).fileName(), target));
        const qsizetype later = f.home.logText().size();
        AppState& back = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(back.refreshData()));
        QVERIFY(f.waitForFlows());
        QCOMPARE(back.accounts().size(), users.size());
        // The same folder through a link is the same settings.
        QCOMPARE(SettingsIdentity::of(f.stateDefaults()), identity);
        QVERIFY(!back.errorMessage().value_or(QString()).contains(link));
        for (const Account& account : users)
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
        QVERIFY(f.run(back.switchClaude(users[1], false)));
        QVERIFY(f.home.logText().mid(later).contains("[init] Loaded 4 accounts"));
        QVERIFY(!f.home.logText().mid(later).contains("removed the stored login"));
    }

    // A run whose identity file is a link to nothing has no identity: the logins its switches
    // store again keep the settings they name, no copy is marked for settings that do not
    // exist, and nothing is written through the link.
    void aRunWithoutIdentityMarksNoCopy()
    {
        AppStateFixture f;
        const QString identity = f.ownSettings();
        QVERIFY(!identity.isEmpty());
        const CopyOwner::Owner owner = f.copyOwnerMark;
        const QList<Account> users{accountOf(AIProviderType::claudeCode, "c1@example.com", true),
                                   accountOf(AIProviderType::claudeCode, "c2@example.com"),
                                   accountOf(AIProviderType::codex, "x1@example.com", true),
                                   accountOf(AIProviderType::codex, "x2@example.com"),
                                   accountOf(AIProviderType::antigravity, "a1@example.com", true),
                                   accountOf(AIProviderType::antigravity, "a2@example.com")};
        f.seedAccounts(users);
        for (const Account& account : users)
            QVERIFY(storeLogin(f, account));
        f.setLiveClaudeLogin(users[0].email, "tok-" + users[0].email);
        setCodexLive(f, codexLogin(users[2].email, "tok-" + users[2].email));
        setAgyLive(f, agyLogin(users[4].email));
        const QString path = f.defaults->path();
        const QString besidePath = QFileInfo(path).absoluteDir().filePath(SettingsIdentity::fileName);
        QVERIFY(QFile::remove(besidePath));
        QVERIFY(QFile::link(f.home.filePath("Sync/") + SettingsIdentity::fileName, besidePath));

        AppState& blind = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(SettingsIdentity::of(f.stateDefaults()).isEmpty());
        for (const int to : {1, 3, 5}) {
            f.run(blind.switchAccount(users[to]));
            QVERIFY(f.waitForFlows());
        }
        QVERIFY(QFileInfo(besidePath).isSymLink() && !QFileInfo::exists(f.home.filePath("Sync")));
        for (const Account& account : users) {
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
            const CopyOwner::Mark mark = CopyOwner::read(markOf(f, account));
            QVERIFY2(!mark.othersUnknown && mark.owners == QList<CopyOwner::Owner>{owner},
                     qPrintable(account.email + ": " + markOf(f, account)));
        }
    }

    // Settings that come back while the app runs (a volume mounted, a folder synced): the
    // app's next save writes nothing over them, says so naming the file, and the next start
    // reads the user's accounts and preferences whole.
    void settingsThatAppearDuringARunAreNotOverwritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file through a link") << "file link";
        QTest::newRow("folder through a link") << "folder link";
        QTest::newRow("folder mounted over the one the start made") << "folder appears";
    }
    void settingsThatAppearDuringARunAreNotOverwritten()
    {
        QFETCH(QString, how);
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty());
        const QList<Account> users{AppStateFixture::codexAccount("x1@example.com", true),
                                   AppStateFixture::codexAccount("x2@example.com"),
                                   AppStateFixture::antigravityAccount("a1@example.com", true)};
        f.seedAccounts(users);
        f.defaults->setValue(pref::refreshInterval.key, 120);
        const QString path = f.defaults->path();
        const QString folder = QFileInfo(path).absolutePath();
        const QString away = f.home.filePath("away");
        const QString volume = f.home.filePath("volume");
        QVERIFY(QDir().mkpath(away));

        QString userFile;
        if (how == "file link") {
            QVERIFY(QFile::rename(path, away + "/defaults.json"));
            QVERIFY(QFile::link(volume + "/defaults.json", path));
            userFile = volume + "/defaults.json";
        } else {
            QVERIFY(QDir().rename(folder, away + "/Kestrovane"));
            if (how == "folder link")
                QVERIFY(QFile::link(volume + "/Kestrovane", folder));
            userFile = (how == "folder link" ? volume + "/Kestrovane" : folder) + "/defaults.json";
        }
        AppState& blind = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());

        // The settings are back.
        if (how == "file link") {
            QVERIFY(QDir().mkpath(volume));
            QVERIFY(QFile::rename(away + "/defaults.json", userFile));
        } else if (how == "folder link") {
            QVERIFY(QDir().mkpath(volume));
            QVERIFY(QDir().rename(away + "/Kestrovane", volume + "/Kestrovane"));
        } else {
            QVERIFY(QFileInfo::exists(path)); // the start made its own
            QVERIFY(QDir().rename(folder, f.home.filePath("covered")));
            QVERIFY(QDir().rename(away + "/Kestrovane", folder));
        }
        const QByteArray usersBytes = fileBytes(userFile);
        const QByteArray usersBeside =
            fileBytes(QFileInfo(userFile).absoluteDir().filePath(SettingsIdentity::fileName));
        QVERIFY(!usersBytes.isEmpty());

        // A setting changed in the app is its first save after.
        f.stateDefaults().setValue(pref::showFullEmail.key, true);
        QVERIFY(f.stateDefaults().boolean(pref::showFullEmail.key, false)); // kept in memory
        QCOMPARE(fileBytes(userFile), usersBytes);
        QCOMPARE(fileBytes(QFileInfo(userFile).absoluteDir().filePath(SettingsIdentity::fileName)),
                 usersBeside);
        // Through a link to nothing the start already said so, naming the link.
        const QString banner = blind.errorMessage().value_or(QString());
        QVERIFY2(banner.contains(how == "folder link" ? folder : path) &&
                     banner.contains("start the app again"),
                 qPrintable(banner));
        if (how == "folder appears")
            QVERIFY(f.home.logText().contains("nothing is saved over it in this run"));

        // Nor over it after a refresh cycle, nor another change.
        QVERIFY(f.run(blind.refreshData()));
        QVERIFY(f.waitForFlows());
        f.stateDefaults().setValue(pref::refreshInterval.key, 600);
        QCOMPARE(fileBytes(userFile), usersBytes);

        f.destroyState();
        AppState& back = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QCOMPARE(back.accounts().size(), users.size());
        QCOMPARE(pref::get(f.stateDefaults(), pref::refreshInterval), 120.0);
        QVERIFY(!pref::get(f.stateDefaults(), pref::showFullEmail));
    }
};

} // namespace vondrel

QTEST_MAIN(vondrel::TestSettingsFileKept)
#include "TestSettingsFileKept.moc"
