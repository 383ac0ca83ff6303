/*
 * Tests ProfilesPage against a fresh SettingsFixture in every slot. Profiles are seeded into the
 * fixture's AppState, the page is shown so it picks a selection, and buttons, list rows or the
 * delete confirmation are driven the way a user would drive them. The results are read back from
 * three places: the in-memory AppState, the list persisted in the fixture's defaults, and the
 * page's own stack, selection and detail editor. The helpers in the anonymous namespace turn each
 * of these into plain lists, so a single QCOMPARE checks order and content together.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/ProfileDetail.h"
#include "settings/ProfileRowDelegate.h"
#include "settings/ProfilesPage.h"
#include "settings/SettingsWindow.h"
#include "state/AppState.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Builds a Profile with a new random id on every call, so two calls with the same name still give
// distinct profiles; the two trailing list fields start empty.
Profile profile(const QString& name, const QString& symbol = QStringLiteral("person.fill"),
                std::optional<QString> colorHex = std::nullopt)
{
    return Profile{QUuid::createUuid(), name, symbol, std::move(colorHex), {}, {}};
}

QList<Profile> saved(SettingsFixture& f)
{
    // Decodes what AppState wrote under profilesKey; a missing or undecodable value becomes an
    // empty list, so comparing it with a non-empty in-memory list fails instead of aborting.
    return decodeProfiles(f.defaults().value(AppState::profilesKey)).value_or(QList<Profile>{});
}

QStringList names(const QList<Profile>& profiles)
{
    // Names in list order, so one comparison checks both which profiles exist and their order.
    QStringList out;
    for (const Profile& p : profiles)
        out << p.name;
    return out;
}

QList<QUuid> rowIds(const ProfilesPage& page)
{
    // Reads the id each row carries under idRole, in row order, which shows list order
    // independently of the text drawn.
    QList<QUuid> ids;
    for (int i = 0; i < page.profileList()->count(); ++i)
        ids << page.profileList()->item(i)->data(ProfileRowDelegate::idRole).toUuid();
    return ids;
}

QList<bool> rowDots(const ProfilesPage& page)
{
    // One flag per row from activeRole; the tests expect at most one true entry, at the active
    // profile's row.
    QList<bool> dots;
    for (int i = 0; i < page.profileList()->count(); ++i)
        dots << page.profileList()->item(i)->data(ProfileRowDelegate::activeRole).toBool();
    return dots;
}

QAbstractButton* dialogButton(QMessageBox* box, QMessageBox::ButtonRole role)
{
    // Matches on role rather than text, so the lookup also works while the button text is under
    // test; it returns nullptr when no button has the role, and callers dereference it directly.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == role)
            return button;
    return nullptr;
}

// A page sized as the window gives it, shown, so the first ensureSelection() runs.
struct ShownPage {
    explicit ShownPage(SettingsFixture& f) : page(f.context())
    {
        page.resize(680, 480);
        // Selection is chosen only on show; activeProfileIsSelectedAndAloneHasTheDot checks that a
        // page that was constructed but not yet shown has nothing selected.
        page.show();
    }
    ProfilesPage page;
};

} // namespace

class TestProfilesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newProfileNameCountsInTheSystemLocale()
    {
        SettingsFixture f;
        QCOMPARE(ProfilesPage::newProfileName(4),
                 QLocale::system().toString(4).prepend(QStringLiteral("Profile ")));
        f.defaults().setValue(pref::appLanguage.key, QStringLiteral("de"));
        QCOMPARE(ProfilesPage::newProfileName(4),
                 QStringLiteral("Profil %1").arg(QLocale::system().toString(4)));
    }

    void noProfileShowsOnlyTheEmptyState()
    {
        // With no profiles seeded, the page shows only the empty state; no detail editor exists
        // and no id is selected.
        SettingsFixture f;
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        QCOMPARE(page.faces()->currentWidget(), page.emptyState());
        QVERIFY(page.emptyState()->isVisible());
        QVERIFY(!page.masterDetail()->isVisible());
        QVERIFY(!page.detail());
        QVERIFY(!page.selectedId());
        SettingsFixture::shoot(page, QStringLiteral("profiles-empty"));
    }

    void createPersonalAndWork()
    {
        // The defaults button creates exactly Personal then Work, each with a fixed symbol and
        // colour and no accounts. It leaves the active profile unset, both in state and in the
        // defaults, and the persisted list matches the in-memory one. The page then moves to the
        // master-detail face with the first new profile selected in the list and in the editor.
        SettingsFixture f;
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        page.createDefaultsButton()->click();

        const QList<Profile> profiles = f.app.state->profiles();
        QCOMPARE(names(profiles), (QStringList{QStringLiteral("Personal"), QStringLiteral("Work")}));
        QCOMPARE(profiles[0].symbol, QStringLiteral("person.fill"));
        QCOMPARE(profiles[0].colorHex, std::optional<QString>(QStringLiteral("#007AFF")));
        QCOMPARE(profiles[1].symbol, QStringLiteral("briefcase.fill"));
        QCOMPARE(profiles[1].colorHex, std::optional<QString>(QStringLiteral("#FF9500")));
        for (const Profile& p : profiles) {
            QVERIFY(p.accountIds.isEmpty());
            QVERIFY(p.lastActiveAccountIds.isEmpty());
        }
        QVERIFY(profiles[0].id != profiles[1].id);
        QVERIFY(!f.app.state->activeProfileId());
        QVERIFY(!f.defaults().contains(AppState::activeProfileIdKey));
        QCOMPARE(saved(f), profiles);

        QCOMPARE(page.faces()->currentWidget(), page.masterDetail());
        QCOMPARE(page.selectedId(), std::optional<QUuid>(profiles[0].id));
        QVERIFY(page.detail());
        QCOMPARE(page.detail()->nameField()->text(), QStringLiteral("Personal"));
        QCOMPARE(page.profileList()->selectedItems().size(), 1);
        QCOMPARE(page.profileList()->selectedItems().first()->data(ProfileRowDelegate::idRole).toUuid(),
                 profiles[0].id);
    }

    void emptyStateNewProfile()
    {
        // The empty state's own new-profile button creates one profile numbered 1 and selects it
        // at once.
        SettingsFixture f;
        ShownPage shown(f);
        shown.page.emptyNewButton()->click();
        QCOMPARE(names(f.app.state->profiles()), QStringList{ProfilesPage::newProfileName(1)});
        QCOMPARE(shown.page.selectedId(), std::optional<QUuid>(f.app.state->profiles().first().id));
    }

    void plusAppendsSavesAndSelects()
    {
        // With three profiles seeded, + appends a fourth named after the new count, 4, with the
        // default symbol, no colour and no accounts. It saves and selects the new profile. The
        // "Profile 4" literal holds only where the system locale writes 4 as "4".
        SettingsFixture f;
        f.app.seedProfiles(
            {profile(QStringLiteral("A")), profile(QStringLiteral("B")), profile(QStringLiteral("C"))});
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        QCOMPARE(page.addButton()->toolTip(), QStringLiteral("New profile"));
        page.addButton()->click();

        const QList<Profile> profiles = f.app.state->profiles();
        QCOMPARE(profiles.size(), 4);
        const Profile added = profiles.last();
        QCOMPARE(added.name, ProfilesPage::newProfileName(4));
        QCOMPARE(added.name, QStringLiteral("Profile 4"));
        QCOMPARE(added.symbol, QStringLiteral("person.fill"));
        QVERIFY(!added.colorHex);
        QVERIFY(added.accountIds.isEmpty());
        QCOMPARE(saved(f), profiles);
        QCOMPARE(page.selectedId(), std::optional<QUuid>(added.id));
        QCOMPARE(page.detail()->nameField()->text(), added.name);
        // The default colour draws in the accent colour.
        QCOMPARE(page.profileList()->item(3)->data(ProfileRowDelegate::colorRole).value<QColor>(),
                 page.profileList()->palette().color(QPalette::Highlight));
    }

    void numbersRepeatAfterADeletion()
    {
        // Numbers come from the profile count and are not kept unique. Two adds give 1 and 2;
        // deleting the first leaves a count of 1, so the next add is numbered 1 + 1 = 2, and two
        // profiles named Profile 2 follow.
        SettingsFixture f;
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        page.addButton()->click();
        page.addButton()->click();
        QCOMPARE(names(f.app.state->profiles()),
                 (QStringList{ProfilesPage::newProfileName(1), ProfilesPage::newProfileName(2)}));
        f.app.state->deleteProfile(f.app.state->profiles().first());
        page.addButton()->click();
        QCOMPARE(names(f.app.state->profiles()),
                 (QStringList{ProfilesPage::newProfileName(2), ProfilesPage::newProfileName(2)}));
    }

    void activeProfileIsSelectedAndAloneHasTheDot()
    {
        // The active profile is seeded second. On show the page selects it rather than the first
        // row, the rows keep the seeded order, and only the active row carries the dot.
        SettingsFixture f;
        const Profile first = profile(QStringLiteral("First"));
        const Profile active = profile(QStringLiteral("Second"));
        f.app.seedProfiles({first, active}, active.id);
        ProfilesPage page(f.context());
        // Nothing is chosen before the section is shown.
        QVERIFY(!page.selectedId());
        page.resize(680, 480);
        page.show();
        QCOMPARE(page.selectedId(), std::optional<QUuid>(active.id));
        QCOMPARE(rowIds(page), (QList<QUuid>{first.id, active.id}));
        QCOMPARE(rowDots(page), (QList<bool>{false, true}));
        QCOMPARE(page.detail()->nameField()->text(), QStringLiteral("Second"));
        SettingsFixture::shoot(page, QStringLiteral("profiles-editor"));
    }

    void deletingTheSelectedActiveProfile()
    {
        SettingsFixture f;
        const Profile first = profile(QStringLiteral("First"));
        const Profile active = profile(QStringLiteral("Active"));
        const Profile third = profile(QStringLiteral("Third"));
        f.app.seedProfiles({first, active, third}, active.id);
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        QCOMPARE(page.selectedId(), std::optional<QUuid>(active.id));

        // Clicking delete only records the profile in pendingDelete and opens a window-modal box.
        // Nothing is removed until the destructive button is clicked.
        page.deleteButton()->click();
        QCOMPARE(page.pendingDelete(), std::optional<Profile>(active));
        QMessageBox* box = page.deleteConfirmation();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Delete profile?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("The accounts themselves are kept; only the grouping is removed."));
        // The destructive button names the profile being deleted, here "Active".
        QCOMPARE(dialogButton(box, QMessageBox::DestructiveRole)->text(), QStringLiteral("Delete Active"));
        QCOMPARE(dialogButton(box, QMessageBox::RejectRole)->text(), QStringLiteral("Cancel"));
        // Asking deletes nothing yet.
        QCOMPARE(f.app.state->profiles().size(), 3);

        // Confirming deletes the profile, clears the active id in both state and defaults, and
        // saves the list. It also empties pendingDelete and moves the selection to the first
        // remaining profile, which carries no dot.
        dialogButton(box, QMessageBox::DestructiveRole)->click();
        QCOMPARE(names(f.app.state->profiles()),
                 (QStringList{QStringLiteral("First"), QStringLiteral("Third")}));
        QVERIFY(!f.app.state->activeProfileId());
        QVERIFY(!f.defaults().contains(AppState::activeProfileIdKey));
        QCOMPARE(saved(f), f.app.state->profiles());
        QVERIFY(!page.pendingDelete());
        QCOMPARE(page.selectedId(), std::optional<QUuid>(first.id));
        QCOMPARE(page.detail()->nameField()->text(), QStringLiteral("First"));
        QCOMPARE(rowDots(page), (QList<bool>{false, false}));
    }

    void deletingTheLastProfileBringsBackTheEmptyState()
    {
        // Deleting the only profile switches back to the empty state, leaves nothing selected and
        // disables the delete button.
        SettingsFixture f;
        f.app.seedProfiles({profile(QStringLiteral("Only"))});
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        QCOMPARE(page.faces()->currentWidget(), page.masterDetail());
        page.deleteButton()->click();
        dialogButton(page.deleteConfirmation(), QMessageBox::DestructiveRole)->click();
        QVERIFY(f.app.state->profiles().isEmpty());
        QCOMPARE(page.faces()->currentWidget(), page.emptyState());
        QVERIFY(!page.selectedId());
        QVERIFY(!page.deleteButton()->isEnabled());
    }

    void dismissingTheConfirmationDeletesNothing_data()
    {
        // The three ways of dismissing the box without confirming: its Cancel button, the Escape
        // key, and closing the window.
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closed") << "close";
    }

    void dismissingTheConfirmationDeletesNothing()
    {
        QFETCH(QString, how);
        SettingsFixture f;
        // The ampersand in this name tests escaping in the destructive button's text.
        const Profile a = profile(QStringLiteral("A & B"));
        f.app.seedProfiles({a, profile(QStringLiteral("C"))});
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        page.deleteButton()->click();
        QMessageBox* box = page.deleteConfirmation();
        QVERIFY(box);
        // The name's ampersand is shown, not taken as a shortcut mark.
        QCOMPARE(dialogButton(box, QMessageBox::DestructiveRole)->text(), QStringLiteral("Delete A && B"));
        if (how == QLatin1String("cancel"))
            dialogButton(box, QMessageBox::RejectRole)->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        // Lets the dismissal's queued handling run before state is checked.
        QCoreApplication::processEvents();
        // Every dismissal path keeps both profiles, clears pendingDelete and keeps the same
        // profile selected.
        QCOMPARE(f.app.state->profiles().size(), 2);
        QVERIFY(!page.pendingDelete());
        QCOMPARE(page.selectedId(), std::optional<QUuid>(a.id));
        // The box may be destroyed only after further events have run, so this polls until the
        // page no longer holds it.
        QTRY_VERIFY(!page.deleteConfirmation());
    }

    void clearingTheSelection()
    {
        // Clearing the selection disables delete, removes the editor and shows the prompt, and a
        // click on the disabled button opens no box.
        SettingsFixture f;
        const Profile a = profile(QStringLiteral("A"));
        const Profile b = profile(QStringLiteral("B"));
        f.app.seedProfiles({a, b});
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        QVERIFY(page.deleteButton()->isEnabled());
        QCOMPARE(page.deleteButton()->toolTip(), QStringLiteral("Delete profile"));

        // Ctrl-click on the selected row clears the selection.
        QListWidget* list = page.profileList();
        const QRect row = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, row.center());
        QVERIFY(!page.selectedId());
        QVERIFY(!page.deleteButton()->isEnabled());
        QCOMPARE(page.detail(), nullptr);
        QVERIFY(page.selectPrompt()->isVisible());
        QCOMPARE(page.selectPrompt()->text(), QStringLiteral("Select a profile"));
        page.deleteButton()->click();
        QVERIFY(!page.deleteConfirmation());

        // A change of the list picks a profile again.
        f.app.state->updateProfile(Profile{b.id, QStringLiteral("B2"), b.symbol, b.colorHex, {}, {}});
        QCOMPARE(page.selectedId(), std::optional<QUuid>(a.id));

        // Clicking another row selects it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(page.selectedId(), std::optional<QUuid>(b.id));
        QCOMPARE(page.detail()->nameField()->text(), QStringLiteral("B2"));
    }

    void rowColours_data()
    {
        // An empty expected value means the row must fall back to the list palette's Highlight
        // colour. In these rows a six-digit hex value is accepted in either letter case, while a
        // five-digit value and a colour name both fall back.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: the accent colour
        QTest::newRow("lower-case red") << "#ff3b30"
                                        << "#ff3b30";
        QTest::newRow("palette orange") << "#FF9500"
                                        << "#ff9500";
        QTest::newRow("not a colour") << "#12345"
                                      << "";
        QTest::newRow("named colour") << "red"
                                      << "";
    }

    void rowColours()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        SettingsFixture f;
        // Seeds a single profile with the stored colour string and compares the colour its row
        // carries.
        f.app.seedProfiles({profile(QStringLiteral("P"), QStringLiteral("star.fill"), stored)});
        ShownPage shown(f);
        QListWidget* list = shown.page.profileList();
        const QColor want =
            expected.isEmpty() ? list->palette().color(QPalette::Highlight) : QColor(expected);
        QCOMPARE(list->item(0)->data(ProfileRowDelegate::colorRole).value<QColor>(), want);
    }

    void unknownSymbolDrawsTheFallback()
    {
        // Two names the table lacks (one shaped like a path) draw the same neutral icon,
        // and it is not nothing.
        const auto iconOf = [](const QString& symbol) {
            SettingsFixture f;
            f.app.seedProfiles({profile(QStringLiteral("P"), symbol, QStringLiteral("#000000"))});
            ShownPage shown(f);
            shown.page.profileList()->clearSelection();
            QListWidget* list = shown.page.profileList();
            const QRect row = list->visualItemRect(list->item(0));
            return list->viewport()->grab(QRect(row.left(), row.top(), 26, row.height())).toImage();
        };
        const QImage unknown = iconOf(QStringLiteral("no.such.symbol"));
        const QImage pathLike = iconOf(QStringLiteral("../../etc/passwd"));
        const QImage known = iconOf(QStringLiteral("heart.fill"));
        // Two unknown names, one of them path-shaped, must draw identically, differently from a
        // known symbol, with more than ten dark pixels so that the fallback is not blank.
        QCOMPARE(unknown, pathLike);
        QVERIFY(unknown != known);
        int dark = 0;
        for (int y = 0; y < unknown.height(); ++y)
            for (int x = 0; x < unknown.width(); ++x)
                dark += qGray(unknown.pixel(x, y)) < 128;
        QVERIFY(dark > 10);
    }

    void changesElsewhereKeepTheTypedName()
    {
        // A change made elsewhere to the profile being edited keeps the same editor and the text
        // typed into it, but updates the profile the editor holds.
        SettingsFixture f;
        const Profile a = profile(QStringLiteral("Alpha"));
        const Profile b = profile(QStringLiteral("Beta"));
        f.app.seedProfiles({a, b});
        ShownPage shown(f);
        ProfilesPage& page = shown.page;
        ProfileDetail* editor = page.detail();
        editor->nameField()->setText(QStringLiteral("Typed"));

        Profile changed = a;
        changed.symbol = QStringLiteral("star.fill");
        changed.name = QStringLiteral("Renamed elsewhere");
        f.app.state->updateProfile(changed);
        QCOMPARE(page.detail(), editor);
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Typed"));
        QCOMPARE(editor->profile(), changed);

        // Another profile: its stored name; the typed text was committed, not dropped.
        QListWidget* list = page.profileList();
        // Selecting another row commits the typed name onto the latest stored profile, so the
        // result combines "Typed" with the star.fill symbol changed elsewhere, then opens a new
        // editor for B.
        list->item(1)->setSelected(true);
        QCOMPARE(page.selectedId(), std::optional<QUuid>(b.id));
        QVERIFY(page.detail() != editor);
        QCOMPARE(page.detail()->nameField()->text(), QStringLiteral("Beta"));
        QCOMPARE(f.app.state->profiles().first().name, QStringLiteral("Typed"));
        QCOMPARE(f.app.state->profiles().first().symbol, QStringLiteral("star.fill"));
    }

    void hidingThePageCommitsTheTypedName()
    {
        // Hiding the page commits the pending name with its surrounding spaces trimmed, both in
        // state and in the saved defaults.
        SettingsFixture f;
        f.app.seedProfiles({profile(QStringLiteral("Alpha"))});
        ShownPage shown(f);
        shown.page.detail()->nameField()->setText(QStringLiteral("  Closing  "));
        shown.page.hide();
        QCOMPARE(f.app.state->profiles().first().name, QStringLiteral("Closing"));
        QCOMPARE(saved(f).first().name, QStringLiteral("Closing"));
    }

    void languageChangeRetranslates()
    {
        SettingsFixture f;
        ShownPage shown(f);
        // The button is relabelled as soon as the preference is written, before any events are
        // processed.
        f.defaults().setValue(pref::appLanguage.key, QStringLiteral("de"));
        QVERIFY(shown.page.createDefaultsButton()->text() != QStringLiteral("Create Personal and Work"));
        QCoreApplication::processEvents();
        SettingsFixture::shoot(shown.page, QStringLiteral("profiles-empty-de"));
        // Profiles take their names in the language current when they are created; switching back
        // to English later does not rename them.
        shown.page.createDefaultsButton()->click();
        // Names are texts of the language at creation time.
        QCOMPARE(names(f.app.state->profiles()),
                 (QStringList{QStringLiteral("Privat"), QStringLiteral("Arbeit")}));
        f.defaults().setValue(pref::appLanguage.key, QStringLiteral("en"));
        QCOMPARE(f.app.state->profiles().first().name, QStringLiteral("Privat"));
    }

    void inTheSettingsWindow()
    {
        // A window built with only the profiles factory, opening on profiles because of the stored
        // section preference, selects the active profile just as the bare page does.
        SettingsFixture f;
        const Profile first = profile(QStringLiteral("First"));
        const Profile active =
            profile(QStringLiteral("Active"), QStringLiteral("briefcase.fill"), QStringLiteral("#FF9500"));
        f.app.seedProfiles({first, active}, active.id);
        f.defaults().setValue(pref::settingsSection.key, QStringLiteral("profiles"));
        SettingsWindow window(f.context(), f.app.clock, f.loginItem,
                              {{QStringLiteral("profiles"), [](SettingsContext context, QWidget* parent) {
                                    return new ProfilesPage(context, parent);
                                }}});
        auto* page = qobject_cast<ProfilesPage*>(window.page(QStringLiteral("profiles")));
        QVERIFY(page);
        window.openOrRaise();
        QCOMPARE(window.currentSection(), QStringLiteral("profiles"));
        QCOMPARE(page->selectedId(), std::optional<QUuid>(active.id));

        // Leaving the section and coming back picks again only when the selection is gone.
        page->profileList()->item(0)->setSelected(true);
        window.sectionList()->setCurrentRow(0);
        f.app.state->deleteProfile(first);
        window.sectionList()->setCurrentRow(SettingsWindow::sectionIds().indexOf(QStringLiteral("profiles")));
        QCOMPARE(page->selectedId(), std::optional<QUuid>(active.id));
        QCoreApplication::processEvents();
        SettingsFixture::shoot(window, QStringLiteral("profiles-window"));
    }
};

QTEST_MAIN(TestProfilesPage)
#include "TestProfilesPage.moc"
