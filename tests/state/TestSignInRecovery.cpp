// A sign-in notes the id of its new account before it stores the login (SignInJournal); a crash
// before the account list is saved leaves the note. The next start removes what is stored
// under a noted id that no saved account holds, and nothing else.

#include "AppStateFixture.h"
#include "ToolLogins.h"

#include "claude/KeychainService.h"
#include "platform/SignInJournal.h"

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
    // note goes. Stored by nobody's note: none of the app's sign-ins to settle, kept.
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
        const Account saved = accountOf(tool, "saved@example.com");
        const Account orphan = accountOf(tool, "orphan@example.com");
        const Account unnoted = accountOf(tool, "unnoted@example.com");
        f.seedAccounts({saved});
        for (const Account& account : {saved, orphan, unnoted})
            QVERIFY(storeLogin(f, tool, account));
        QVERIFY(SignInJournal::note(tool, orphan.id));
        QVERIFY(SignInJournal::note(tool, saved.id));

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
        QVERIFY(!log.contains(json::uuidText(saved.id).toUtf8() + ", which no account holds"));
    }

    // Whether an account holds the id cannot be told from a list that was not read: the login
    // and its note stay for a start that can tell.
    void anUnreadableListKeepsEverything()
    {
        AppStateFixture f;
        const Account orphan = AppStateFixture::codexAccount("orphan@example.com");
        QVERIFY(storeLogin(f, "codex", orphan));
        QVERIFY(SignInJournal::note("codex", orphan.id));
        f.defaults->setValue(AppState::accountsKey, QStringLiteral("not a list"));

        f.makeState();
        QVERIFY(f.waitForFlows());

        QVERIFY(hasLogin(f, "codex", orphan.id));
        QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>{orphan.id});
        QVERIFY(f.home.logText().contains("[recover] Kept what a Codex sign-in that did not end stored for " +
                                          json::uuidText(orphan.id).toUtf8()));
    }

    // A store that refuses the removal keeps the note: the next start tries again.
    void aRefusedRemovalIsTriedAgain()
    {
        AppStateFixture f;
        const Account orphan = AppStateFixture::claudeAccount("orphan@example.com");
        QVERIFY(storeLogin(f, "claude", orphan));
        QVERIFY(SignInJournal::note(KeychainService::journalProvider, orphan.id));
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
