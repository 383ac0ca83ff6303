/*
 * Qt Test cases that drive AppState through an AppStateFixture when a tool holds a login other
 * than the one the account list marks live. Each case seeds accounts and their stored copies and
 * sets the tool's live login. It then builds the state with makeState and runs a switch, profile
 * activation, removal, add or import. After waiting for background flows it checks the live login
 * files, stored copies, live ids, the banner text and unstoredLiveLogin. ToolUnderTest lets one
 * data-driven case repeat the same steps over the three tools' helpers.
 */
#include "AppStateFixture.h"
#include "ToolLogins.h"

#include "antigravity/AntigravityErrorText.h"
#include "codex/CodexErrorText.h"
#include "codex/CodexServiceError.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {

// Builds the exact banner a refused Claude switch shows. The caller passes the email already
// masked or in full, as the case expects, e.g. "str*@*.com" unless showFullEmail is set.
QString claudeUnstoredText(const QString& shownEmail)
{
    return QStringLiteral("Claude Code is logged in as %1, which is not stored. Add it first (Add current "
                          "login) so switching does not discard it.")
        .arg(shownEmail);
}

bool hasClaudeBackup(AppStateFixture& f, const QUuid& id)
{
    // Only the found status counts as a backup; every other lookup status reads as none.
    return f.keychainService.lookupAccountBackup(json::uuidText(id)).status ==
           KeychainService::BackupLookupStatus::found;
}

std::optional<QString> claudeBackupToken(AppStateFixture& f, const QUuid& id)
{
    // Returns the token of the account's keychain backup, or nullopt when it is not found. A
    // comparison against an expected credential therefore fails both on a wrong token and on a
    // missing backup.
    const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(id));
    if (lookup.status != KeychainService::BackupLookupStatus::found)
        return std::nullopt;
    // The backup is only dereferenced after the found status has been checked.
    return lookup.backup->token;
}

// Who ~/.claude.json says is logged in.
QString claudeLiveEmail(const AppStateFixture& f)
{
    // A missing file or key falls through the QJson defaults to an empty QString rather than
    // failing, so callers simply compare against the expected address.
    return QJsonDocument::fromJson(f.home.readFile(".claude.json"))
        .object()
        .value("oauthAccount")
        .toObject()
        .value("emailAddress")
        .toString();
}

std::optional<Account> claudeByEmail(const AppState& state, const QString& email)
{
    // This is a linear search that returns the first Claude account with that email, so a
    // duplicate email would hide every later match.
    for (const Account& account : state.accounts(AIProviderType::claudeCode)) {
        if (account.email == email)
            return account;
    }
    return std::nullopt;
}

std::optional<Account> codexByEmail(const AppState& state, const QString& email)
{
    // This is the same first-match search as claudeByEmail, over the Codex list.
    for (const Account& account : state.accounts(AIProviderType::codex)) {
        if (account.email == email)
            return account;
    }
    return std::nullopt;
}

// One account of a tool, a login of its own ("tok-<first letter>"), the tool's live login and
// whose it is: the same steps over each tool's fakes.
struct ToolUnderTest {
    QString tool; // "claude", "codex" or "antigravity"

    AIProviderType provider() const
    {
        // Any string other than "claude" or "codex" falls through to Antigravity, so a mistyped
        // data row would quietly test Antigravity.
        return tool == "claude"  ? AIProviderType::claudeCode
               : tool == "codex" ? AIProviderType::codex
                                 : AIProviderType::antigravity;
    }
    Account account(const QString& email, bool live = false) const
    {
        return tool == "claude"  ? AppStateFixture::claudeAccount(email, live)
               : tool == "codex" ? AppStateFixture::codexAccount(email, live)
                                 : AppStateFixture::antigravityAccount(email, live);
    }
    static QString token(const QString& email) { return "tok-" + email.left(1); }
    // Files the account's own login as its stored copy through that tool's helper and returns
    // whether storing worked. Cases assert this before building the state.
    bool store(AppStateFixture& f, const Account& account) const
    {
        if (tool == "claude")
            return f.storeBackup(account, token(account.email));
        if (tool == "codex")
            return storeCodex(f, account, codexLogin(account.email, token(account.email)));
        return storeAgy(f, account, agyLogin(account.email, token(account.email)));
    }
    // Puts a login for the given email, with its derived token, into the tool's live location, as
    // if someone had signed in outside the app.
    void setLive(AppStateFixture& f, const QString& email) const
    {
        if (tool == "claude")
            f.setLiveClaudeLogin(email, token(email));
        else if (tool == "codex")
            setCodexLive(f, codexLogin(email, token(email)));
        else
            setAgyLive(f, agyLogin(email, token(email)));
    }
    // The first letter of the account whose login the tool holds, checked whole.
    QString liveLetter(AppStateFixture& f) const
    {
        if (tool == "claude") {
            // Claude keeps the email and the credential in two files. The email's letter only
            // counts if the credential file holds exactly that letter's token; otherwise "mixed"
            // flags a half-written switch.
            const QString letter = claudeLiveEmail(f).left(1);
            return f.home.readFile(".claude/.credentials.json") ==
                           AppStateFixture::credential("tok-" + letter).toUtf8()
                       ? letter
                       : QString("mixed");
        }
        if (tool == "codex")
            return codexLiveToken(f).value_or(QString()).mid(4);
        // For Antigravity, the email is read from the live login, and the whole live login must
        // equal one rebuilt for that email; any difference yields "mixed".
        const QString email =
            QJsonDocument::fromJson(agyLive(f).toUtf8()).object()["id_token_email"].toString();
        return agyLive(f) == agyLogin(email, token(email)) ? email.left(1) : QString("mixed");
    }
    // The stored copy still holds the account's own login.
    bool keepsItsLogin(AppStateFixture& f, const Account& account) const
    {
        // Claude backups hold the credential built from the token, not the bare token, so the
        // comparison wraps the token the same way.
        if (tool == "claude")
            return claudeBackupToken(f, account.id) == AppStateFixture::credential(token(account.email));
        if (tool == "codex")
            return storedCodexToken(f, account.id) == token(account.email);
        return storedAgy(f, account.id) == agyLogin(account.email, token(account.email));
    }
    // What the banner says when the tool holds a login nobody stored.
    QString unstoredText() const
    {
        // For Claude only a fragment is matched, because the full text embeds a masked email. The
        // other tools' shared constants are matched whole as substrings.
        return tool == "claude"  ? QString("which is not stored")
               : tool == "codex" ? QString(kCodexUnmanagedLoginText)
                                 : QString(kAntigravityUnmanagedLoginText);
    }
};
} // namespace

class TestOutsideLogins : public QObject {
    Q_OBJECT

private slots:
    // ---- A live mark older than the tool's login ----

    // The list marks a live while the tool holds another login (signed in in a terminal, or
    // left by a switch cut short before the list was saved). A switch to a, or activating a
    // profile with a, puts a's login in the tool (the other login filed under its own account)
    // or says the tool holds a login nobody stored; it never calls a live with the tool left
    // on the other login.
    void aMarkedLiveTargetIsDoneOnlyWhenTheToolHoldsIt_data()
    {
        // There are twelve rows: three tools, times switch or profile, times b's stored login or
        // c's unstored one.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("byProfile");
        QTest::addColumn<bool>("otherStored"); // b's login (stored) or c's (stored nowhere)
        for (const char* tool : {"claude", "codex", "antigravity"}) {
            for (const bool byProfile : {false, true}) {
                for (const bool otherStored : {true, false})
                    QTest::addRow("%s %s, %s live", tool, byProfile ? "profile" : "switch",
                                  otherStored ? "b's login" : "an unstored login")
                        << QString(tool) << byProfile << otherStored;
            }
        }
    }
    void aMarkedLiveTargetIsDoneOnlyWhenTheToolHoldsIt()
    {
        QFETCH(QString, tool);
        QFETCH(bool, byProfile);
        QFETCH(bool, otherStored);
        const ToolUnderTest t{tool};
        AppStateFixture f;
        // a is marked live in the list, yet the tool is set to someone else's login below.
        const Account a = t.account("a@example.com", true);
        const Account b = t.account("b@example.com");
        Profile work;
        work.id = QUuid::createUuid();
        work.name = "Work";
        // The profile holds only a, so activating it has to make a live for this tool.
        work.accountIds = {a.id};
        f.seedAccounts({a, b});
        f.seedProfiles({work});
        // Both stored copies exist before the live login changes, so keepsItsLogin can later prove
        // that neither was overwritten.
        QVERIFY(t.store(f, a) && t.store(f, b));
        t.setLive(f, otherStored ? b.email : "c@example.com");
        AppState& state = f.makeState();

        bool done = false;
        if (byProfile) {
            // The activation's result is not used; success is read as the absence of an error
            // message afterwards.
            f.run(state.activateProfile(work));
            done = !state.errorMessage();
        } else {
            // The switch reports success directly. The second argument is false for every tool
            // alike.
            done = f.run(tool == "claude"  ? state.switchClaude(a, false)
                         : tool == "codex" ? state.switchCodex(a, false)
                                           : state.switchAntigravity(a, false));
        }
        // Background flows must finish before files and the banner are read, or the checks would
        // see a half-done switch.
        QVERIFY(f.waitForFlows());
        const QString banner = state.errorMessage().value_or(QString());
        // The switch must not be skipped just because the list already marks a as live.
        QVERIFY(!f.home.logText().contains("No switch needed"));
        QVERIFY(t.keepsItsLogin(f, a));
        QVERIFY(t.keepsItsLogin(f, b));
        // b's login has a stored home, so it may be swapped out: a's whole login becomes live and
        // a is the only live id.
        if (otherStored) {
            QVERIFY2(done, qPrintable(banner));
            QCOMPARE(t.liveLetter(f), QString("a"));
            QCOMPARE(liveIds(state, t.provider()), QList<QUuid>{a.id});
        } else {
            // c's login has nowhere to be filed, so the action fails. No account is live and the
            // state names c as the unstored login.
            QVERIFY(!done);
            QCOMPARE(t.liveLetter(f), QString("c")); // never written over
            QVERIFY2(banner.contains(t.unstoredText()), qPrintable(banner));
            QVERIFY(liveIds(state, t.provider()).isEmpty());
            QCOMPARE(state.unstoredLiveLogin(t.provider()), std::optional<QString>("c@example.com"));
        }
    }

    // ---- Removing the live Codex or Antigravity account ----

    void removingTheLiveAccountMovesTheLoginToTheSuccessor_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        // Only Codex and Antigravity rows appear here; the Claude removal path is covered by the
        // later cases.
        QTest::newRow("Codex") << AIProviderType::codex;
        QTest::newRow("Antigravity") << AIProviderType::antigravity;
    }

    void removingTheLiveAccountMovesTheLoginToTheSuccessor()
    {
        QFETCH(AIProviderType, provider);
        AppStateFixture f;
        // Codex and Antigravity logins have different shapes, so the setup branches on the
        // provider.
        const bool codex = provider == AIProviderType::codex;
        const Account live = codex ? AppStateFixture::codexAccount("live@example.com", true)
                                   : AppStateFixture::antigravityAccount("live@example.com", true);
        const Account next = codex ? AppStateFixture::codexAccount("next@example.com")
                                   : AppStateFixture::antigravityAccount("next@example.com");
        f.seedAccounts({live, next});
        if (codex) {
            // The live login equals live's stored copy, so on removal there is no outside login to
            // protect.
            setCodexLive(f, codexLogin(live.email, "tok-live"));
            QVERIFY(storeCodex(f, live, codexLogin(live.email, "tok-live")));
            QVERIFY(storeCodex(f, next, codexLogin(next.email, "tok-next")));
        } else {
            setAgyLive(f, agyLogin(live.email, "r-live"));
            QVERIFY(storeAgy(f, live, agyLogin(live.email, "r-live")));
            QVERIFY(storeAgy(f, next, agyLogin(next.email, "r-next")));
        }
        AppState& state = f.makeState();

        // removeAccount is not awaited; waitForFlows lets the switch to the successor finish
        // before the checks.
        state.removeAccount(live);
        QVERIFY(f.waitForFlows());

        // The tool holds the successor's login, the successor is live, the removed copy is gone.
        if (codex) {
            QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-next"));
            // The removed account's stored copy is deleted, not just its list entry.
            QCOMPARE(storedCodexToken(f, live.id), std::nullopt);
            QCOMPARE(state.activeCodexAccount()->id, next.id);
        } else {
            QCOMPARE(agyLive(f), agyLogin(next.email, "r-next"));
            QCOMPARE(storedAgy(f, live.id), std::nullopt);
            QCOMPARE(state.activeAntigravityAccount()->id, next.id);
        }
        QCOMPARE(liveIds(state, provider), QList<QUuid>{next.id});
        QCOMPARE(state.unstoredLiveLogin(provider), std::nullopt);
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    // ---- A Claude switch never discards a login made outside Vondrel ----

    void claudeSwitchRefusesAnUnstoredLogin_data()
    {
        // cycleFirst decides whether a refresh runs before the switch. fullEmail turns on showing
        // whole addresses in the banner.
        QTest::addColumn<bool>("cycleFirst");
        QTest::addColumn<bool>("fullEmail");
        QTest::newRow("before a cycle noticed the change") << false << false;
        QTest::newRow("after a cycle noticed the change") << true << false;
        QTest::newRow("full addresses shown") << true << true;
    }

    void claudeSwitchRefusesAnUnstoredLogin()
    {
        QFETCH(bool, cycleFirst);
        QFETCH(bool, fullEmail);
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("alice@example.com", true);
        const Account b = AppStateFixture::claudeAccount("bob@example.com");
        f.seedAccounts({a, b});
        f.storeBackup(a, "tok-A");
        f.storeBackup(b, "tok-B");
        // With showFullEmail set, the banner shows the address whole; otherwise it is masked, e.g.
        // "str*@*.com".
        if (fullEmail)
            f.defaults->setValue(pref::showFullEmail.key, true);
        f.setLiveClaudeLogin("stranger@example.com", "tok-X");
        // The credential is captured before the state exists, so the test can later prove byte for
        // byte that the refused switch wrote nothing.
        const QByteArray credentialBefore = f.home.readFile(".claude/.credentials.json");
        AppState& state = f.makeState();
        // A refresh first lets the state notice the outside login before the switch. Without it,
        // the switch itself has to detect the login.
        if (cycleFirst)
            QVERIFY(f.run(state.refreshData()));

        // The refusal shows up as run returning false.
        QVERIFY(!f.run(state.switchClaude(b, true)));

        // Nothing written: the outside login is still the tool's, and filed nowhere.
        QCOMPARE(f.home.readFile(".claude/.credentials.json"), credentialBefore);
        QCOMPARE(claudeLiveEmail(f), QString("stranger@example.com"));
        QCOMPARE(claudeBackupToken(f, a.id), std::optional(AppStateFixture::credential("tok-A")));
        QCOMPARE(claudeBackupToken(f, b.id), std::optional(AppStateFixture::credential("tok-B")));
        QCOMPARE(state.errorMessage(),
                 std::optional(claudeUnstoredText(fullEmail ? "stranger@example.com" : "str*@*.com")));
        // No Claude account counts as active while the tool holds a stranger's login.
        QCOMPARE(state.activeAccount(), std::nullopt);
        QVERIFY(liveIds(state, AIProviderType::claudeCode).isEmpty());
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode),
                 std::optional<QString>("stranger@example.com"));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        // The refusal comes before any backup step, so no "skipping backup" line appears in the
        // log.
        QVERIFY(!f.home.logText().contains("skipping backup"));
    }

    // The removal of the live account may overwrite the removed account's login, and only it.
    void removalSwitchStillRefusesAnUnstoredLogin()
    {
        // Only b has a stored backup here. a is live in the list but the tool holds the stranger's
        // tok-X.
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("alice@example.com", true);
        const Account b = AppStateFixture::claudeAccount("bob@example.com");
        f.seedAccounts({a, b});
        f.storeBackup(b, "tok-B");
        f.setLiveClaudeLogin("stranger@example.com", "tok-X");
        AppState& state = f.makeState();

        // Removing live a would normally move the tool to b. Instead the stranger's login has to
        // stay, and the refusal banner has to appear.
        state.removeAccount(a);
        QVERIFY(f.waitForFlows());
        QCOMPARE(claudeLiveEmail(f), QString("stranger@example.com"));
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-X"));
        QCOMPARE(state.errorMessage(), std::optional(claudeUnstoredText("str*@*.com")));
    }

    // ---- Adding the current login ----

    void addedLoginIsLiveAtOnce()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("alice@example.com", true);
        f.seedAccounts({a});
        f.storeBackup(a, "tok-A");
        f.setLiveClaudeLogin("stranger@example.com", "tok-X");
        AppState& state = f.makeState();
        // The refresh lets the state record the stranger as the unstored live login before it is
        // added.
        QVERIFY(f.run(state.refreshData()));

        // addAccount's result is ignored; the outcome is read from the account list.
        f.run(state.addAccount());

        const std::optional<Account> added = claudeByEmail(state, "stranger@example.com");
        QVERIFY(added);
        // The added account is active straight away, with no separate switch.
        QVERIFY(added->isActive);
        QCOMPARE(state.activeAccount()->id, added->id);
        QCOMPARE(liveIds(state, AIProviderType::claudeCode), QList<QUuid>{added->id});
        // Its backup holds the stranger's tok-X credential taken from the tool.
        QCOMPARE(claudeBackupToken(f, added->id), std::optional(AppStateFixture::credential("tok-X")));
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::nullopt);
        // The accounts saved under accountsKey decode to the same list the state holds, which
        // shows the add was persisted.
        QCOMPARE(decodeAccounts(f.defaults->value(AppState::accountsKey)), state.accounts());
    }

    // A copy of the live login's refresh token filed under an id no account holds, beside
    // another identity (as a tool that rewrote part of its login leaves it), is nobody's: the
    // import stores the login, and the copy stays beside it, said so, as no record lets it go.
    // One under a listed account's id still refuses the import. Carol's own login under an id
    // of a lost list is nobody's as well.
    void aCopyNoAccountHoldsDoesNotBlockAnImport_data()
    {
        QTest::addColumn<QString>("tool");
        // "nobody", "nobody, list not whole", "account", "own, list not whole"
        QTest::addColumn<QString>("holder");
        // There are eight rows: four holder kinds for each of Codex and Antigravity.
        for (const char* tool : {"codex", "antigravity"}) {
            QTest::addRow("%s, nobody's", tool) << QString::fromLatin1(tool) << "nobody";
            QTest::addRow("%s, nobody's, list not whole", tool)
                << QString::fromLatin1(tool) << "nobody, list not whole";
            QTest::addRow("%s, an account's", tool) << QString::fromLatin1(tool) << "account";
            QTest::addRow("%s, her own under a lost id, list not whole", tool)
                << QString::fromLatin1(tool) << "own, list not whole";
        }
    }
    void aCopyNoAccountHoldsDoesNotBlockAnImport()
    {
        QFETCH(QString, tool);
        QFETCH(QString, holder);
        const bool codex = tool == "codex";
        AppStateFixture f;
        // The fixture has settings of its own, and the copies written below belong to them.
        QVERIFY(!f.ownSettings().isEmpty()); // the copies are these settings'
        const Account other = codex ? AppStateFixture::codexAccount("other@example.com")
                                    : AppStateFixture::antigravityAccount("other@example.com");
        // Only in the "account" row is other in the list; in every other row other's id matches no
        // listed account.
        if (holder == "account")
            f.seedAccounts({other});
        // A cut settings file with a corrupt suffix, written next to the defaults, is how these
        // rows make the list possibly not whole.
        if (holder.endsWith("list not whole"))
            f.home.writeFile(
                QDir(f.home.path()).relativeFilePath(f.defaults->path() + ".corrupt-20250101000000"),
                "{ cut sh");
        // Carol's refresh token beside other's identity.
        if (holder.startsWith("own")) {
            // In the "own" row, carol's full login is stored under other's id and is also the live
            // login.
            const bool stored = codex ? storeCodex(f, other, codexLogin("carol@example.com", "tok-c"))
                                      : storeAgy(f, other, agyLogin("carol@example.com", "r-carol"));
            QVERIFY(stored);
            if (codex) {
                setCodexLive(f, codexLogin("carol@example.com", "tok-c"));
            } else {
                setAgyLive(f, agyLogin("carol@example.com", "r-carol"));
                // This queues a usage reply from the Antigravity tool so the refresh before the
                // import can complete.
                f.agy.respond(agyUsageOutput(0.5, 0.5));
            }
        } else if (codex) {
            // The Codex copy keeps carol's refresh token but has other's id_token swapped in. It
            // is stored under other's id, so it matches the live token but not the live identity.
            QJsonObject copy = codexLogin("carol@example.com", "tok-c");
            QJsonObject tokens = copy.value("tokens").toObject();
            tokens.insert(
                "id_token",
                codexLogin("other@example.com", "tok-o").value("tokens").toObject().value("id_token"));
            copy.insert("tokens", tokens);
            QVERIFY(storeCodex(f, other, copy));
            setCodexLive(f, codexLogin("carol@example.com", "tok-c"));
        } else {
            // The Antigravity copy pairs other's email with carol's refresh token, r-carol.
            QVERIFY(storeAgy(f, other, agyLogin("other@example.com", "r-carol")));
            setAgyLive(f, agyLogin("carol@example.com", "r-carol"));
            f.agy.respond(agyUsageOutput(0.5, 0.5));
        }
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));

        // The import's result is ignored; the outcome is read from the list and the stored copies.
        f.run(codex ? state.importCurrentCodexLogin() : state.importCurrentAntigravityLogin());

        const auto provider = codex ? AIProviderType::codex : AIProviderType::antigravity;
        const bool otherStored =
            codex ? storedCodexToken(f, other.id).has_value() : storedAgy(f, other.id).has_value();
        // A copy under a listed account's id blocks the import: the list still holds only other,
        // and other's copy stays.
        if (holder == "account") {
            QCOMPARE(state.accounts(provider).size(), 1);
            QVERIFY(otherStored);
            return;
        }
        // In every other row the import succeeds, carol is the single account with her own stored
        // copy, and other's copy remains.
        QCOMPARE(state.accounts(provider).size(), 1);
        const Account carol = state.accounts(provider).first();
        QCOMPARE(carol.email, QStringLiteral("carol@example.com"));
        QVERIFY(codex ? storedCodexToken(f, carol.id).has_value() : storedAgy(f, carol.id).has_value());
        QVERIFY(otherStored);
        // The leftover copy is kept, and the log names its id as one no listed account holds.
        QVERIFY(f.home.logText().contains("a login is also stored for " + json::uuidText(other.id).toUtf8() +
                                          ", which no account in the list holds"));
    }

    // ---- The whole road over the fake tools ----

    // The Antigravity card named stranger's login; by the click carol is signed in. The import
    // stores nothing the card did not name: the card names carol, and its yes stores her.
    void antigravityImportStoresOnlyTheLoginTheCardNamed()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        QVERIFY(storeAgy(f, ann, agyLogin(ann.email)));
        setAgyLive(f, agyLogin("stranger@example.com"));
        f.agy.respond(agyUsageOutput(0.5, 0.5));
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        // Reads the email and key the state currently offers for Antigravity, indexed by the
        // provider's enum value.
        const auto named = [&state] {
            const auto tool = std::size_t(AIProviderType::antigravity);
            return AskedLogin{state.unstoredLiveLogins().at(tool), state.unstoredLiveLoginKeys().at(tool)};
        };
        // The card is captured while the stranger is live, before carol signs in.
        const AskedLogin stranger = named();
        QCOMPARE(stranger.email, std::optional<QString>("stranger@example.com"));
        // carol signs in after the card was read, so the card and the tool now disagree.
        setAgyLive(f, agyLogin("carol@example.com"));

        // Importing with the stranger's card while carol is live stores nothing. The count stays
        // at one, and the state now reports carol as unstored.
        f.run(state.importCurrentAntigravityLogin(stranger));

        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::antigravity),
                 std::optional<QString>("carol@example.com"));
        // The refused import must not leave the state stuck in its Antigravity login mode.
        QVERIFY(!state.isLoggingInAntigravity());
        const AskedLogin carol = named();
        // A second import with a fresh card naming carol stores her and makes her active.
        f.run(state.importCurrentAntigravityLogin(carol));
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(state.activeAntigravityAccount()->email, QString("carol@example.com"));
    }

    void walkThroughOutsideChanges()
    {
        AppStateFixture f;
        // The server answers Codex usage requests and keeps the tokens they carried, which
        // CodexUsageServer::tokens reads back later.
        CodexUsageServer codexServer;
        codexServer.install(f);
        const Account alice = AppStateFixture::claudeAccount("alice@example.com", true);
        const Account c1 = AppStateFixture::codexAccount("c1@example.com", true);
        const Account c2 = AppStateFixture::codexAccount("c2@example.com");
        f.seedAccounts({alice, c1, c2});
        f.storeBackup(alice, "tok-A");
        f.setLiveClaudeLogin(alice.email, "tok-A");
        setCodexLive(f, codexLogin(c1.email, "tok-c1"));
        QVERIFY(storeCodex(f, c1, codexLogin(c1.email, "tok-c1")));
        QVERIFY(storeCodex(f, c2, codexLogin(c2.email, "tok-c2")));
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.activeAccount()->id, alice.id);
        QCOMPARE(state.activeCodexAccount()->id, c1.id);

        // Both tools are logged in elsewhere from a terminal.
        f.setLiveClaudeLogin("xavier@example.com", "tok-X");
        setCodexLive(f, codexLogin("yara@example.com", "tok-y"));
        // The refresh notices both outside logins: no account is active, and each tool reports its
        // unstored email.
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.activeAccount(), std::nullopt);
        QCOMPARE(state.activeCodexAccount(), std::nullopt);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode),
                 std::optional<QString>("xavier@example.com"));
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::optional<QString>("yara@example.com"));
        // Usage is never requested with an unstored login's token, for either tool.
        QVERIFY(!f.usageRequestTokens().contains("tok-X"));
        QVERIFY(!CodexUsageServer::tokens(f).contains("tok-y"));

        // Switching now would discard those logins: refused, nothing written.
        QVERIFY(!f.run(state.switchClaude(alice, true)));
        QCOMPARE(claudeLiveEmail(f), QString("xavier@example.com"));
        QCOMPARE(state.errorMessage(), std::optional(claudeUnstoredText("xav*@*.com")));
        // The Codex switch is refused in the same way, and the tool keeps tok-y.
        QVERIFY(!f.run(state.switchCodex(c2, true)));
        QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-y"));
        // The service's own refusal, the text the popover's settings link answers to.
        QCOMPARE(state.errorMessage(), std::optional(codexUnmanagedLoginText()));
        // The text is compared to the shared function and then to the literal, which pins the
        // wording itself.
        QCOMPARE(state.errorMessage(),
                 std::optional(QStringLiteral("Codex is logged in with an account Vondrel does not manage. "
                                              "Import it first (Settings → Codex) so switching does not "
                                              "discard it.")));
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::optional<QString>("yara@example.com"));

        // Added: stored and live at once.
        f.run(state.addAccount());
        // value() throws if xavier is missing, so an add that failed ends the test here.
        const Account xavier = claudeByEmail(state, "xavier@example.com").value();
        QCOMPARE(state.activeAccount()->id, xavier.id);
        // Importing yara for Codex mirrors addAccount for Claude: she is stored and live at once.
        f.run(state.importCurrentCodexLogin());
        const Account yara = codexByEmail(state, "yara@example.com").value();
        QCOMPARE(state.activeCodexAccount()->id, yara.id);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::nullopt);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::nullopt);

        // Switching keeps the added logins for their accounts.
        QVERIFY(f.run(state.switchClaude(alice, true)));
        QCOMPARE(claudeLiveEmail(f), alice.email);
        QCOMPARE(claudeBackupToken(f, xavier.id), std::optional(AppStateFixture::credential("tok-X")));
        QVERIFY(f.run(state.switchCodex(c1, true)));
        QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-c1"));
        // yara's copy still holds tok-y after the Codex switch moved the tool to tok-c1.
        QCOMPARE(storedCodexToken(f, yara.id), std::optional<QString>("tok-y"));
        QCOMPARE(state.errorMessage(), std::nullopt);

        // Removing the live account moves the tool's login to the successor.
        state.removeAccount(state.activeAccount().value());
        QVERIFY(f.waitForFlows());
        QCOMPARE(claudeLiveEmail(f), xavier.email);
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-X"));
        QCOMPARE(state.activeAccount()->id, xavier.id);
        // alice's backup is deleted along with her account.
        QVERIFY(!hasClaudeBackup(f, alice.id));
        // Removing c1 moves the tool to c2's login and deletes c1's copy.
        state.removeAccount(state.activeCodexAccount().value());
        QVERIFY(f.waitForFlows());
        QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-c2"));
        QCOMPARE(state.activeCodexAccount()->id, c2.id);
        QCOMPARE(storedCodexToken(f, c1.id), std::nullopt);
        QCOMPARE(state.errorMessage(), std::nullopt);

        // The last live account goes without a successor: the tool stays logged in with it.
        state.removeAccount(state.activeAccount().value());
        QVERIFY(f.waitForFlows());
        QCOMPARE(state.activeAccount(), std::nullopt);
        QVERIFY(state.accounts(AIProviderType::claudeCode).isEmpty());
        QCOMPARE(claudeLiveEmail(f), xavier.email);
        QVERIFY(!hasClaudeBackup(f, xavier.id));

        state.removeAccount(state.activeCodexAccount().value()); // yara remains: she takes over
        QVERIFY(f.waitForFlows());
        QCOMPARE(state.activeCodexAccount()->id, yara.id);
        QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-y"));
        // With yara removed no Codex account is left. The tool stays on tok-y, and no error is
        // raised.
        state.removeAccount(state.activeCodexAccount().value());
        QVERIFY(f.waitForFlows());
        QCOMPARE(state.activeCodexAccount(), std::nullopt);
        QVERIFY(state.accounts(AIProviderType::codex).isEmpty());
        QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-y"));
        QCOMPARE(state.errorMessage(), std::nullopt);
    }
};

} // namespace vondrel

// Runs the test slots with a non-GUI Qt application. The generated moc file is included below for
// the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(vondrel::TestOutsideLogins)
#include "TestOutsideLogins.moc"
