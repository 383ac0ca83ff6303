/*
 * Qt Test cases check ProfileDetail, the editor of a single profile, over a SettingsFixture's
 * AppState. Static helpers for member order and labels are tested directly. The other cases build
 * an Editor that reloads its profile whenever the state's profiles change, then act on the name
 * field, symbol grid, swatches, member toggles and activation button. Saves are observed by
 * removing the profiles key from the defaults and checking whether it comes back, and by decoding
 * what is stored. The activation cases drive held activations, session-save holds and quitting
 * through the fixture to check which controls stay enabled and what the status texts read.
 */
#include "SettingsFixture.h"
#include "ToolLogins.h"

#include "platform/UserDefaults.h"
#include "settings/ProfileDetail.h"
#include "settings/ProfileSwatchButton.h"
#include "settings/ProfileSymbolButton.h"
#include "state/AppState.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Builds a profile with a fresh random id, so two profiles with the same name still differ.
Profile profile(const QString& name, const QString& symbol = QStringLiteral("person.fill"),
                std::optional<QString> colorHex = std::nullopt, QList<QUuid> members = {})
{
    return Profile{QUuid::createUuid(), name, symbol, std::move(colorHex), std::move(members), {}};
}

// Returns the state's copy of the profile with that id, or a default-constructed Profile when none
// matches.
Profile stored(AppState& state, const QUuid& id)
{
    for (const Profile& p : state.profiles())
        if (p.id == id)
            return p;
    return {};
}

QStringList toggleTexts(const ProfileDetail& editor, AIProviderType provider)
{
    QStringList out;
    for (QCheckBox* toggle : editor.memberToggles(provider))
        out << toggle->text().section(QLatin1Char('\n'), 0, 0);
    return out;
}

QList<bool> toggleStates(const ProfileDetail& editor, AIProviderType provider)
{
    QList<bool> out;
    for (QCheckBox* toggle : editor.memberToggles(provider))
        out << toggle->isChecked();
    return out;
}

// An editor over the fixture's state, kept in step with the list as the page does.
struct Editor {
    // The connection reloads the editor from the state after every profile change, so the checks
    // see what was saved, not the editor's own copy.
    Editor(SettingsFixture& f, const QUuid& id)
        : state(f.context().state), editor(state, stored(state, id), false)
    {
        QObject::connect(&state, &AppState::profilesChanged, &editor,
                         [this, id] { editor.setProfile(stored(state, id)); });
        // A fixed size keeps the shots taken from this editor comparable.
        editor.resize(509, 480);
        editor.show();
    }
    AppState& state;
    ProfileDetail editor;
};

} // namespace

class TestProfilesEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orderedAccounts()
    {
        const Account a = AppStateFixture::codexAccount(QStringLiteral("a@example.com"));
        const Account b = AppStateFixture::codexAccount(QStringLiteral("b@example.com"));
        const Account c = AppStateFixture::codexAccount(QStringLiteral("c@example.com"));
        const QUuid gone = QUuid::createUuid();
        const auto ids = [](const QList<Account>& list) {
            QList<QUuid> out;
            for (const Account& account : list)
                out << account.id;
            return out;
        };
        // Listed ids come first in their given order, unknown and repeated ids are skipped, and
        // unlisted accounts follow: {c, gone, a, c} gives c, a, b.
        QCOMPARE(ids(ProfileDetail::orderedAccounts({a, b, c}, {c.id, gone, a.id, c.id})),
                 (QList<QUuid>{c.id, a.id, b.id}));
        QCOMPARE(ids(ProfileDetail::orderedAccounts({a, b, c}, {})), (QList<QUuid>{a.id, b.id, c.id}));
        // With no accounts, the result is empty whatever the id list holds.
        QVERIFY(ProfileDetail::orderedAccounts({}, {a.id}).isEmpty());
    }

    void memberLabel_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("expected");
        QTest::newRow("masked") << false << ""
                                << ""
                                << "ali*@*.com";
        QTest::newRow("full with plan") << true << ""
                                        << "pro"
                                        << "alice@example.com\nPro";
        QTest::newRow("custom label unmasked, address masked") << false << "Work alice@example.com"
                                                               << "max"
                                                               << "Work alice@example.com\nali*@*.com · Max";
    }

    void memberLabel()
    {
        QFETCH(bool, full);
        QFETCH(QString, label);
        QFETCH(QString, plan);
        QFETCH(QString, expected);
        SettingsFixture f; // the language lookup
        Account account = AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"));
        if (!label.isEmpty())
            account.customLabel = label;
        if (!plan.isEmpty())
            account.subscriptionType = plan;
        QCOMPARE(ProfileDetail::memberLabel(account, full), expected);
    }

    void commitName_data()
    {
        QTest::addColumn<QString>("typed");
        // fieldAfter is the name field's text after Return is pressed.
        QTest::addColumn<QString>("storedName"); // empty: nothing saved
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("blanks around") << "  Team  "
                                       << "Team"
                                       << "  Team  ";
        QTest::newRow("empty") << ""
                               << ""
                               << "Alpha";
        QTest::newRow("spaces and line breaks") << " \n\t "
                                                << ""
                                                << "Alpha";
        QTest::newRow("the stored name") << "Alpha"
                                         << ""
                                         << "Alpha";
        QTest::newRow("the stored name with blanks") << " Alpha "
                                                     << ""
                                                     << " Alpha ";
        QTest::newRow("another profile's name") << "Beta"
                                                << "Beta"
                                                << "Beta";
    }

    void commitName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, storedName);
        QFETCH(QString, fieldAfter);
        SettingsFixture f;
        const Profile alpha = profile(QStringLiteral("Alpha"));
        f.app.seedProfiles({alpha, profile(QStringLiteral("Beta"))});
        Editor e(f, alpha.id);
        // A save writes the key again; it is taken away to see whether one happens.
        f.defaults().remove(AppState::profilesKey);

        e.editor.nameField()->setText(typed);
        // Pressing Return commits the typed name.
        QTest::keyClick(e.editor.nameField(), Qt::Key_Return);
        QCOMPARE(e.editor.nameField()->text(), fieldAfter);
        if (storedName.isEmpty()) {
            // The key is still absent, so no save happened and the stored name is unchanged.
            QVERIFY(!f.defaults().contains(AppState::profilesKey));
            QCOMPARE(stored(e.state, alpha.id).name, QStringLiteral("Alpha"));
        } else {
            QCOMPARE(stored(e.state, alpha.id).name, storedName);
            // Decodes what was written to the defaults, so the check covers the persisted copy and
            // not only the state.
            const QList<Profile> saved = *decodeProfiles(f.defaults().value(AppState::profilesKey));
            QCOMPARE(saved.first().name, storedName);
        }
    }

    void focusLossCommits()
    {
        SettingsFixture f;
        const Profile alpha = profile(QStringLiteral("Alpha"));
        f.app.seedProfiles({alpha});
        Editor e(f, alpha.id);
        e.editor.activateWindow();
        e.editor.nameField()->setFocus();
        // Waits until the window has actually given the field focus; setFocus alone may take
        // effect later.
        QTRY_VERIFY(e.editor.nameField()->hasFocus());
        e.editor.nameField()->setText(QStringLiteral("Renamed"));
        // Typing alone commits nothing.
        QCOMPARE(stored(e.state, alpha.id).name, QStringLiteral("Alpha"));
        e.editor.activationButton()->setFocus();
        // Moving focus away from the field commits the typed name.
        QCOMPARE(stored(e.state, alpha.id).name, QStringLiteral("Renamed"));
    }

    void symbolGrid()
    {
        SettingsFixture f;
        const Profile p = profile(QStringLiteral("P"), QStringLiteral("sparkles"));
        f.app.seedProfiles({p});
        Editor e(f, p.id);
        const auto cells = e.editor.symbolButtons();
        QCOMPARE(cells.size(), 12);
        QCOMPARE(cells.first()->symbol(), QStringLiteral("person.fill"));
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(cells[i]->isCurrent(), i == 11);

        // The chosen one again: saved unchanged.
        f.defaults().remove(AppState::profilesKey);
        cells[11]->click();
        // Clicking the current symbol still saves, so the key reappears, while the profile stays
        // equal to the original.
        QVERIFY(f.defaults().contains(AppState::profilesKey));
        QCOMPARE(stored(e.state, p.id), p);

        cells[1]->click();
        // The second cell holds briefcase.fill; clicking it stores that symbol and moves the
        // current mark.
        QCOMPARE(stored(e.state, p.id).symbol, QStringLiteral("briefcase.fill"));
        QVERIFY(cells[1]->isCurrent());
        QVERIFY(!cells[11]->isCurrent());
    }

    void swatches_data()
    {
        // The marker "-" stands for a profile with no colour, and -1 for no swatch being marked
        // current.
        QTest::addColumn<QString>("colorHex"); // "-": none
        QTest::addColumn<int>("ringed");       // -1: none
        QTest::newRow("no colour: Default") << "-" << 0;
        QTest::newRow("palette red") << "#FF3B30" << 1;
        // Matching is case-sensitive: the lower-case form of the palette red marks no swatch.
        QTest::newRow("lower case: none") << "#ff3b30" << -1;
        QTest::newRow("unparsable: none") << "#GGGGGG" << -1;
    }

    void swatches()
    {
        QFETCH(QString, colorHex);
        QFETCH(int, ringed);
        SettingsFixture f;
        const std::optional<QString> hex =
            colorHex == QLatin1String("-") ? std::nullopt : std::optional<QString>(colorHex);
        const Profile p = profile(QStringLiteral("P"), QStringLiteral("star.fill"), hex);
        f.app.seedProfiles({p});
        Editor e(f, p.id);
        const auto swatches = e.editor.swatchButtons();
        QCOMPARE(swatches.size(), 9);
        for (int i = 0; i < swatches.size(); ++i)
            QCOMPARE(swatches[i]->isCurrent(), i == ringed);
        QCOMPARE(swatches[0]->toolTip(), QStringLiteral("Default"));
        QCOMPARE(swatches[1]->toolTip(), QStringLiteral("#FF3B30"));
        // The Default swatch is filled with the editor palette's highlight colour, not a fixed
        // hex.
        QCOMPARE(swatches[0]->fillColor(), e.editor.palette().color(QPalette::Highlight));
        QCOMPARE(swatches[6]->fillColor(), QColor(QStringLiteral("#007AFF")));

        if (ringed >= 0) {
            f.defaults().remove(AppState::profilesKey);
            // Clicking the already-marked swatch still saves, with the profile unchanged.
            swatches[ringed]->click();
            QVERIFY(f.defaults().contains(AppState::profilesKey));
            QCOMPARE(stored(e.state, p.id), p);
        }
        swatches[8]->click();
        QCOMPARE(stored(e.state, p.id).colorHex, std::optional<QString>(QStringLiteral("#FF2D55")));
        QVERIFY(swatches[8]->isCurrent());
        swatches[0]->click();
        // The Default swatch clears the colour back to no value instead of storing a hex.
        QVERIFY(!stored(e.state, p.id).colorHex);
        QVERIFY(swatches[0]->isCurrent());
    }

    void members()
    {
        SettingsFixture f;
        const Account a = AppStateFixture::codexAccount(QStringLiteral("a@example.com"));
        const Account b = AppStateFixture::codexAccount(QStringLiteral("b@example.com"));
        const Account c = AppStateFixture::codexAccount(QStringLiteral("c@example.com"));
        const Account claude = AppStateFixture::claudeAccount(QStringLiteral("z@example.com"));
        f.app.seedAccounts({a, b, c, claude});
        // The removed account's id and the Claude account's appear in no Codex row.
        const Profile p = profile(QStringLiteral("P"), QStringLiteral("star.fill"), std::nullopt,
                                  {c.id, QUuid::createUuid(), claude.id, a.id});
        f.app.seedProfiles({p});
        Editor e(f, p.id);
        const AIProviderType codex = AIProviderType::codex;
        // Members come first in the profile's order (c, then a), and the non-member b follows; the
        // unknown id and the Claude id produce no Codex row.
        QCOMPARE(toggleTexts(e.editor, codex), (QStringList{"c*@*.com", "a*@*.com", "b*@*.com"}));
        QCOMPARE(toggleStates(e.editor, codex), (QList<bool>{true, true, false}));
        QCOMPARE(toggleTexts(e.editor, AIProviderType::claudeCode), QStringList{"z*@*.com"});
        QCOMPARE(toggleStates(e.editor, AIProviderType::claudeCode), QList<bool>{true});
        QVERIFY(e.editor.noAccountsLabel(codex)->isHidden());
        // A provider with no accounts has no toggles and shows the label instead.
        QVERIFY(e.editor.memberToggles(AIProviderType::antigravity).isEmpty());
        QVERIFY(!e.editor.noAccountsLabel(AIProviderType::antigravity)->isHidden());
        QCOMPARE(e.editor.noAccountsLabel(AIProviderType::antigravity)->text(),
                 QStringLiteral("No accounts yet"));

        e.editor.memberToggles(codex)[2]->click(); // B on
        QCOMPARE(toggleTexts(e.editor, codex), (QStringList{"c*@*.com", "a*@*.com", "b*@*.com"}));
        QCOMPARE(toggleStates(e.editor, codex), (QList<bool>{true, true, true}));
        // A newly included account is appended to the end of the profile's account ids, and the
        // row order does not change.
        QCOMPARE(stored(e.state, p.id).accountIds.last(), b.id);

        e.editor.memberToggles(codex)[1]->click(); // A off
        // Turning a off moves its row below the remaining members: c, b, a.
        QCOMPARE(toggleTexts(e.editor, codex), (QStringList{"c*@*.com", "b*@*.com", "a*@*.com"}));
        QCOMPARE(toggleStates(e.editor, codex), (QList<bool>{true, true, false}));
        QVERIFY(!stored(e.state, p.id).accountIds.contains(a.id));
        const QList<Profile> saved = *decodeProfiles(f.defaults().value(AppState::profilesKey));
        // The persisted profile decoded from the defaults equals the state's copy.
        QCOMPARE(saved.first(), stored(e.state, p.id));

        // The address shows in full once the preference is on.
        e.editor.setShowFullEmail(true);
        // Only the text changes: the first row is still c, now unmasked.
        QCOMPARE(toggleTexts(e.editor, codex).first(), QStringLiteral("c@example.com"));
        SettingsFixture::shoot(e.editor, QStringLiteral("profiles-editor-members"));
    }

    void activationFollowsTheFlagOnly()
    {
        SettingsFixture f;
        const Account a = AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
        const Profile p = profile(QStringLiteral("P"), QStringLiteral("star.fill"), std::nullopt, {a.id});
        // Another profile's activation, held while it makes g the Antigravity tool's login, so
        // this editor's profile stays inactive.
        const Account g = AppStateFixture::antigravityAccount(QStringLiteral("g@example.com"));
        f.app.seedAccounts({a, g});
        QVERIFY(tools::storeAgy(f.app, g, tools::agyLogin(g.email)));
        const Profile q = profile(QStringLiteral("Q"), QStringLiteral("star.fill"), std::nullopt, {g.id});
        f.app.seedProfiles({p, q});
        Editor e(f, p.id);
        // With q's account set up as the tool's login, p reads as not active.
        QCOMPARE(e.editor.statusText()->text(), QStringLiteral("Not active"));
        QVERIFY(e.editor.statusIcon()->isHidden());
        QCOMPARE(e.editor.activationButton()->text(), QStringLiteral("Activate"));
        QVERIFY(e.editor.spinner()->isHidden());
        QVERIFY(e.editor.activationButton()->isEnabled());

        QVERIFY(f.app.startHeldProfileActivation(q));
        // Any profile switch in progress shows the spinner and disables Activate in p's editor,
        // even though the activation is q's.
        QVERIFY(!e.editor.spinner()->isHidden());
        QVERIFY(e.editor.spinner()->isSpinning());
        QVERIFY(!e.editor.activationButton()->isEnabled());
        // Everything else stays usable.
        QVERIFY(e.editor.nameField()->isEnabled());
        QVERIFY(e.editor.symbolButtons().first()->isEnabled());
        QVERIFY(e.editor.swatchButtons().first()->isEnabled());
        QVERIFY(e.editor.memberToggles(AIProviderType::claudeCode).first()->isEnabled());
        SettingsFixture::shoot(e.editor, QStringLiteral("profiles-editor-activating"));

        QVERIFY(f.app.endHeld());
        QVERIFY(!e.state.isSwitchingProfile());
        // Ending the hold completes q's activation: no switch is in progress, q is active, and p's
        // editor is usable again.
        QCOMPARE(e.state.activeProfileId(), std::optional(q.id));
        QVERIFY(e.editor.spinner()->isHidden());
        QVERIFY(e.editor.activationButton()->isEnabled());
    }

    // Activate is offered as the popover offers it: not while a session's save waits for its
    // answer, nor once the app quits; a click then starts nothing. After the answer it is
    // offered again (the press ends the save's hold).
    void activationIsNotOfferedWhileTheSaveWaitsOrTheAppQuits()
    {
        SettingsFixture f;
        const Profile p = profile(QStringLiteral("P"));
        f.app.seedProfiles({p});
        Editor e(f, p.id);
        QPushButton* activate = e.editor.activationButton();
        QVERIFY(activate->isEnabled());

        e.state.holdNewWork();
        // Holding new work makes the state report a session save in progress, which disables
        // Activate.
        QVERIFY(e.state.isSessionSaving());
        QVERIFY(!activate->isEnabled());
        QTest::mouseClick(activate, Qt::LeftButton);
        QVERIFY(f.app.waitForFlows());
        QCOMPARE(e.state.activeProfileId(), std::nullopt);
        // The click started no activation: no profile became active and the log has no
        // activateProfile entry.
        QVERIFY(!f.app.home.logText().contains("[activateProfile]"));

        e.state.sessionSaveAnswered();
        // The save's answer makes Activate available again.
        QVERIFY(activate->isEnabled());
        e.state.liftNewWorkHold();
        e.state.beginQuit();
        // Once the app begins quitting, Activate is disabled again, while its text stays Activate.
        QVERIFY(!activate->isEnabled());
        QCOMPARE(activate->text(), QStringLiteral("Activate"));
    }

    void activeTextsFollowTheActiveId()
    {
        SettingsFixture f;
        const Profile p = profile(QStringLiteral("P"));
        const Profile other = profile(QStringLiteral("Other"));
        // Seeding with p's id makes p the active profile from the start.
        f.app.seedProfiles({p, other}, p.id);
        Editor e(f, p.id);
        QCOMPARE(e.editor.statusText()->text(), QStringLiteral("Active"));
        QVERIFY(!e.editor.statusIcon()->isHidden());
        // For the active profile the button offers showing all accounts instead of activating.
        QCOMPARE(e.editor.activationButton()->text(), QStringLiteral("Show all accounts"));

        // The active profile goes elsewhere: this one reads as not active.
        f.app.state->deleteProfile(p);
        // Once p is deleted it is no longer the active profile, and its still-open editor switches
        // to the inactive texts.
        QCOMPARE(e.editor.statusText()->text(), QStringLiteral("Not active"));
        QCOMPARE(e.editor.activationButton()->text(), QStringLiteral("Activate"));
    }
};

QTEST_MAIN(TestProfilesEditor)
#include "TestProfilesEditor.moc"
