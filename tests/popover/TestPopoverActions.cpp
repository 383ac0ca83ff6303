/*
 * Exercises PopoverActions, which sits between the popover views and AppState: each action emits
 * requested with a fresh serial, runs against the state, and emits ended with the same request
 * once the state finishes or refuses the work. AppStateFixture seeds accounts and profiles and can
 * hold a tool call part way (holdTool, isHeld, release), so the tests can observe states while
 * work is in flight. PopoverSnapshot is checked as a copy of the state's query results that
 * follows the state's change announcements, and MainMenuView tests check that the view follows
 * those snapshots, but only while it is shown. Most tests end with waitForFlows, so no background
 * work outlives the fixture.
 */
#include "core/Preferences.h"
#include "popover/PopoverActions.h"

#include "AppStateFixture.h"
#include "popover/AccountsColumnView.h"
#include "popover/AddCurrentLoginConfirm.h"
#include "popover/MainMenuView.h"
#include "popover/PopoverSnapshot.h"
#include "popover/ProfileBarView.h"
#include "popover/ProviderGroupView.h"
#include "ui/MenuBarConfig.h"
#include "ui/OpenSettingsRequest.h"
#include "ui/PopoverButton.h"
#include "ui/PopoverErrorBanner.h"
#include "ui/Spinner.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

using Request = PopoverActions::Request;
using Operation = PopoverActions::Operation;

// Reads the Request carried as the first argument of the i-th recorded signal; requested and ended
// both carry one.
Request requestAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).first().value<Request>();
}

// Builds a profile with a fresh id, a fixed symbol, no colour and the given member ids; the last
// field is left empty.
Profile profile(const QString& name, QList<QUuid> members = {})
{
    return Profile{QUuid::createUuid(), name, QStringLiteral("star"), std::nullopt, std::move(members), {}};
}

} // namespace

class TestPopoverActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snapshotCopiesTheStateWithQueries()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
        const Account b = AppStateFixture::claudeAccount(QStringLiteral("b@example.com"));
        const Account c = AppStateFixture::codexAccount(QStringLiteral("c@example.com"));
        const Account g = AppStateFixture::antigravityAccount(QStringLiteral("g@example.com"));
        // Work holds one account of the first tool and one of the second, and none of the third,
        // so each scoping case below can be checked.
        const Profile work = profile(QStringLiteral("Work"), {b.id, c.id});
        f.seedAccounts({a, b, c, g});
        // Passing the id makes Work the active profile, which is why the popover account below
        // comes from its members.
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();

        const PopoverSnapshot s = PopoverSnapshot::from(state);
        QCOMPARE(s.accounts, state.accounts());
        QCOMPARE(s.profiles, state.profiles());
        QCOMPARE(s.activeProfileId, std::optional<QUuid>(work.id));
        QCOMPARE(s.costSummary, state.costSummary());
        QCOMPARE(s.isCredentialActionBusy, false);
        // Each tool's slice must equal what the state itself answers, so the snapshot only copies
        // and computes nothing of its own.
        for (AIProviderType provider : allProviders) {
            QCOMPARE(s.tool(provider).accounts, state.accounts(provider));
            QCOMPARE(s.tool(provider).profileAccounts, state.profileAccounts(provider));
            QCOMPARE(s.tool(provider).popoverAccount, state.popoverAccount(provider));
        }
        // The profile's scope: only its members, per tool.
        QCOMPARE(s.tool(AIProviderType::claudeCode).profileAccounts, QList<Account>{b});
        QCOMPARE(s.tool(AIProviderType::antigravity).profileAccounts, QList<Account>{});
        // Account a is outside the active profile, so the first tool's popover account is b even
        // though a is stored too.
        QCOMPARE(s.tool(AIProviderType::claudeCode).popoverAccount->account, b);
        QVERIFY(!s.tool(AIProviderType::antigravity).popoverAccount);
        // c belongs to Work alone and a to no profile; the snapshot's lookup must give the same
        // answers as the state's.
        QCOMPARE(s.profilesContaining(c), QList<Profile>{work});
        QCOMPARE(s.profilesContaining(c), state.profiles(c));
        QCOMPARE(s.profilesContaining(a), QList<Profile>{});
    }

    void heldRefreshEndsOnlyWhenReleased()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        OpenSettingsRequest settings(*f.defaults);
        PopoverActions actions(&state, &settings);
        QSignalSpy requested(&actions, &PopoverActions::requested);
        QSignalSpy ended(&actions, &PopoverActions::ended);
        QSignalSpy snapshots(&actions, &PopoverActions::snapshotChanged);

        // Holding the first tool's version call keeps the refresh from finishing, so its in-flight
        // state can be observed.
        f.holdTool(f.claude, QStringLiteral("--version"));
        // refresh returns the serial it put in the request; requested is already counted on the
        // next line, before any work runs.
        const quint64 serial = actions.refresh();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requestAt(requested, 0).operation, Operation::refresh);
        QCOMPARE(requestAt(requested, 0).serial, serial);
        // The refresh reaches the tool only through the event loop, hence the retrying check.
        QTRY_VERIFY(f.isHeld(f.claude, QStringLiteral("--version")));
        QVERIFY(state.isLoading());
        // The snapshot shows loading only after the state's change announcement is delivered, so
        // this check retries even though the state already reports it.
        QTRY_VERIFY(actions.snapshot().isLoading);
        QVERIFY(snapshots.count() >= 1);
        QCOMPARE(ended.count(), 0);
        // running counts the actions that have started but not yet ended.
        QCOMPARE(actions.running(), 1);

        // Releasing lets the held call finish; ended then carries the same serial as the request.
        f.release();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(requestAt(ended, 0).serial, serial);
        QCOMPARE(actions.running(), 0);
        QVERIFY(!state.isLoading());
        QTRY_VERIFY(!actions.snapshot().isLoading);
        // Waits until no background work remains before the fixture is destroyed.
        QVERIFY(f.waitForFlows());
    }

    void endsAlsoWhenTheStateRefuses()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        // A null settings request is passed because nothing in this test opens settings.
        PopoverActions actions(&state, nullptr);
        QSignalSpy ended(&actions, &PopoverActions::ended);

        f.holdTool(f.claude, QStringLiteral("--version"));
        actions.refresh();
        QTRY_VERIFY(f.isHeld(f.claude, QStringLiteral("--version")));
        // A second refresh while the first runs is refused by the state and ends at once.
        const quint64 second = actions.refresh();
        QTRY_COMPARE(ended.count(), 1);
        // The refused second refresh ends before the first one does, so the first ended entry
        // carries the second serial.
        QCOMPARE(requestAt(ended, 0).serial, second);
        f.release();
        // The first refresh ends only after the release, which brings the count to two.
        QTRY_COMPARE(ended.count(), 2);
        QVERIFY(f.waitForFlows());
    }

    void editsReachTheState()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
        const Account c = AppStateFixture::codexAccount(QStringLiteral("c@example.com"));
        const Profile work = profile(QStringLiteral("Work"));
        f.seedAccounts({a, c});
        f.seedProfiles({work});
        AppState& state = f.makeState();
        PopoverActions actions(&state, nullptr);
        QSignalSpy ended(&actions, &PopoverActions::ended);

        // Membership edits end synchronously: both ended signals are counted below without
        // waiting.
        actions.setAccountInProfile(c, work, true);
        QCOMPARE(state.profiles().at(0).accountIds, QList<QUuid>{c.id});
        actions.setAccountInProfile(c, work, false);
        QCOMPARE(state.profiles().at(0).accountIds, QList<QUuid>{});
        QCOMPARE(ended.count(), 2);
        QCOMPARE(requestAt(ended, 0).operation, Operation::setAccountInProfile);
        // flag carries the membership wanted: true adds the account, false removes it.
        QCOMPARE(requestAt(ended, 0).flag, true);
        QCOMPARE(requestAt(ended, 1).flag, false);
        QCOMPARE(requestAt(ended, 1).account, std::optional<Account>(c));

        // The label goes to the state as typed: the state trims it.
        actions.updateAccountLabel(a, QStringLiteral("  Team A\t"));
        QCOMPARE(requestAt(ended, 2).text, std::optional<QString>(QStringLiteral("  Team A\t")));

        // The snapshot follows on the state's next change announcement.
        actions.setAccountInProfile(a, work, true);
        QTRY_COMPARE(actions.snapshot().profiles.at(0).accountIds, QList<QUuid>{a.id});
    }

    void openSettingsWritesTheTabFirst()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        OpenSettingsRequest settings(*f.defaults);
        PopoverActions actions(&state, &settings);
        QSignalSpy asked(&settings, &OpenSettingsRequest::openRequested);
        // openSettings writes the chosen section to the settings-section preference before the
        // open request is delivered.
        actions.openSettings(QStringLiteral("codex"));
        QCOMPARE(f.defaults->string(pref::settingsSection.key), QStringLiteral("codex"));
        QCOMPARE(asked.count(), 0); // delivered on the next turn of the event loop
        // wait runs the event loop until the queued signal arrives or its timeout passes.
        QVERIFY(asked.wait());
    }

    void rootFollowsTheState()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        OpenSettingsRequest settings(*f.defaults);
        PopoverActions actions(&state, &settings);
        MenuBarConfig menuBarConfig(*f.defaults);
        // The view gets the actions, the fixture clock, the defaults, the menu bar configuration
        // and UTC, so the "Updated" text does not depend on the machine's zone.
        MainMenuView view(PopoverEnvironment{actions, f.clock, *f.defaults, menuBarConfig, QTimeZone::utc()});
        view.resize(760, 640);
        view.show();
        // There is no last refresh time yet, so the updated label stays hidden.
        QVERIFY(!view.profileBar()->updatedLabel()->isVisible());

        f.holdTool(f.claude, QStringLiteral("--version"));
        // The click goes through PopoverActions, so the view sees loading only through its
        // snapshot.
        view.profileBar()->refreshButton()->click();
        QTRY_VERIFY(view.profileBar()->spinner()->isVisible());
        QCOMPARE(view.profileBar()->updatedLabel()->text(), QStringLiteral("Refreshing…"));
        // While loading, the refresh button is disabled, so the view cannot start a second
        // refresh.
        QVERIFY(!view.profileBar()->refreshButton()->isEnabled());

        f.release();
        QTRY_VERIFY(!view.profileBar()->spinner()->isVisible());
        // A finished refresh records its time in the state; the label then shows it relative to
        // the fixture clock.
        QVERIFY(state.lastUsageRefresh().has_value());
        QTRY_VERIFY(view.profileBar()->updatedLabel()->text().startsWith(QStringLiteral("Updated ")));
        QVERIFY(view.profileBar()->refreshButton()->isEnabled());
        QVERIFY(f.waitForFlows());
    }

    // The card names alice, the last cycle's unstored login. The question it opens names
    // nobody until its own read answers (carol by then); when dave is live by the click,
    // nothing is stored and the question comes back naming dave, whose yes stores him.
    void addConfirmationStoresOnlyTheLoginItNamed()
    {
        AppStateFixture f;
        const Account bob = AppStateFixture::claudeAccount(QStringLiteral("bob@example.com"));
        f.seedAccounts({bob});
        // The seeded account has a stored backup, so the live login set next is the one not yet
        // stored.
        QVERIFY(f.storeBackup(bob, QStringLiteral("tok-B")));
        f.setLiveClaudeLogin(QStringLiteral("alice@example.com"), QStringLiteral("tok-A"));
        AppState& state = f.makeState();
        // One full refresh cycle lets the state find the live login and treat it as unstored,
        // which the card shows below.
        QVERIFY(f.run(state.refreshData()));
        OpenSettingsRequest settings(*f.defaults);
        PopoverActions actions(&state, &settings);
        MenuBarConfig menuBarConfig(*f.defaults);
        MainMenuView view(PopoverEnvironment{actions, f.clock, *f.defaults, menuBarConfig, QTimeZone::utc()});
        view.resize(760, 640);
        view.show();
        ProviderGroupView* card = view.accountsColumn()->card(AIProviderType::claudeCode);
        QTRY_VERIFY(card->unstoredLoginRow()->isVisible());
        // The card shows the address masked, not in full.
        QVERIFY(card->unstoredLoginLabel()->text().contains(QStringLiteral("ali*@*.com")));
        QSignalSpy requested(&actions, &PopoverActions::requested);
        // Counts only the add-account requests among everything recorded, since other operations
        // are recorded too.
        const auto asked = [&requested] {
            int adds = 0;
            for (const auto& args : requested)
                adds += args.first().value<Request>().operation == Operation::addAccount ? 1 : 0;
            return adds;
        };

        // Holding the status call keeps the confirmation's own read of the live login pending.
        f.holdTool(f.claude, QStringLiteral("auth status"));
        card->addCurrentLoginButton()->click();
        AddCurrentLoginConfirm* confirm = card->confirm();
        QTRY_VERIFY(f.isHeld(f.claude, QStringLiteral("auth status")));
        QTRY_VERIFY(actions.snapshot().claudeAddQuestion.reading);
        QVERIFY(confirm->isVisible());
        QCOMPARE(confirm->message()->text(), QStringLiteral("Reading the live login…"));
        // While that read runs, the add button is disabled, and a click on it must send no add
        // request.
        QVERIFY(!confirm->addButton()->isEnabled());
        confirm->addButton()->click();
        QCOMPARE(asked(), 0);

        // The live login changes before the held read ends, so the read answers with this newer
        // login.
        f.setLiveClaudeLogin(QStringLiteral("carol@example.com"), QStringLiteral("tok-C"));
        f.release();
        QTRY_VERIFY(confirm->message()->text().contains(QStringLiteral("car*@*.com")));
        QVERIFY(confirm->addButton()->isEnabled());

        // Changing the login after the answer but before the click makes the login the question
        // names stale.
        f.setLiveClaudeLogin(QStringLiteral("dave@example.com"), QStringLiteral("tok-D"));
        confirm->addButton()->click();
        // The click sends one add request, but the state finds a different live login, stores
        // nothing and reopens the question naming the new one.
        QCOMPARE(asked(), 1);
        QTRY_VERIFY(confirm->isVisible() &&
                    confirm->message()->text().contains(QStringLiteral("dav*@*.com")));
        QVERIFY(f.waitForFlows());
        // Only the seeded account remains, so the stale yes stored nothing.
        QCOMPARE(state.accounts(), QList<Account>{bob});

        // This yes matches the login the question now names, so the account is stored and the
        // confirmation closes.
        confirm->addButton()->click();
        QTRY_COMPARE(state.accounts().size(), 2);
        QCOMPARE(state.accounts().last().email, QStringLiteral("dave@example.com"));
        QVERIFY(!confirm->isVisible());
        QVERIFY(f.waitForFlows());
    }

    // A closed popover does not redraw on every change; opened, it shows the latest state.
    void closedRootCatchesUpWhenShown()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        OpenSettingsRequest settings(*f.defaults);
        PopoverActions actions(&state, &settings);
        MenuBarConfig menuBarConfig(*f.defaults);
        MainMenuView view(PopoverEnvironment{actions, f.clock, *f.defaults, menuBarConfig, QTimeZone::utc()});
        view.resize(760, 640);
        // The view is never shown before this point, so its snapshot should stay as it is now.
        const PopoverSnapshot before = view.snapshot();

        QVERIFY(f.run(state.refreshData()));
        QTRY_VERIFY(actions.snapshot().lastUsageRefresh.has_value());
        // The actions' snapshot has moved on, yet the hidden view's copy is unchanged.
        QCOMPARE(view.snapshot(), before);
        QVERIFY(!view.profileBar()->updatedLabel()->text().startsWith(QStringLiteral("Updated ")));

        view.show();
        // Showing the view takes the latest snapshot at once, with no turn of the event loop in
        // between.
        QCOMPARE(view.snapshot(), actions.snapshot());
        QTRY_VERIFY(view.profileBar()->updatedLabel()->text().startsWith(QStringLiteral("Updated ")));

        // Shown, it follows each change at once.
        f.clock.advance(std::chrono::minutes(1));
        // The second refresh is stamped a minute later than the first because the clock moved,
        // which gives the check below a distinct value to wait for.
        QVERIFY(f.run(state.refreshData()));
        // The earlier snapshots are equal too: wait for the new one before comparing.
        QTRY_COMPARE(view.snapshot().lastUsageRefresh, std::optional(f.clock.now()));
        QTRY_COMPARE(view.snapshot(), actions.snapshot());
        QVERIFY(f.waitForFlows());
    }

    void dismissingTheBannerClearsTheMessageOnce()
    {
        AppStateFixture f;
        // A status reply that cannot be read makes the refresh set an error message, which the
        // banner then shows.
        f.setClaudeStatus("not a status", 1);
        AppState& state = f.makeState();
        PopoverActions actions(&state, nullptr);
        MenuBarConfig menuBarConfig(*f.defaults);
        MainMenuView view(PopoverEnvironment{actions, f.clock, *f.defaults, menuBarConfig, QTimeZone::utc()});
        view.resize(760, 640);
        view.show();
        actions.refresh();
        // banner() is null while there is no error message, so this waits for the failed refresh
        // to reach the view.
        QTRY_VERIFY(view.banner());
        QVERIFY(state.errorMessage().has_value());
        QCOMPARE(view.banner()->message(), *state.errorMessage());

        QSignalSpy cleared(&state, &AppState::errorMessageChanged);
        QSignalSpy ended(&actions, &PopoverActions::ended);
        QTest::mouseClick(view.banner()->dismissButton(), Qt::LeftButton);
        // Exactly one errorMessageChanged shows that the click clears the message once, not twice.
        QCOMPARE(cleared.count(), 1);
        QVERIFY(!state.errorMessage());
        // The dismissal's own ended request is the latest one recorded, hence the last index.
        QCOMPARE(requestAt(ended, ended.count() - 1).operation, Operation::dismissError);
        // The banner goes away only when the view receives the cleared snapshot, hence the retry.
        QTRY_VERIFY(!view.banner());
        QVERIFY(f.waitForFlows());
    }

    void quitRunsTheHandler()
    {
        // With neither a state nor a settings request, quit still runs the handler and ends at
        // once.
        PopoverActions actions(nullptr, nullptr);
        int quits = 0;
        actions.setQuitHandler([&] { ++quits; });
        QSignalSpy ended(&actions, &PopoverActions::ended);
        actions.quit();
        QCOMPARE(quits, 1);
        QCOMPARE(ended.count(), 1);
    }

    void withoutStateOnlyAnnounces()
    {
        PopoverActions actions(nullptr, nullptr);
        QSignalSpy requested(&actions, &PopoverActions::requested);
        QSignalSpy ended(&actions, &PopoverActions::ended);
        const Account a = AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
        // Even without a state, each call gets a new serial and announces requested.
        const quint64 first = actions.switchAccount(a);
        const quint64 second = actions.switchAccount(a);
        QVERIFY(first != second);
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requestAt(requested, 0).account, std::optional<Account>(a));
        QCOMPARE(ended.count(), 0); // a view test reports the end itself
        // Nothing is counted as running, because nothing was handed to a state.
        QCOMPARE(actions.running(), 0);
    }

    void goneBeforeTheEndStaysQuiet()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        // Held in a unique_ptr so it can be destroyed while its refresh is still in flight.
        auto actions = std::make_unique<PopoverActions>(&state, nullptr);
        f.holdTool(f.claude, QStringLiteral("--version"));
        actions->refresh();
        QTRY_VERIFY(f.isHeld(f.claude, QStringLiteral("--version")));
        // The actions are destroyed while the call is held; the state's later completion must not
        // reach them or raise an error.
        actions.reset();
        f.release();
        // The state still finishes its refresh on its own.
        QTRY_VERIFY(!state.isLoading());
        QVERIFY(f.waitForFlows());
    }
};

QTEST_MAIN(TestPopoverActions)
#include "TestPopoverActions.moc"
