/*
 * Tests how AppState narrows each tool's accounts to the active profile and keeps profiles in step
 * as accounts join, go live, leave or are deleted. They also cover which account heads the popover
 * and which held credential flows count as busy. Most tests build a Scoped helper, set up
 * profiles, then call make(), which seeds the fixture and only then creates the state, so every
 * seeded value must be ready before make(). saved() reads the profiles back from the defaults,
 * letting tests check that the stored list matches the in-memory one.
 */
#include "AppStateFixture.h"
#include "ToolLogins.h"

#include <QTest>

namespace vondrel {

using namespace test;

namespace {
Profile profile(const QString& name, QList<QUuid> members = {})
{
    // Each call draws a fresh id, so two profiles with the same name stay distinct; members go in
    // as given and no last-used ids are set.
    return Profile{QUuid::createUuid(), name, "star", std::nullopt, std::move(members), {}};
}

// Keeps the accounts' order, so a QCOMPARE on the result checks order as well as membership.
QList<QUuid> ids(const QList<Account>& accounts)
{
    QList<QUuid> result;
    for (const Account& account : accounts)
        result.append(account.id);
    return result;
}

// Claude A, B; Codex C, D; Antigravity G, stored in that order.
struct Scoped {
    AppStateFixture f;
    Account a = AppStateFixture::claudeAccount("a@example.com");
    Account b = AppStateFixture::claudeAccount("b@example.com");
    Account c = AppStateFixture::codexAccount("c@example.com");
    Account d = AppStateFixture::codexAccount("d@example.com");
    Account g = AppStateFixture::antigravityAccount("g@example.com");
    // Null until make() runs; stored() dereferences it, so it is usable only after make().
    AppState* state = nullptr;

    void make(QList<Profile> profiles = {}, std::optional<QUuid> active = {}, QList<Account> accounts = {})
    {
        // An empty list seeds the five default accounts in the order a, b, c, d, g; any other list
        // replaces them all.
        f.seedAccounts(accounts.isEmpty() ? QList<Account>{a, b, c, d, g} : accounts);
        // Profiles are seeded only when given, so an active id passed without profiles is not
        // seeded.
        if (!profiles.isEmpty())
            f.seedProfiles(profiles, active);
        state = &f.makeState();
    }
    // Linear search by id; nullopt once the profile is gone.
    std::optional<Profile> stored(const QUuid& id) const
    {
        for (const Profile& p : state->profiles())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // nullopt when the saved value does not decode as a profile list.
    std::optional<QList<Profile>> saved() const
    {
        return decodeProfiles(f.defaults->value(AppState::profilesKey));
    }
    // Imports the Codex tool's live login of `email`, stored or new; the account it became.
    std::optional<Account> importLiveCodex(const QString& email)
    {
        tools::setCodexLive(f, tools::codexLogin(email, "tok-" + email));
        f.run(state->importCurrentCodexLogin());
        const QList<QUuid> live = tools::liveIds(*state, AIProviderType::codex);
        // Exactly one live Codex account is expected; none or several returns nullopt so the
        // caller's QVERIFY fails.
        if (live.size() != 1)
            return std::nullopt;
        const std::optional<Account> account = tools::accountById(*state, live.first());
        // The live account counts only if it carries the imported email.
        return account && account->email == email ? account : std::nullopt;
    }
};
} // namespace

class TestProfilesAndPopover : public QObject {
    Q_OBJECT

private slots:
    void scopedAccounts()
    {
        Scoped s;
        const QUuid gone = QUuid::createUuid();
        Profile reversed = profile("Reversed");
        // Mixes an unknown id and a Codex id into reversed Claude members. The Claude scope keeps
        // the profile's order (b, a), the Codex scope keeps only c, the unknown id appears
        // nowhere, and accounts() still keeps stored order (a, b).
        reversed.accountIds = {s.b.id, gone, s.c.id, s.a.id};
        s.make({reversed}, reversed.id);
        QCOMPARE(ids(s.state->profileAccounts(AIProviderType::claudeCode)), (QList<QUuid>{s.b.id, s.a.id}));
        QCOMPARE(ids(s.state->profileAccounts(AIProviderType::codex)), QList<QUuid>{s.c.id});
        QVERIFY(s.state->profileAccounts(AIProviderType::antigravity).isEmpty());
        QCOMPARE(ids(s.state->accounts(AIProviderType::claudeCode)), (QList<QUuid>{s.a.id, s.b.id}));
    }

    void noActiveProfileScopesEverything()
    {
        Scoped s;
        s.make({profile("Unused", {})});
        // No active profile is set, so every provider's scope equals its full account list.
        for (const AIProviderType provider : allProviders)
            QCOMPARE(s.state->profileAccounts(provider), s.state->accounts(provider));
    }

    void setAccountInProfile()
    {
        Scoped s;
        Profile work = profile("Work", {s.a.id});
        // Last-used ids are keyed by the tool's display string.
        work.lastActiveAccountIds.insert("Claude Code", s.a.id);
        s.make({work});

        // true adds the account as a member and false removes it; the repeated call shows
        // membership is not duplicated.
        s.state->setAccount(s.b, work, true);
        s.state->setAccount(s.b, work, true); // already a member: saved, not doubled
        QCOMPARE(s.stored(work.id)->accountIds, (QList<QUuid>{s.a.id, s.b.id}));

        s.state->setAccount(s.a, work, false);
        QCOMPARE(s.stored(work.id)->accountIds, QList<QUuid>{s.b.id});
        QVERIFY(s.stored(work.id)->lastActiveAccountIds.isEmpty()); // forgotten as last used too
        QCOMPARE(s.saved(), s.state->profiles());

        const QList<Profile> before = s.state->profiles();
        // A profile that was never stored is ignored, so the list is left unchanged.
        s.state->setAccount(s.a, profile("Gone"), true);
        QCOMPARE(s.state->profiles(), before);
    }

    // A member going live is recorded as its tool's last used one; a new account joins the
    // active profile once.
    void recordAndJoin()
    {
        Scoped s;
        Profile work = profile("Work", {s.a.id, s.c.id});
        s.make({work}, work.id);

        QVERIFY(s.importLiveCodex(s.d.email)); // not a member: nothing
        QVERIFY(s.stored(work.id)->lastActiveAccountIds.isEmpty());
        QVERIFY(s.importLiveCodex(s.c.email));
        QCOMPARE(s.stored(work.id)->lastActiveAccountId(AIProviderType::codex), s.c.id);

        // A new address becomes an account and is appended after the active profile's existing
        // members.
        const std::optional<Account> added = s.importLiveCodex("n@example.com");
        QVERIFY(added);
        QVERIFY(s.importLiveCodex("n@example.com")); // imported again: not added twice
        QCOMPARE(s.stored(work.id)->accountIds, (QList<QUuid>{s.a.id, s.c.id, added->id}));
        QCOMPARE(s.saved(), s.state->profiles());
    }

    void recordWithoutActiveProfile()
    {
        Scoped s;
        Profile work = profile("Work", {s.a.id, s.c.id});
        s.make({work});
        QVERIFY(s.importLiveCodex(s.c.email));
        QVERIFY(s.importLiveCodex("n@example.com"));
        // Without an active profile, neither the last-used record nor a new member is written, so
        // the profile equals its seed.
        QCOMPARE(s.state->profiles(), QList<Profile>{work});
    }

    void updateDeleteAndScrub()
    {
        Scoped s;
        Profile work = profile("Work", {s.a.id, s.b.id});
        work.lastActiveAccountIds.insert("Claude Code", s.b.id);
        Profile home = profile("Home", {s.b.id});
        s.make({work, home}, work.id);

        Profile renamed = work;
        renamed.name = "Office";
        s.state->updateProfile(renamed);
        QCOMPARE(s.stored(work.id)->name, QString("Office"));
        s.state->updateProfile(profile("Unknown")); // nothing added
        QCOMPARE(s.state->profiles().size(), 2);

        // b was also Work's last-used Claude account, so that entry goes too; Home is left empty
        // but kept.
        s.state->removeAccount(s.b); // scrubbed from every profile
        QCOMPARE(s.stored(work.id)->accountIds, QList<QUuid>{s.a.id});
        QVERIFY(s.stored(work.id)->lastActiveAccountIds.isEmpty());
        QVERIFY(s.stored(home.id)->accountIds.isEmpty());

        // profiles(account) lists the profiles that hold that account.
        QCOMPARE(s.state->profiles(s.a).size(), 1);
        QCOMPARE(s.state->profiles(s.b).size(), 0);

        // Deleting the active profile clears the active id in memory and removes its key from the
        // defaults.
        s.state->deleteProfile(renamed);
        QCOMPARE(s.state->activeProfileId(), std::nullopt);
        QCOMPARE(s.state->profiles().size(), 1);
        QVERIFY(!s.f.defaults->contains(AppState::activeProfileIdKey));
        QCOMPARE(s.saved(), s.state->profiles());
    }

    void popoverHeadline_data()
    {
        QTest::addColumn<QString>("live");    // letter of the live account, or empty
        QTest::addColumn<QString>("members"); // letters of the active profile, or "-" for none
        // The integer is cast to AIProviderType in the test.
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<bool>("isLive");
        QTest::addColumn<bool>("inScope");
        QTest::newRow("live in scope, no profile") << "b"
                                                   << "-" << 0 << "b" << true << true;
        QTest::newRow("live outside the profile") << "b"
                                                  << "a" << 0 << "b" << true << false;
        QTest::newRow("no live Codex, first in scope") << ""
                                                       << "-" << 1 << "c" << false << true;
        // c is stored before d, but the profile lists d first, so d heads.
        QTest::newRow("profile order decides") << ""
                                               << "dc" << 1 << "d" << false << true;
        QTest::newRow("nothing in scope") << ""
                                          << "a" << 2 << "" << false << false;
    }

    void popoverHeadline()
    {
        QFETCH(QString, live);
        QFETCH(QString, members);
        QFETCH(int, provider);
        QFETCH(QString, headline);
        QFETCH(bool, isLive);
        QFETCH(bool, inScope);
        Scoped s;
        const QHash<QChar, Account*> byLetter{
            {'a', &s.a}, {'b', &s.b}, {'c', &s.c}, {'d', &s.d}, {'g', &s.g}};
        if (!live.isEmpty())
            byLetter.value(live.front())->isActive = true;
        QList<Profile> profiles;
        std::optional<QUuid> active;
        if (members != "-") {
            Profile p = profile("P");
            for (const QChar letter : members)
                p.accountIds.append(byLetter.value(letter)->id);
            profiles = {p};
            active = p.id;
        }
        s.make(profiles, active);
        const std::optional<AppState::PopoverAccount> result =
            s.state->popoverAccount(static_cast<AIProviderType>(provider));
        // An empty headline row expects no popover account at all.
        if (headline.isEmpty()) {
            QCOMPARE(result, std::nullopt);
            return;
        }
        QVERIFY(result);
        QCOMPARE(result->account.id, byLetter.value(headline.front())->id);
        QCOMPARE(result->isLive, isLive);
        QCOMPARE(result->isInScope, inScope);
    }

    void credentialActionBusy_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("busy");
        // -1 matches no case, so nothing is started before busy is read.
        QTest::newRow("none") << -1 << false;
        // A held refresh cycle alone is loading, not a credential action.
        QTest::newRow("loading only") << 0 << false;
        QTest::newRow("switching") << 1 << true;
        QTest::newRow("switching profile") << 2 << true;
        QTest::newRow("Claude login") << 3 << true;
        QTest::newRow("Codex sign-in") << 4 << true;
        QTest::newRow("Antigravity sign-in") << 5 << true;
    }

    void credentialActionBusy()
    {
        QFETCH(int, flag);
        QFETCH(bool, busy);
        AppStateFixture f;
        // A switch and a profile activation hold on the Antigravity tool's live login: ann is
        // live, bob stored.
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({ann, bob});
        tools::setAgyLive(f, tools::agyLogin(ann.email));
        // Both logins are stored so that the switch and the activation have logins to read while
        // held.
        QVERIFY(tools::storeAgy(f, ann, tools::agyLogin(ann.email)));
        QVERIFY(tools::storeAgy(f, bob, tools::agyLogin(bob.email)));
        const Profile home = profile("Home", {bob.id});
        f.seedProfiles({home});
        AppState& state = f.makeState();
        // Each case leaves one flow held, so isCredentialActionBusy is read while that flow is in
        // progress.
        switch (flag) {
        case 0:
            QVERIFY(f.startHeldCycle());
            QVERIFY(state.isLoading());
            break;
        case 1:
            QVERIFY(f.startHeldSwitch(bob));
            break;
        case 2:
            QVERIFY(f.startHeldProfileActivation(home));
            break;
        case 3:
            QVERIFY(f.startHeldClaudeLogin());
            break;
        case 4:
            QVERIFY(f.startHeldCodexSignIn());
            break;
        case 5:
            QVERIFY(f.startHeldAntigravitySignIn());
            break;
        }
        QCOMPARE(state.isCredentialActionBusy(), busy);
        // Releases the held flow, so each row ends with nothing still waiting.
        QVERIFY(f.endHeld());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestProfilesAndPopover)
#include "TestProfilesAndPopover.moc"
