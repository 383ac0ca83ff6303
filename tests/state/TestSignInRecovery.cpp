// A sign-in notes the id of its new account before it stores the login (SignInJournal); a crash
// before the account list is saved leaves the note. The next start removes what is stored
// under a noted id that no saved account holds, and nothing else.

#include "AppStateFixture.h"
#include "HostileFile.h"
#include "ToolLogins.h"

#include "claude/KeychainService.h"
#include "platform/BoundedFile.h"
#include "platform/SignInJournal.h"
#include "state/AccountListGaps.h"
#include "state/AccountStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {

Account accountOf(const QString& tool, const QString& email)
{
    if (tool == "claude")
        return AppStateFixture::claudeAccount(email);
    if (tool == "codex")
        return AppStateFixture::codexAccount(email);
    return AppStateFixture::antigravityAccount(email);
}

bool storeLogin(AppStateFixture& f, const QString& tool, const Account& account)
{
    if (tool == "claude")
        return f.storeBackup(account, "tok-" + account.email);
    if (tool == "codex")
        return storeCodex(f, account, codexLogin(account.email, "tok-" + account.email));
    return storeAgy(f, account, agyLogin(account.email));
}

bool hasLogin(AppStateFixture& f, const QString& tool, const QUuid& id)
{
    if (tool == "claude")
        return f.keychainService.lookupAccountBackup(json::uuidText(id)).backup.has_value();
    if (tool == "codex")
        return storedCodexToken(f, id).has_value();
    return storedAgy(f, id).has_value();
}

QString toolName(const QString& tool)
{
    return tool == "claude" ? "Claude Code" : tool == "codex" ? "Codex" : "Antigravity";
}

} // namespace

class TestSignInRecovery : public QObject {
    Q_OBJECT

private slots:
    // Noted and held by no saved account: removed. Noted and saved before the crash: kept, the
    // note goes. Stored by nobody's note and held by no account: no record lets it go, so it
    // stays, said once.
    void aNotedLoginNoAccountHoldsGoes_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("claude") << "claude";
        QTest::newRow("codex") << "codex";
        QTest::newRow("antigravity") << "antigravity";
    }
    void aNotedLoginNoAccountHoldsGoes()
    {
        QFETCH(QString, tool);
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account saved = accountOf(tool, "saved@example.com");
        const Account orphan = accountOf(tool, "orphan@example.com");
        const Account unnoted = accountOf(tool, "unnoted@example.com");
        f.seedAccounts({saved});
        for (const Account& account : {saved, orphan, unnoted})
            QVERIFY(storeLogin(f, tool, account));
        QVERIFY(SignInJournal::note(tool, orphan.id, nullptr, std::nullopt, f.copyOwner));
        QVERIFY(SignInJournal::note(tool, saved.id, nullptr, std::nullopt, f.copyOwner));

        f.makeState();
        QVERIFY(f.waitForFlows());

        QVERIFY(!hasLogin(f, tool, orphan.id));
        QVERIFY(hasLogin(f, tool, saved.id));
        QVERIFY(hasLogin(f, tool, unnoted.id));
        QCOMPARE(SignInJournal::pending(tool), QList<QUuid>());
        QVERIFY(!QFile::exists(SignInJournal::path(tool)));
        QCOMPARE(f.state->accounts(), QList<Account>{saved});
        const QByteArray log = f.home.logText();
        QVERIFY(
            log.contains(QStringLiteral("[WARN] [AppState] [recover] Removed what a %1 sign-in that did not "
                                        "end stored for %2, which no account holds")
                             .arg(toolName(tool), json::uuidText(orphan.id))
                             .toUtf8()));
        QCOMPARE(log.count("kept the stored login of " + json::uuidText(unnoted.id).toUtf8() +
                           ", which no account holds: no record of these settings lets it go"),
                 1);
        QVERIFY(!log.contains(json::uuidText(saved.id).toUtf8() + ", which no account holds"));
    }

    // Whether an account holds the id cannot be told from a list that was not read: the login
    // and its note stay for a start that can tell.
    void anUnreadableListKeepsEverything()
    {
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account orphan = AppStateFixture::codexAccount("orphan@example.com");
        QVERIFY(storeLogin(f, "codex", orphan));
        QVERIFY(SignInJournal::note("codex", orphan.id, nullptr, std::nullopt, f.copyOwner));
        f.defaults->setValue(AppState::accountsKey, QStringLiteral("not a list"));

        f.makeState();
        QVERIFY(f.waitForFlows());

        QVERIFY(hasLogin(f, "codex", orphan.id));
        QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>{orphan.id});
        QVERIFY(f.home.logText().contains("[recover] Kept what a Codex sign-in that did not end stored for " +
                                          json::uuidText(orphan.id).toUtf8()));
    }

    // Settings that do not decode are moved aside, and the account list the app starts with
    // lacks what they held. The file moved aside may hold the noted account: its login and note
    // stay at every start while that file is there, whether or not the settings were saved
    // anew since. Once the user has removed it, the usual rule is back.
    void aSettingsFileMovedAsideKeepsTheNotedLogins_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("savedSince");
        QTest::newRow("claude") << "claude" << false;
        QTest::newRow("codex, settings saved since") << "codex" << true;
        QTest::newRow("antigravity") << "antigravity" << false;
    }
    void aSettingsFileMovedAsideKeepsTheNotedLogins()
    {
        QFETCH(QString, tool);
        QFETCH(bool, savedSince);
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        // Saved, but the crash came before the note went; then the file was cut short.
        const Account noted = accountOf(tool, "noted@example.com");
        f.seedAccounts({noted});
        QVERIFY(storeLogin(f, tool, noted));
        QVERIFY(SignInJournal::note(tool, noted.id, nullptr, std::nullopt, f.copyOwner));
        const QString path = f.defaults->path();
        const QByteArray whole = f.home.readFile(QDir(f.home.path()).relativeFilePath(path));
        f.home.writeFile(QDir(f.home.path()).relativeFilePath(path), whole.left(whole.size() / 2));

        AppState& first = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(first.accounts().isEmpty());
        const QStringList aside =
            QFileInfo(path).absoluteDir().entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        const QString asidePath = QFileInfo(path).absoluteDir().filePath(aside.first());
        if (savedSince) {
            first.saveProfiles();
            QVERIFY(QFileInfo(path).isFile());
        }
        QVERIFY(hasLogin(f, tool, noted.id));

        for (int start = 2; start <= 3; ++start) {
            f.makeStateOver(path);
            QVERIFY(f.waitForFlows());
            QVERIFY2(hasLogin(f, tool, noted.id), qPrintable(QStringLiteral("start %1").arg(start)));
            QCOMPARE(SignInJournal::pending(tool), QList<QUuid>{noted.id});
        }
        QVERIFY(f.home.logText().contains(
            QStringLiteral("[recover] Kept what a %1 sign-in that did not end stored for %2: settings moved "
                           "aside to %3 may hold its account")
                .arg(toolName(tool), json::uuidText(noted.id), asidePath)
                .toUtf8()));

        QVERIFY(QFile::remove(asidePath));
        f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(!hasLogin(f, tool, noted.id));
        QCOMPARE(SignInJournal::pending(tool), QList<QUuid>());
    }

    // A note that cannot be read names no login to remove: the first start sets it aside,
    // beside it, with one line; the next start neither warns nor finds it. Nothing in its
    // place is opened for writing, nor read past what a regular file of its size holds.
    void anUnreadableNoteIsSetAsideOnce_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("kind"); // a hostile kind, or "text:" and the content
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link to a device") << "claude"
                                            << "endless"
                                            << "is not a regular file";
        QTest::newRow("a FIFO") << "codex"
                                << "fifo"
                                << "is not a regular file";
        QTest::newRow("a folder") << "antigravity"
                                  << "folder"
                                  << "is not a regular file";
        QTest::newRow("over the size limit") << "claude"
                                             << "huge"
                                             << "is larger than";
        QTest::newRow("garbage") << "codex"
                                 << "text:{\"provider\": \"codex\", \"ids\": [\"AA"
                                 << "is not a sign-in journal";
        QTest::newRow("another tool's")
            << "antigravity"
            << "text:{\"provider\":\"codex\",\"ids\":[\"AAAAAAAA-1111-1111-1111-111111111111\"]}"
            << "is not a sign-in journal";
    }
    void anUnreadableNoteIsSetAsideOnce()
    {
        QFETCH(QString, tool);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        AppStateFixture f;
        const QString note = SignInJournal::path(tool);
        if (kind.startsWith("text:")) {
            QVERIFY(QDir().mkpath(QFileInfo(note).absolutePath()));
            QFile file(note);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind.mid(5).toUtf8());
        } else {
            QVERIFY(makeHostile(note, kind, BoundedFile::Limit::config + 1));
        }
        const QDir folder = QFileInfo(note).absoluteDir();
        const QString asideName =
            QFileInfo(note).fileName() + ".unreadable-" + QString::number(f.clock.now().toSecsSinceEpoch());

        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(!QFileInfo(note).exists() && !QFileInfo(note).isSymLink());
        QCOMPARE(folder.entryList({QFileInfo(note).fileName() + "*"},
                                  QDir::AllEntries | QDir::System | QDir::Hidden),
                 QStringList{asideName});
        if (kind == "endless")
            QCOMPARE(QFileInfo(folder.filePath(asideName)).symLinkTarget(), QStringLiteral("/dev/zero"));
        else if (kind.startsWith("text:"))
            QCOMPARE(f.home.readFile(QDir(f.home.path()).relativeFilePath(folder.filePath(asideName))),
                     kind.mid(5).toUtf8());
        const QByteArray log = f.home.logText();
        QCOMPARE(log.count("sign-in journal could not be read"), 1);
        QVERIFY2(!log.contains("sign-in journal skipped"), log.constData());
        QVERIFY2(log.contains("[WARN] [SwitchJournal] sign-in journal could not be read (" + note.toUtf8()),
                 log.constData());
        QVERIFY2(log.contains(reason.toUtf8()), log.constData());
        QVERIFY2(log.contains("); set aside as " + folder.filePath(asideName).toUtf8()), log.constData());

        // The next start, a minute later.
        f.destroyState();
        f.clock.advance(std::chrono::minutes(1));
        const qsizetype logged = f.home.logText().size();
        f.makeState();
        QVERIFY(f.waitForFlows());
        const QByteArray later = f.home.logText().mid(logged);
        QVERIFY2(!later.contains("sign-in journal"), later.constData());
        QCOMPARE(folder.entryList({QFileInfo(note).fileName() + "*"},
                                  QDir::AllEntries | QDir::System | QDir::Hidden),
                 QStringList{asideName});
    }

    // Copies from a list that was lost (a settings file moved aside, accounts kept aside
    // unread, or a sign-in's note whose login could not be removed yet) stay while any of
    // these may still name their accounts, and after: no record lets a copy go that no list
    // names. A noted one goes once the list is whole, with one line.
    void copiesOfALostListStayItsNotesSettleOnceItIsWhole_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("gap"); // "moved aside", "kept aside", "note waiting"
        for (const char* tool : {"claude", "codex", "antigravity"}) {
            QTest::addRow("%s, settings moved aside", tool) << QString::fromLatin1(tool) << "moved aside";
            QTest::addRow("%s, accounts kept aside", tool) << QString::fromLatin1(tool) << "kept aside";
            QTest::addRow("%s, a note waiting", tool) << QString::fromLatin1(tool) << "note waiting";
        }
    }
    void copiesOfALostListStayItsNotesSettleOnceItIsWhole()
    {
        QFETCH(QString, tool);
        QFETCH(QString, gap);
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account held = accountOf(tool, "held@example.com");
        const Account lost = accountOf(tool, "lost@example.com");
        const Account noted = accountOf(tool, "noted@example.com");
        f.seedAccounts({held});
        for (const Account& account : {held, lost})
            QVERIFY(storeLogin(f, tool, account));
        const QString aside = f.defaults->path() + ".corrupt-20250101000000";
        const QString keptKey = AccountStore::unreadableKey(AppState::accountsKey);
        if (gap == "moved aside") {
            QVERIFY(QFile::copy(f.defaults->path(), aside));
        } else if (gap == "kept aside") {
            f.defaults->setValue(keptKey, QJsonArray{QStringLiteral("not an account")});
        } else {
            QVERIFY(storeLogin(f, tool, noted));
            QVERIFY(SignInJournal::note(tool, noted.id, nullptr, std::nullopt, f.copyOwner));
            f.keychain.setWritesFail(true); // its removal fails at this start
        }
        const QByteArray removed = "removed the stored login of " + json::uuidText(lost.id).toUtf8();
        const QByteArray noteSettled = "Removed what a " + toolName(tool).toUtf8() +
                                       " sign-in that did not end stored for " +
                                       json::uuidText(noted.id).toUtf8();

        f.makeState();
        QVERIFY(f.waitForFlows());
        f.keychain.setWritesFail(false);
        QVERIFY(hasLogin(f, tool, lost.id));
        QVERIFY(hasLogin(f, tool, held.id));
        QVERIFY(f.home.logText().contains("[recover] Stored copies no account holds stay: "));
        QVERIFY(!f.home.logText().contains(removed));

        // The list made whole: the user removed the file, a save dropped the kept value, or
        // the keyring takes writes again.
        if (gap == "moved aside")
            QVERIFY(QFile::remove(aside));
        else if (gap == "kept aside")
            f.defaults->remove(keptKey);
        f.destroyState();
        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(hasLogin(f, tool, lost.id));
        QVERIFY(!hasLogin(f, tool, noted.id));
        QVERIFY(hasLogin(f, tool, held.id));
        QCOMPARE(f.home.logText().count(noteSettled), gap == "note waiting" ? 1 : 0);

        f.destroyState();
        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(hasLogin(f, tool, held.id));
        QVERIFY(hasLogin(f, tool, lost.id));
        QVERIFY(!f.home.logText().contains(removed));
        QCOMPARE(f.home.logText().count(noteSettled), gap == "note waiting" ? 1 : 0);
        QCOMPARE(f.home.logText().count("which no account holds; trying again"), 0);
    }

    // A settings file moved aside can hold only what was noted before it was moved: a login
    // noted since is settled as usual while the file stays, and one noted before it stays.
    // Which files a note saw orders the two, not the clock: the note after the move-aside was
    // written in the same second as the file's name, and the one before it while the clock
    // was years ahead.
    void aNoteWrittenAfterTheMoveAsideIsSettled_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("claude") << "claude";
        QTest::newRow("codex") << "codex";
        QTest::newRow("antigravity") << "antigravity";
    }
    void aNoteWrittenAfterTheMoveAsideIsSettled()
    {
        QFETCH(QString, tool);
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account before = accountOf(tool, "before@example.com");
        const Account after = accountOf(tool, "after@example.com");
        QVERIFY(storeLogin(f, tool, before));
        QVERIFY(storeLogin(f, tool, after));
        f.defaults->setValue("unrelated", 1);
        // Noted as a sign-in notes: with what was moved aside by then.
        QVERIFY(SignInJournal::note(tool, before.id, nullptr,
                                    state::AccountListGaps::movedAsideNow(*f.defaults), f.copyOwner));
        const QDateTime movedAt = QDateTime::currentDateTimeUtc();
        const QString aside = f.defaults->path() + ".corrupt-" + movedAt.toString("yyyyMMddHHmmss");
        QVERIFY(QFile::copy(f.defaults->path(), aside));
        QVERIFY(SignInJournal::note(tool, after.id, nullptr,
                                    state::AccountListGaps::movedAsideNow(*f.defaults), f.copyOwner));
        const QString journal = QDir(f.home.path()).relativeFilePath(SignInJournal::path(tool));
        // As an older version wrote it: with when each id was noted, which no rule reads.
        QJsonObject note = QJsonDocument::fromJson(f.home.readFile(journal)).object();
        QJsonObject times;
        times.insert(json::uuidText(before.id), "2099-01-01T00:00:00.000Z");
        times.insert(json::uuidText(after.id), movedAt.toString("yyyy-MM-ddTHH:mm:ss") + ".999Z");
        note.insert("notedAt", times);
        f.home.writeFile(journal, QJsonDocument(note).toJson());

        f.makeState();
        QVERIFY(f.waitForFlows());

        QVERIFY(!hasLogin(f, tool, after.id));
        QVERIFY(hasLogin(f, tool, before.id));
        QCOMPARE(SignInJournal::pending(tool), QList<QUuid>{before.id});
        const QByteArray log = f.home.logText();
        QVERIFY(
            log.contains(QStringLiteral("[recover] Removed what a %1 sign-in that did not end stored for %2")
                             .arg(toolName(tool), json::uuidText(after.id))
                             .toUtf8()));
        QVERIFY(
            log.contains(QStringLiteral("[recover] Kept what a %1 sign-in that did not end stored for %2: "
                                        "settings moved aside to %3 may hold its account")
                             .arg(toolName(tool), json::uuidText(before.id), aside)
                             .toUtf8()));
    }

    // An account list that did not decode is kept aside in the settings by the first save over
    // it. It holds the accounts it names: their noted logins stay at every start, and a noted
    // login it does not name goes.
    void anAccountsValueKeptAsideKeepsWhatItNames()
    {
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account named = AppStateFixture::codexAccount("named@example.com");
        const Account unnamed = AppStateFixture::codexAccount("unnamed@example.com");
        QVERIFY(storeLogin(f, "codex", named));
        QVERIFY(storeLogin(f, "codex", unnamed));
        QVERIFY(SignInJournal::note("codex", named.id, nullptr, std::nullopt, f.copyOwner));
        QVERIFY(SignInJournal::note("codex", unnamed.id, nullptr, std::nullopt, f.copyOwner));
        // As a save left it: the list anew, the one that did not decode kept aside.
        QJsonObject entry = named.toJson();
        entry.insert("provider", 42); // one member of the wrong kind: the list does not decode
        f.defaults->setValue(AccountStore::unreadableKey(AppState::accountsKey), QJsonArray{entry});
        f.defaults->setValue(AppState::accountsKey, QJsonArray());

        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(hasLogin(f, "codex", named.id));
        QVERIFY(!hasLogin(f, "codex", unnamed.id));
        QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>{named.id});
        QVERIFY(f.home.logText().contains(
            "[recover] Kept what a Codex sign-in that did not end stored for " +
            json::uuidText(named.id).toUtf8() +
            ": accounts kept aside as com.kestrovane.accounts.unreadable may hold its account"));
    }

    // A store that refuses the removal keeps the note: the next start tries again.
    void aRefusedRemovalIsTriedAgain()
    {
        AppStateFixture f;
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account orphan = AppStateFixture::claudeAccount("orphan@example.com");
        QVERIFY(storeLogin(f, "claude", orphan));
        QVERIFY(SignInJournal::note(KeychainService::journalProvider, orphan.id, nullptr, std::nullopt,
                                    f.copyOwner));
        f.keychain.setWritesFail(true);

        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(hasLogin(f, "claude", orphan.id));
        QCOMPARE(SignInJournal::pending("claude"), QList<QUuid>{orphan.id});
        QVERIFY(f.home.logText().contains(
            "[ERROR] [AppState] [recover] Could not remove yet what a Claude Code sign-in that did not end "
            "stored for " +
            json::uuidText(orphan.id).toUtf8()));

        f.destroyState();
        f.keychain.setWritesFail(false);
        f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(!hasLogin(f, "claude", orphan.id));
        QCOMPARE(SignInJournal::pending("claude"), QList<QUuid>());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestSignInRecovery)
#include "TestSignInRecovery.moc"
