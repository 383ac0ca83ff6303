// A stored login is never removed for want of an account that holds it: a start that found no
// settings file, or one over another settings file, a list torn and moved aside, or a second
// instance adding meanwhile, leaves every copy no list names; once the settings are back,
// every account still switches. Only a record of these settings (a sign-in's note) lets one go.

#include "AppStateFixture.h"
#include "FailingSaves.h"
#include "ToolLogins.h"

#include "claude/KeychainService.h"
#include "platform/CodexCredentialStore.h"
#include "platform/SignInJournal.h"
#include "state/SettingsIdentity.h"
#include "state/SignInOutcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

class TestLoginsOfUnseenLists : public QObject {
    Q_OBJECT

    // Two accounts of each tool, the first of each live, every copy stored as these settings'.
    struct SixAccounts {
        const Account claude1 = AppStateFixture::claudeAccount("c1@example.com", true);
        const Account claude2 = AppStateFixture::claudeAccount("c2@example.com");
        const Account codex1 = AppStateFixture::codexAccount("x1@example.com", true);
        const Account codex2 = AppStateFixture::codexAccount("x2@example.com");
        const Account agy1 = AppStateFixture::antigravityAccount("a1@example.com", true);
        const Account agy2 = AppStateFixture::antigravityAccount("a2@example.com");

        QList<Account> all() const { return {claude1, claude2, codex1, codex2, agy1, agy2}; }

        bool seed(AppStateFixture& f) const
        {
            f.seedAccounts(all());
            if (f.ownSettings().isEmpty())
                return false;
            f.setLiveClaudeLogin(claude1.email, "tok-c1");
            setCodexLive(f, codexLogin(codex1.email, "tok-x1"));
            setAgyLive(f, agyLogin(agy1.email));
            return f.storeBackup(claude1, "tok-c1") && f.storeBackup(claude2, "tok-c2") &&
                   storeCodex(f, codex1, codexLogin(codex1.email, "tok-x1")) &&
                   storeCodex(f, codex2, codexLogin(codex2.email, "tok-x2")) &&
                   storeAgy(f, agy1, agyLogin(agy1.email)) && storeAgy(f, agy2, agyLogin(agy2.email));
        }

        // Every account holds its copy, and a switch to each (the second of each tool, then
        // back to the first) works.
        void checkEveryAccount(AppStateFixture& f, AppState& state) const
        {
            const qsizetype logged = f.home.logText().size();
            QCOMPARE(state.accounts().size(), 6);
            for (const Account& account : all())
                QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
            QVERIFY(f.run(state.switchClaude(claude2, false)));
            QVERIFY(f.run(state.switchClaude(claude1, false)));
            QVERIFY(f.run(state.switchCodex(codex2, false)));
            QCOMPARE(codexLiveToken(f), QString("tok-x2"));
            QVERIFY(f.run(state.switchCodex(codex1, false)));
            QCOMPARE(codexLiveToken(f), QString("tok-x1"));
            QVERIFY(f.run(state.switchAntigravity(agy2, false)));
            QCOMPARE(agyLive(f), agyLogin(agy2.email));
            QVERIFY(f.run(state.switchAntigravity(agy1, false)));
            QCOMPARE(agyLive(f), agyLogin(agy1.email));
            QVERIFY(!f.home.logText().mid(logged).contains("No stored credentials"));
        }
    };

private slots:
    // One start without the list (the file or its folder not there, either a link to nothing,
    // or another config folder with its own list over the same keyring) removes nothing of it,
    // not at its start and not in a refresh cycle that makes a first account from the live
    // logins; it says why. The next start with the settings back finds every copy.
    void aStartThatSeesNoListRemovesNothing_data()
    {
        QTest::addColumn<QString>("unseen");
        QTest::newRow("settings file missing") << "file missing";
        QTest::newRow("settings folder missing") << "folder missing";
        QTest::newRow("settings file a link to nothing") << "file dangling";
        QTest::newRow("settings folder a link to nothing") << "folder dangling";
        QTest::newRow("another config folder with its own list") << "other folder";
        QTest::newRow("a copy of the settings folder, its list emptied") << "copied folder";
    }
    void aStartThatSeesNoListRemovesNothing()
    {
        QFETCH(QString, unseen);
        AppStateFixture f;
        const SixAccounts six;
        QVERIFY(six.seed(f));
        const QString path = f.defaults->path();
        const QString folder = QFileInfo(path).absolutePath();
        const QString away = f.home.filePath("away");
        const QString volume = f.home.filePath("volume");
        QVERIFY(QDir().mkpath(away));
        QString startPath = path;
        if (unseen == "file missing") {
            QVERIFY(QFile::rename(path, away + "/defaults.json"));
        } else if (unseen == "folder missing") {
            QVERIFY(QDir().rename(folder, away + "/Kestrovane"));
        } else if (unseen == "file dangling") {
            QVERIFY(QFile::rename(path, away + "/defaults.json"));
            QVERIFY(QFile::link(volume + "/defaults.json", path));
        } else if (unseen == "folder dangling") {
            QVERIFY(QDir().rename(folder, away + "/Kestrovane"));
            QVERIFY(QFile::link(volume + "/Kestrovane", folder));
        } else if (unseen == "copied folder") {
            startPath = f.home.filePath(".config-copy/Kestrovane/defaults.json");
            const QString copy = QFileInfo(startPath).absolutePath();
            QVERIFY(QDir().mkpath(copy));
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QVERIFY(QFile::copy(folder + "/" + name, copy + "/" + name));
            UserDefaults(startPath).setValue(AppState::accountsKey, QJsonArray());
        } else {
            // Its own list, its own copy, stored as its settings'.
            startPath = f.home.filePath(".config-sandbox/Kestrovane/defaults.json");
            const QString other = f.ownSettings(startPath);
            QVERIFY(!other.isEmpty());
            const Account own = AppStateFixture::codexAccount("own@example.com", true);
            UserDefaults(startPath).setValue(AppState::accountsKey, QJsonArray{own.toJson()});
            CodexCredentialStore store(f.keychain, CodexCredentialStore::CodexService);
            store.setCopyOwner(other);
            QVERIFY(store.save(
                QString::fromUtf8(
                    QJsonDocument(codexLogin(own.email, "tok-own")).toJson(QJsonDocument::Compact)),
                json::uuidText(own.id)));
        }

        AppState& blind = f.makeStateOver(startPath);
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(blind.refreshData()));
        QVERIFY(f.waitForFlows());
        for (const Account& account : six.all())
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
        const QByteArray log = f.home.logText();
        QVERIFY2(!log.contains("which no account holds\n") && !log.contains("took a login over"),
                 log.constData());
        if (unseen == "copied folder")
            QVERIFY(log.contains("[init] The settings have a new identity: the one beside differs"));
        else if (unseen != "other folder")
            QVERIFY(log.contains(
                "[recover] Stored copies no account holds stay: no settings file was read at this "
                "start (" +
                startPath.toUtf8()));
        f.destroyState();

        // The settings back: a volume mounted over what the start made, a folder synced again.
        if (unseen == "file missing" || unseen == "file dangling") {
            QFile::remove(path);
            QVERIFY(QFile::rename(away + "/defaults.json", path));
        } else if (unseen == "folder missing" || unseen == "folder dangling") {
            QFile::remove(folder);
            QDir(folder).removeRecursively();
            QVERIFY(QDir().rename(away + "/Kestrovane", folder));
        }
        AppState& back = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        six.checkEveryAccount(f, back);
    }

    // The settings file gone for good, the identity beside it still there: that identity is
    // not the new file's, so the first start makes a new one, and the second start, over the
    // file the first saved with no account in it, finds every old copy another settings' and
    // removes none.
    void aFileGoneForGoodRemovesNothingAtTheSecondStart()
    {
        AppStateFixture f;
        const SixAccounts six;
        QVERIFY(six.seed(f));
        const QString path = f.defaults->path();
        QVERIFY(QFile::remove(path));

        f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        f.destroyState();
        QVERIFY(QFile::exists(path));
        f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        for (const Account& account : six.all())
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
        QVERIFY(!f.home.logText().contains("which no account holds\n"));
    }

    // The settings file did not decode and was moved aside: the copies the new list lacks stay
    // while the file moved aside is there and after it is gone, as no record let them go; the
    // start says so once. Another settings' copy stays throughout.
    void copiesOfATornListStayOnceItsFileIsGone()
    {
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty());
        const Account lost = AppStateFixture::codexAccount("lost@example.com");
        const Account foreign = AppStateFixture::codexAccount("foreign@example.com");
        f.seedAccounts({lost});
        QVERIFY(storeCodex(f, lost, codexLogin(lost.email, "tok-l")));
        CodexCredentialStore other(f.keychain, CodexCredentialStore::CodexService);
        other.setCopyOwner(QStringLiteral("another settings"));
        QVERIFY(
            other.save(QString::fromUtf8(
                           QJsonDocument(codexLogin(foreign.email, "tok-f")).toJson(QJsonDocument::Compact)),
                       json::uuidText(foreign.id)));
        const QString path = f.defaults->path();
        const QString relative = QDir(f.home.path()).relativeFilePath(path);
        const QByteArray whole = f.home.readFile(relative);
        f.home.writeFile(relative, whole.left(whole.size() / 2));

        f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        const QStringList aside = QFileInfo(path).absoluteDir().entryList({"defaults.json.corrupt-*"});
        QCOMPARE(aside.size(), 1);
        QVERIFY(storedCodexToken(f, lost.id));
        QVERIFY(storedCodexToken(f, foreign.id));

        f.destroyState();
        QVERIFY(QFile::remove(QFileInfo(path).absoluteDir().filePath(aside.first())));
        f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(storedCodexToken(f, lost.id));
        QVERIFY(storedCodexToken(f, foreign.id));
        QVERIFY(
            !f.home.logText().contains("removed the stored login of " + json::uuidText(lost.id).toUtf8()));
        QCOMPARE(f.home.logText().count("kept the stored login of " + json::uuidText(lost.id).toUtf8() +
                                        ", which no account holds: no record of these settings lets it go"),
                 1);
    }

    // Another settings file's sign-in (over the same data folder) noted its new account and
    // stored its login: this settings' start leaves the login and the note, as that list may
    // hold the account; a note written before notes named their settings is left alike.
    void anotherSettingsSignInNoteRemovesNothing_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("notedFor");
        QTest::newRow("claude") << AIProviderType::claudeCode << "another settings";
        QTest::newRow("codex") << AIProviderType::codex << "another settings";
        QTest::newRow("antigravity") << AIProviderType::antigravity << "another settings";
        QTest::newRow("codex, an older note") << AIProviderType::codex << "";
    }
    void anotherSettingsSignInNoteRemovesNothing()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, notedFor);
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty());
        const Account added =
            provider == AIProviderType::claudeCode ? AppStateFixture::claudeAccount("n@example.com")
            : provider == AIProviderType::codex    ? AppStateFixture::codexAccount("n@example.com")
                                                   : AppStateFixture::antigravityAccount("n@example.com");
        const QString id = json::uuidText(added.id);
        const QString journal = state::signInJournalName(provider);
        QVERIFY(SignInJournal::note(journal, added.id, nullptr, std::nullopt, notedFor));
        KeychainService claudeStore(f.keychain, f.claudeCredential, &f.clock);
        CodexCredentialStore codexStore(f.keychain, CodexCredentialStore::CodexService);
        CodexCredentialStore agyStore(f.keychain, AntigravityService::BackupService,
                                      AntigravityService::BackupAccount);
        claudeStore.setCopyOwner(notedFor);
        codexStore.setCopyOwner(notedFor);
        agyStore.setCopyOwner(notedFor);
        if (provider == AIProviderType::claudeCode)
            QVERIFY(claudeStore.saveAccountBackup(AppStateFixture::credential("tok-n"),
                                                  QJsonObject{{"emailAddress", added.email}}, id));
        else if (provider == AIProviderType::codex)
            QVERIFY(codexStore.save(
                QString::fromUtf8(
                    QJsonDocument(codexLogin(added.email, "tok-n")).toJson(QJsonDocument::Compact)),
                id));
        else
            QVERIFY(agyStore.save(agyLogin(added.email), id));

        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(holdsStoredLogin(f, added));
        QCOMPARE(SignInJournal::pending(journal), QList<QUuid>{added.id});
        QVERIFY(f.home.logText().contains(
            QStringLiteral("[recover] Kept what a %1 sign-in that did not end stored "
                           "for %2: it was not noted for these settings")
                .arg(rawValue(provider), id)
                .toUtf8()));
    }

    // The start's look and the settle of a sign-in's note each ask the one rule, which reads
    // the settings file as it is on disk at that moment: a noted copy nobody in the list read
    // at start holds goes, unless that file cannot be read by then (its volume went away), as
    // it may list the account. One no note names stays either way.
    void settlesAskTheFileOnDisk_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("noted"); // a sign-in's note names it, else a copy nobody holds
        QTest::addColumn<bool>("goneMeanwhile");
        for (const AIProviderType provider :
             {AIProviderType::claudeCode, AIProviderType::codex, AIProviderType::antigravity}) {
            for (const bool noted : {false, true}) {
                const char* what = noted ? "sign-in note" : "copy nobody holds";
                QTest::addRow("%s, %s", qPrintable(rawValue(provider)), what) << provider << noted << false;
                QTest::addRow("%s, %s, file gone meanwhile", qPrintable(rawValue(provider)), what)
                    << provider << noted << true;
            }
        }
    }
    void settlesAskTheFileOnDisk()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, noted);
        QFETCH(bool, goneMeanwhile);
        AppStateFixture f;
        const QString settings = f.ownSettings();
        QVERIFY(!settings.isEmpty());
        f.seedAccounts({AppStateFixture::codexAccount("kept@example.com")});
        const Account added =
            provider == AIProviderType::claudeCode ? AppStateFixture::claudeAccount("n@example.com")
            : provider == AIProviderType::codex    ? AppStateFixture::codexAccount("n@example.com")
                                                   : AppStateFixture::antigravityAccount("n@example.com");
        if (noted)
            QVERIFY(SignInJournal::note(state::signInJournalName(provider), added.id, nullptr, std::nullopt,
                                        settings));
        if (provider == AIProviderType::claudeCode)
            QVERIFY(f.storeBackup(added, "tok-n"));
        else if (provider == AIProviderType::codex)
            QVERIFY(storeCodex(f, added, codexLogin(added.email, "tok-n")));
        else
            QVERIFY(storeAgy(f, added, agyLogin(added.email)));

        // Made here, not waited for: the settles run on later turns, after the keyring answered.
        f.state = std::make_unique<AppState>(f.services(), *f.defaults);
        std::optional<FailingSaves> gone;
        if (goneMeanwhile)
            QVERIFY(gone.emplace(f.defaults->path()).ok());
        QVERIFY(f.waitForFlows());
        QCOMPARE(holdsStoredLogin(f, added), goneMeanwhile || !noted);
        if (goneMeanwhile)
            QVERIFY(f.home.logText().contains("could not be read again"));
    }

    // A second instance over another settings file adds an account while the first starts:
    // the first's start, whose list does not hold it, leaves its copy, and the second's start
    // finds it; the first's own accounts keep theirs and switch.
    void aSecondInstancesAddStays()
    {
        AppStateFixture f;
        const SixAccounts six;
        QVERIFY(six.seed(f));
        const QString secondPath = f.home.filePath(".config-second/Kestrovane/defaults.json");
        const QString second = f.ownSettings(secondPath);
        QVERIFY(!second.isEmpty());
        const Account claude = AppStateFixture::claudeAccount("s-claude@example.com");
        const Account codex = AppStateFixture::codexAccount("s-codex@example.com");
        const Account agy = AppStateFixture::antigravityAccount("s-agy@example.com");

        // The first loads its list; before its start settles the stores, the second stores
        // its new accounts' logins as its settings' and saves its list.
        f.state = std::make_unique<AppState>(f.services(), *f.defaults);
        KeychainService claudeStore(f.keychain, f.claudeCredential, &f.clock);
        claudeStore.setCopyOwner(second);
        QVERIFY(claudeStore.saveAccountBackup(AppStateFixture::credential("tok-s"),
                                              QJsonObject{{"emailAddress", claude.email}},
                                              json::uuidText(claude.id)));
        CodexCredentialStore codexStore(f.keychain, CodexCredentialStore::CodexService);
        codexStore.setCopyOwner(second);
        const QString codexText =
            QString::fromUtf8(QJsonDocument(codexLogin(codex.email, "tok-s")).toJson(QJsonDocument::Compact));
        QVERIFY(codexStore.save(codexText, json::uuidText(codex.id)));
        CodexCredentialStore agyStore(f.keychain, AntigravityService::BackupService,
                                      AntigravityService::BackupAccount);
        agyStore.setCopyOwner(second);
        QVERIFY(agyStore.save(agyLogin(agy.email), json::uuidText(agy.id)));
        {
            UserDefaults secondDefaults(secondPath);
            secondDefaults.setValue(AppState::accountsKey,
                                    QJsonArray{claude.toJson(), codex.toJson(), agy.toJson()});
        }
        QVERIFY(f.waitForFlows());

        QCOMPARE(claudeStore.lookupAccountBackup(json::uuidText(claude.id)).backup->token,
                 AppStateFixture::credential("tok-s"));
        QCOMPARE(codexStore.lookup(json::uuidText(codex.id)).text, codexText);
        QCOMPARE(agyStore.lookup(json::uuidText(agy.id)).text, agyLogin(agy.email));
        QVERIFY(
            f.home.logText().contains("kept the stored login of " + json::uuidText(codex.id).toUtf8() +
                                      ", which no account holds: no record of these settings lets it go"));
        six.checkEveryAccount(f, *f.state);

        // The second's start: its accounts hold their copies; the first's stay as well.
        AppState& secondState = f.makeStateOver(secondPath);
        QVERIFY(f.waitForFlows());
        QCOMPARE(secondState.accounts().size(), 3);
        for (const Account& account : {claude, codex, agy})
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
        for (const Account& account : six.all())
            QVERIFY2(holdsStoredLogin(f, account), qPrintable(account.email));
    }
};

} // namespace vondrel

QTEST_MAIN(vondrel::TestLoginsOfUnseenLists)
#include "TestLoginsOfUnseenLists.moc"
