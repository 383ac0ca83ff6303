/*
 * Qt Test suite for the per-account actions of the popover: the ellipsis menu button
 * (AccountActionsMenu), the context menu and removal confirmation (AccountActionsHost), the label
 * editor (AccountLabelEditor) and the item list with its perform step (AccountActionItems). Each
 * view is bound to an AccountActionsModel and the fixture's PopoverActions; a test gives it an
 * account and a PopoverSnapshot, rebuilds it, then checks menu text, enabled state, rendered
 * colours or the Request emitted on PopoverActions::requested. Views built on the same model share
 * its pending-removal and label-editing state, so acting in one shows up in the other. init builds
 * a fresh PopoverTestEnvironment for every test row and cleanup destroys it, so the chosen
 * language and stored defaults never carry over.
 */
#include "popover/AccountActionItems.h"
#include "popover/AccountActionsHost.h"
#include "popover/AccountActionsMenu.h"
#include "popover/AccountActionsModel.h"
#include "popover/AccountLabelEditor.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "ui/PopoverButton.h"
#include "ui/TextLabel.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

using Request = PopoverActions::Request;
using Operation = PopoverActions::Operation;
using Kind = AccountActionItems::Kind;

// Reads the single argument of the i-th captured requested emission as a Request; the spy must
// already hold at least i+1 emissions or at() fails.
Request requestAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).first().value<Request>();
}

// The menu as text: titles in order, "---" for a divider, "[off]" after a disabled item,
// a submenu's toggles in braces with "*" on the checked ones.
QStringList describe(const QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            // Dividers carry no text, so they are written as "---" to keep their position visible
            // in the comparison.
            out << QStringLiteral("---");
            continue;
        }
        QString line = action->text();
        // Checked before the submenu branch, so a disabled submenu entry also gets "[off]" ahead
        // of its braces.
        if (!action->isEnabled())
            line += QStringLiteral(" [off]");
        // Only one submenu level is described and toggles inside get no "[off]"; e.g. Work checked
        // and Home not gives "Profiles {*Work,Home}".
        if (QMenu* sub = action->menu()) {
            QStringList toggles;
            for (QAction* t : sub->actions())
                toggles << (t->isChecked() ? QStringLiteral("*") : QString()) + t->text();
            line += QStringLiteral(" {") + toggles.join(QLatin1Char(',')) + QLatin1Char('}');
        }
        out << line;
    }
    return out;
}

// Depth-first search by exact displayed text, descending into submenus and returning the first
// match or nullptr, so an '&' in a title must be written as "&&".
QAction* actionTitled(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
        if (QMenu* sub = action->menu()) {
            if (QAction* inner = actionTitled(sub, title))
                return inner;
        }
    }
    return nullptr;
}

PopoverSnapshot snapshotWith(const QList<Account>& accounts, const QList<Profile>& profiles = {})
{
    PopoverSnapshot s;
    s.accounts = accounts;
    s.profiles = profiles;
    // Set true so Claude accounts get the desktop item by default; itemsPerAccount overrides it
    // for its last row.
    s.claudeDesktopInstalled = true;
    return s;
}

void setBusy(PopoverSnapshot& s, const QString& flag)
{
    // The flag name is matched against the snapshot field of the same name; an unknown name raises
    // only isCredentialActionBusy.
    if (flag == QLatin1String("isSwitching"))
        s.isSwitching = true;
    else if (flag == QLatin1String("isSwitchingProfile"))
        s.isSwitchingProfile = true;
    else if (flag == QLatin1String("isLoggingIn"))
        s.isLoggingIn = true;
    else if (flag == QLatin1String("isLoggingInCodex"))
        s.isLoggingInCodex = true;
    else if (flag == QLatin1String("isLoggingInAntigravity"))
        s.isLoggingInAntigravity = true;
    // Every busy case also raises the shared credential-busy flag, as the app would while one of
    // those operations runs.
    s.isCredentialActionBusy = true;
}

// Pixels in `box` whose red clearly leads green and blue, as the system red text does.
int reddish(const QImage& image, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red above 150 and leading both green and blue by more than 80; e.g. (200,60,60)
            // counts, while orange (230,160,40) and grey (120,110,110) do not.
            count += c.red() > 150 && c.red() - c.green() > 80 && c.red() - c.blue() > 80;
        }
    return count;
}

} // namespace

class TestAccountActions : public QObject {
    Q_OBJECT

    std::unique_ptr<PopoverTestEnvironment> m_env;

private Q_SLOTS:
    // A new environment for each test and data row, with its own temporary home, clock and
    // actions.
    void init() { m_env = std::make_unique<PopoverTestEnvironment>(); }
    // Destroying the environment clears L10n's defaults pointer before its defaults and temporary
    // home go away.
    void cleanup() { m_env.reset(); }

    void modelAnnouncesOnlyChanges()
    {
        AccountActionsModel model;
        QSignalSpy changed(&model, &AccountActionsModel::changed);
        // A new model starts not editing, with empty label text and no pending removal.
        QCOMPARE(model.isEditingLabel(), false);
        QCOMPARE(model.editingLabel(), QString());
        QCOMPARE(model.pendingRemoval(), false);
        model.setEditingLabel(true);
        model.setEditingLabel(true);
        model.setEditingLabelText(QStringLiteral("x"));
        model.setEditingLabelText(QStringLiteral("x"));
        model.setPendingRemoval(true);
        model.setPendingRemoval(true);
        // Each setter is called twice with the same value; three signals means only the first call
        // of each pair emits changed.
        QCOMPARE(changed.count(), 3);
    }

    void itemsPerAccount_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QVariant>("excluded"); // invalid: absent
        QTest::addColumn<bool>("withProfiles");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("desktopInstalled");
        const QString profiles = QStringLiteral("Profiles {Work,Home}");
        // Codex and Antigravity get only Edit label and Remove account, plus the Profiles submenu
        // when profiles exist; Claude adds re-authentication, the desktop item and the auto-switch
        // toggle.
        QTest::newRow("codex, no profiles") << int(AIProviderType::codex) << QVariant() << false
                                            << QStringList{"Edit label", "---", "Remove account"} << true;
        QTest::newRow("antigravity with profiles")
            << int(AIProviderType::antigravity) << QVariant() << true
            << QStringList{"Edit label", profiles, "---", "Remove account"} << true;
        // An unset exclusion flag gives the same "Exclude" title as an explicit false.
        QTest::newRow("claude, flag absent") << int(AIProviderType::claudeCode) << QVariant() << true
                                             << QStringList{"Edit label",
                                                            "Re-authenticate (fix stale token)",
                                                            "Open Claude desktop as this account",
                                                            "Exclude from auto-switch",
                                                            profiles,
                                                            "---",
                                                            "Remove account"} << true;
        QTest::newRow("claude, not excluded, no profiles")
            << int(AIProviderType::claudeCode) << QVariant(false) << false
            << QStringList{"Edit label",
                           "Re-authenticate (fix stale token)",
                           "Open Claude desktop as this account",
                           "Exclude from auto-switch",
                           "---",
                           "Remove account"} << true;
        // Storing true turns the toggle into "Include in auto-switch".
        QTest::newRow("claude, excluded") << int(AIProviderType::claudeCode) << QVariant(true) << false
                                          << QStringList{"Edit label",
                                                         "Re-authenticate (fix stale token)",
                                                         "Open Claude desktop as this account",
                                                         "Include in auto-switch",
                                                         "---",
                                                         "Remove account"} << true;
        // Without the desktop app the Open Claude desktop item is left out entirely rather than
        // shown disabled.
        QTest::newRow("claude, no desktop app") << int(AIProviderType::claudeCode) << QVariant() << false
                                                << QStringList{"Edit label",
                                                               "Re-authenticate (fix stale token)",
                                                               "Exclude from auto-switch",
                                                               "---",
                                                               "Remove account"}
                                                << false;
    }
    void itemsPerAccount()
    {
        QFETCH(int, provider);
        QFETCH(QVariant, excluded);
        QFETCH(bool, withProfiles);
        QFETCH(QStringList, expected);
        QFETCH(bool, desktopInstalled);
        Account account = makeAccount(AIProviderType(provider), QStringLiteral("a@example.com"));
        // An invalid QVariant leaves excludedFromAutoSwitch unset, so the unset and false cases
        // stay distinct.
        if (excluded.isValid())
            account.excludedFromAutoSwitch = excluded.toBool();
        QList<Profile> profiles;
        if (withProfiles)
            profiles = {makeProfile(QStringLiteral("Work")), makeProfile(QStringLiteral("Home"))};
        PopoverSnapshot snapshot = snapshotWith({account}, profiles);
        snapshot.claudeDesktopInstalled = desktopInstalled;

        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        menu.setAccount(account);
        menu.setSnapshot(snapshot);
        // refill builds the items from the account and snapshot set before it.
        menu.refill();
        QCOMPARE(describe(menu.menu()), expected);

        // The context menu holds the same items.
        AccountActionsHost host(m_env->actions, model);
        host.setAccount(account);
        host.setSnapshot(snapshot);
        // The context menu is rebuilt separately on the host and must list exactly the same items
        // as the ellipsis menu.
        host.refillContextMenu();
        QCOMPARE(describe(host.contextMenu()), expected);
    }

    void itemsInTheChosenLanguage()
    {
        // The language is chosen before any view is built, so every item title is created in
        // German.
        m_env->chooseLanguage(QStringLiteral("de"));
        const Account account = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        AccountActionsModel model;
        AccountActionsHost host(m_env->actions, model);
        host.setAccount(account);
        host.setSnapshot(snapshotWith({account}));
        host.refillContextMenu();
        QCOMPARE(describe(host.contextMenu()), (QStringList{"Label bearbeiten", "---", "Konto entfernen"}));
        // Setting pendingRemoval on the model alone fills the host's confirmation title, with the
        // provider name inside the translated sentence.
        model.setPendingRemoval(true);
        QCOMPARE(host.removalTitleLabel()->text(), QStringLiteral("Antigravity-Konto entfernen?"));
    }

    void ellipsisButtonOpensAtOnceWithoutFocus()
    {
        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        // The menu opens on press rather than after a hold, the button never takes keyboard focus,
        // and its width hint is the fixed kWidth.
        QCOMPARE(menu.popupMode(), QToolButton::InstantPopup);
        QCOMPARE(menu.focusPolicy(), Qt::NoFocus);
        QCOMPARE(menu.sizeHint().width(), AccountActionsMenu::kWidth);
    }

    void busyDisablesCredentialItems_data()
    {
        QTest::addColumn<QString>("flag");
        // Each row raises one busy flag; all five must disable the same set of items.
        QTest::newRow("switch") << QStringLiteral("isSwitching");
        QTest::newRow("profile activation") << QStringLiteral("isSwitchingProfile");
        QTest::newRow("claude login") << QStringLiteral("isLoggingIn");
        QTest::newRow("codex login") << QStringLiteral("isLoggingInCodex");
        QTest::newRow("antigravity login") << QStringLiteral("isLoggingInAntigravity");
    }
    void busyDisablesCredentialItems()
    {
        QFETCH(QString, flag);
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot snapshot = snapshotWith({account}, {makeProfile(QStringLiteral("Work"))});
        setBusy(snapshot, flag);
        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        menu.setAccount(account);
        menu.setSnapshot(snapshot);
        menu.refill();
        // Credential items (re-authenticate, open desktop, remove) are off; Edit label, the
        // auto-switch toggle and the Profiles submenu stay enabled.
        QCOMPARE(describe(menu.menu()),
                 (QStringList{"Edit label", "Re-authenticate (fix stale token) [off]",
                              "Open Claude desktop as this account [off]", "Exclude from auto-switch",
                              "Profiles {Work}", "---", "Remove account [off]"}));
        // describe never marks toggles as off, so a profile toggle's enabled state is checked
        // directly.
        QVERIFY(actionTitled(menu.menu(), QStringLiteral("Work"))->isEnabled());
    }

    void openDesktopWaitsForARunningSwitch()
    {
        // isSwitching is also raised by opening the desktop app; the item is off while it runs.
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        PopoverSnapshot snapshot = snapshotWith({account});
        snapshot.isSwitching = true;
        // AccountActionItems::items is called without any menu; the desktop item must still be
        // listed, only disabled.
        const auto items = AccountActionItems::items(account, snapshot);
        const auto desktop = std::find_if(items.begin(), items.end(),
                                          [](const auto& item) { return item.kind == Kind::openDesktop; });
        QVERIFY(desktop != items.end());
        QVERIFY(!desktop->enabled);
    }

    void itemsStartTheirOperations()
    {
        Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        // Stored as excluded, so the toggle reads "Include in auto-switch" and its request carries
        // flag false, the new excluded value.
        account.excludedFromAutoSwitch = true;
        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        menu.setAccount(account);
        menu.setSnapshot(snapshotWith({account}));
        menu.refill();
        // The spy is created after refill so only the three triggers below are counted.
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        actionTitled(menu.menu(), QStringLiteral("Re-authenticate (fix stale token)"))->trigger();
        actionTitled(menu.menu(), QStringLiteral("Open Claude desktop as this account"))->trigger();
        actionTitled(menu.menu(), QStringLiteral("Include in auto-switch"))->trigger();
        QCOMPARE(requested.count(), 3);
        QCOMPARE(requestAt(requested, 0).operation, Operation::reauthenticateAccount);
        QCOMPARE(requestAt(requested, 1).operation, Operation::openClaudeDesktop);
        QCOMPARE(requestAt(requested, 2).operation, Operation::setExcludedFromAutoSwitch);
        QCOMPARE(requestAt(requested, 2).flag, false);
        // Each of the three requests carries the menu's account.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(requestAt(requested, i).account->id, account.id);

        // Unsetting the flag and refilling turns the toggle into "Exclude", whose request is the
        // fourth, with flag true.
        account.excludedFromAutoSwitch.reset();
        menu.setAccount(account);
        menu.refill();
        actionTitled(menu.menu(), QStringLiteral("Exclude from auto-switch"))->trigger();
        QCOMPARE(requestAt(requested, 3).flag, true);
    }

    void profileToggleChangesThatProfileOnly()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        // Work already lists the account and Home does not, so only Work is checked, as element 1
        // shows.
        const Profile work =
            makeProfile(QStringLiteral("Work"), QStringLiteral("star"), std::nullopt, {account.id});
        const Profile home = makeProfile(QStringLiteral("Home"));
        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        menu.setAccount(account);
        menu.setSnapshot(snapshotWith({account}, {work, home}));
        menu.refill();
        QCOMPARE(describe(menu.menu()).at(1), QStringLiteral("Profiles {*Work,Home}"));

        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);
        // Each toggle asks for the opposite of the current membership: Home gives flag true, Work
        // gives flag false, each with its own profile id.
        actionTitled(menu.menu(), QStringLiteral("Home"))->trigger();
        actionTitled(menu.menu(), QStringLiteral("Work"))->trigger();
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requestAt(requested, 0).operation, Operation::setAccountInProfile);
        QCOMPARE(requestAt(requested, 0).profile->id, home.id);
        QCOMPARE(requestAt(requested, 0).flag, true);
        QCOMPARE(requestAt(requested, 1).profile->id, work.id);
        QCOMPARE(requestAt(requested, 1).flag, false);
        QCOMPARE(requestAt(requested, 1).account->id, account.id);

        // Reopening builds fresh items; the old submenu goes.
        menu.refill();
        // The old submenu only disappears once posted DeferredDelete events run; after that
        // exactly one direct child QMenu remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(menu.menu()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    void profileNamesAreShownAsTyped()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        menu.setAccount(account);
        // A name with an ampersand and markup-like text checks that neither is interpreted.
        menu.setSnapshot(snapshotWith({account}, {makeProfile(QStringLiteral("R&D <b>x</b>"))}));
        menu.refill();
        QAction* toggle = actionTitled(menu.menu(), QStringLiteral("R&&D <b>x</b>"));
        QVERIFY(toggle);
        // '&&' is the menu's form of a literal '&'; nothing is taken as a shortcut letter.
        QCOMPARE(toggle->iconText(), QStringLiteral("R&D <b>x</b>"));
    }

    void removeAsksFirst_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The title asks; the body says what follows, without asking again.
        const QString deleted = QStringLiteral("Its stored login is deleted from Vondrel.");
        // makeAccount leaves accounts inactive, so only the provider name in the title differs and
        // the message has no switch clause.
        QTest::newRow("codex") << int(AIProviderType::codex) << QStringLiteral("Remove Codex account?") << deleted;
        QTest::newRow("antigravity") << int(AIProviderType::antigravity)
                                     << QStringLiteral("Remove Antigravity account?") << deleted;
        QTest::newRow("claude") << int(AIProviderType::claudeCode) << QStringLiteral("Remove Claude Code account?")
                                << deleted;
    }
    void removeAsksFirst()
    {
        QFETCH(int, provider);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const Account account = makeAccount(AIProviderType(provider), QStringLiteral("c@example.com"));
        AccountActionsModel model;
        AccountActionsMenu menu(m_env->actions, model);
        AccountActionsHost host(m_env->actions, model);
        menu.setAccount(account);
        menu.setSnapshot(snapshotWith({account}));
        host.setAccount(account);
        host.setSnapshot(snapshotWith({account}));
        menu.refill();
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        // From the ellipsis menu, shown by the host of the same model.
        actionTitled(menu.menu(), QStringLiteral("Remove account"))->trigger();
        // Triggering the item only marks removal as pending; the host on the same model shows its
        // panel and nothing is requested yet.
        QCOMPARE(model.pendingRemoval(), true);
        QVERIFY(!host.removalPanel()->isHidden());
        QCOMPARE(host.removalTitleLabel()->text(), title);
        QCOMPARE(host.removalMessageLabel()->text(), message);
        QCOMPARE(host.removeButton()->text(), QStringLiteral("Remove"));
        QCOMPARE(host.cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(requested.count(), 0);

        // Cancel clears the pending flag and hides the panel without any request.
        host.cancelButton()->click();
        QCOMPARE(model.pendingRemoval(), false);
        QVERIFY(host.removalPanel()->isHidden());
        QCOMPARE(requested.count(), 0);

        // Only Remove emits, once, with removeAccount and this account, and it clears the pending
        // flag.
        model.setPendingRemoval(true);
        host.removeButton()->click();
        QCOMPARE(model.pendingRemoval(), false);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requestAt(requested, 0).operation, Operation::removeAccount);
        QCOMPARE(requestAt(requested, 0).account->id, account.id);
    }

    // Removing is the one destructive item: its text is red, in the menu and the confirmation.
    void removeIsDrawnAsDestructive()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        AccountActionsModel model;
        AccountActionsMenu button(m_env->actions, model);
        button.setAccount(account);
        button.setSnapshot(snapshotWith({account}));
        QMenu* menu = button.menu();
        // The menu is really shown and grabbed so colours can be sampled from the drawn pixels.
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QImage shot = menu->grab().toImage();
        saveRendering(shot, QStringLiteral("account-menu-remove"));
        QAction* remove = actionTitled(menu, QStringLiteral("Remove account"));
        QAction* edit = actionTitled(menu, QStringLiteral("Edit label"));
        QVERIFY(remove && edit);
        // actionGeometry is in logical pixels and the grab in device pixels; e.g. at ratio 2 an
        // action at (0,24) sized 200x22 is sampled at (0,48) sized 400x44.
        const qreal dpr = shot.devicePixelRatio();
        const auto box = [&](QAction* a) {
            const QRect r = menu->actionGeometry(a);
            return QRect(r.topLeft() * dpr, r.size() * dpr);
        };
        // More than 10 red pixels counts as red text; Edit label must have none, so a red tint
        // over the whole menu would fail.
        QVERIFY2(reddish(shot, box(remove)) > 10, "Remove account is not red");
        QCOMPARE(reddish(shot, box(edit)), 0);
        menu->hide();

        AccountActionsHost host(m_env->actions, model);
        host.setAccount(account);
        host.setSnapshot(snapshotWith({account}));
        model.setPendingRemoval(true);
        const int height = host.heightForWidth(320);
        // A non-positive height for 320 pixels falls back to the size hint height.
        host.resize(320, height > 0 ? height : host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage removeShot = host.removeButton()->grab().toImage();
        saveRendering(host.grab().toImage(), QStringLiteral("account-remove-confirmation"));
        QVERIFY2(reddish(removeShot, removeShot.rect()) > 10, "Remove is not red");
        const QImage cancelShot = host.cancelButton()->grab().toImage();
        // Cancel must draw with no red pixels at all.
        QCOMPARE(reddish(cancelShot, cancelShot.rect()), 0);
    }

    void removingTheLiveAccountSaysWhereTheLoginGoes_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("successor");
        QTest::addColumn<bool>("fullEmail");
        QTest::addColumn<QString>("message");
        // successor adds two more accounts of the same tool; fullEmail switches the host from
        // masked addresses such as nex*@*.com to full ones.
        QTest::newRow("Claude, to the next account")
            << int(AIProviderType::claudeCode) << QStringLiteral("en") << true << false
            << QStringLiteral("Its stored login is deleted from Vondrel, and Claude Code switches to nex*@*.com.");
        QTest::newRow("Claude, full addresses")
            << int(AIProviderType::claudeCode) << QStringLiteral("en") << true << true
            << QStringLiteral("Its stored login is deleted from Vondrel, and Claude Code switches to "
                              "next@example.com.");
        // With no other account the message says the tool keeps its login without a stored copy.
        QTest::newRow("Claude, no account left")
            << int(AIProviderType::claudeCode) << QStringLiteral("en") << false << false
            << QStringLiteral("Its stored login is deleted from Vondrel; Claude Code stays logged in with it, "
                              "without a stored copy.");
        // Codex and Antigravity go to the first other account of the active profile.
        QTest::newRow("Codex, profile first")
            << int(AIProviderType::codex) << QStringLiteral("en") << true << false
            << QStringLiteral("Its stored login is deleted from Vondrel, and Codex switches to pro*@*.com.");
        QTest::newRow("Codex, no account left")
            << int(AIProviderType::codex) << QStringLiteral("en") << false << false
            << QStringLiteral("Its stored login is deleted from Vondrel; Codex stays logged in with it, "
                              "without a stored copy.");
        QTest::newRow("Codex, German")
            << int(AIProviderType::codex) << QStringLiteral("de") << true << false
            << QStringLiteral("Die gespeicherte Anmeldung wird aus Vondrel gelöscht, und Codex wechselt zu "
                              "pro*@*.com.");
        QTest::newRow("Antigravity, Japanese")
            << int(AIProviderType::antigravity) << QStringLiteral("ja") << true << false
            << QString::fromUtf8("保存されたログインは Vondrel から削除され、Antigravity は pro*@*.com "
                                 "に切り替わります。");
        QTest::newRow("Claude, Japanese, none left")
            << int(AIProviderType::claudeCode) << QStringLiteral("ja") << false << false
            << QString::fromUtf8("保存されたログインは Vondrel から削除されます。Claude Code "
                                 "はこのアカウントでログインしたままになり、保存されたコピーはありません。");
    }
    void removingTheLiveAccountSaysWhereTheLoginGoes()
    {
        QFETCH(int, provider);
        QFETCH(QString, language);
        QFETCH(bool, successor);
        QFETCH(bool, fullEmail);
        QFETCH(QString, message);
        m_env->chooseLanguage(language);
        const AIProviderType tool = AIProviderType(provider);
        Account live = makeAccount(tool, QStringLiteral("live@example.com"));
        live.isActive = true;
        const Account next = makeAccount(tool, QStringLiteral("next@example.com"));
        const Account inProfile = makeAccount(tool, QStringLiteral("profiled@example.com"));
        // The live account is also made the active one of its tool through a conditional lvalue
        // choosing the snapshot field.
        PopoverSnapshot snapshot = snapshotWith(successor ? QList<Account>{live, next, inProfile} : QList<Account>{live});
        (tool == AIProviderType::claudeCode ? snapshot.activeAccount
         : tool == AIProviderType::codex    ? snapshot.activeCodexAccount
                                            : snapshot.activeAntigravityAccount) = live;
        // Claude names next@ from accounts while Codex and Antigravity name profiled@ from
        // profileAccounts, as the expected messages show.
        if (successor) {
            snapshot.tool(tool).accounts = {live, next, inProfile};
            snapshot.tool(tool).profileAccounts = {inProfile, live};
        } else {
            snapshot.tool(tool).accounts = {live};
            snapshot.tool(tool).profileAccounts = {live};
        }
        AccountActionsModel model;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* host = new AccountActionsHost(m_env->actions, model, &window);
        layout->addWidget(host);
        host->setContent(new QLabel(QStringLiteral("live@example.com")));
        host->setAccount(live);
        host->setSnapshot(snapshot);
        host->setShowFullEmail(fullEmail);
        model.setPendingRemoval(true);
        // The message is checked before showing; the window is then shown and resized only to save
        // a rendering per data row.
        QCOMPARE(host->removalMessageLabel()->text(), message);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(320, window.heightForWidth(320) > 0 ? window.heightForWidth(320)
                                                          : window.sizeHint().height());
        // Pending layout events are processed so the grab reflects the 320-pixel width.
        QCoreApplication::processEvents();
        saveRendering(window.grab().toImage(), QStringLiteral("remove-live-") + QTest::currentDataTag());
    }

    void removeIsOffWhileBusy()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        PopoverSnapshot snapshot = snapshotWith({account});
        setBusy(snapshot, QStringLiteral("isLoggingInCodex"));
        AccountActionsModel model;
        AccountActionsHost host(m_env->actions, model);
        host.setAccount(account);
        host.setSnapshot(snapshot);
        model.setPendingRemoval(true);
        // Remove is disabled while a credential action runs but Cancel is not; a mouse click on
        // the disabled button emits nothing.
        QVERIFY(!host.removeButton()->isEnabled());
        QVERIFY(host.cancelButton()->isEnabled());
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);
        QTest::mouseClick(host.removeButton(), Qt::LeftButton);
        QCOMPARE(requested.count(), 0);

        // Clearing both flags and sending the snapshot again re-enables Remove while the
        // confirmation stays open.
        snapshot.isLoggingInCodex = false;
        snapshot.isCredentialActionBusy = false;
        host.setSnapshot(snapshot);
        QVERIFY(host.removeButton()->isEnabled());
    }

    void escapeAndClosingDismissTheConfirmation()
    {
        const Account account = makeAccount(AIProviderType::antigravity, QStringLiteral("g@example.com"));
        AccountActionsModel model;
        QWidget window;
        auto* host = new AccountActionsHost(m_env->actions, model, &window);
        host->setContent(new QLabel(QStringLiteral("row")));
        host->setAccount(account);
        host->setSnapshot(snapshotWith({account}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is made active so the key click is delivered as to a focused window.
        QApplication::setActiveWindow(&window);
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        model.setPendingRemoval(true);
        QVERIFY(host->removalPanel()->isVisible());
        // Escape sent to the parent window, not to the host, cancels the pending removal.
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(model.pendingRemoval(), false);

        model.setPendingRemoval(true);
        // Hiding the window also clears the pending removal; neither path emits a request.
        window.hide();
        QCOMPARE(model.pendingRemoval(), false);
        QCOMPARE(requested.count(), 0);
    }

    void contextMenuOpensOnSecondaryClick()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        AccountActionsModel model;
        AccountActionsHost host(m_env->actions, model);
        host.setContent(new QLabel(QStringLiteral("row")));
        host.setAccount(account);
        host.setSnapshot(snapshotWith({account}));
        host.resize(200, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), host.mapToGlobal(QPoint(10, 10)));
        // The event goes to the content widget and the host must still open its menu; QTRY_VERIFY
        // retries until the menu is visible or it times out.
        QApplication::sendEvent(host.content(), &event);
        QTRY_VERIFY(host.contextMenu()->isVisible());
        QCOMPARE(describe(host.contextMenu()), (QStringList{"Edit label", "---", "Remove account"}));
        host.contextMenu()->close();
    }

    void editLabel_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no label
        QTest::addColumn<QString>("opens");
        QTest::newRow("unlabelled") << QVariant() << QString();
        QTest::newRow("labelled") << QVariant(QStringLiteral("Main")) << QStringLiteral("Main");
    }
    void editLabel()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, opens);
        Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        if (stored.isValid())
            account.customLabel = stored.toString();
        AccountActionsModel model;
        // Stale text left in the model from a cancelled edit must be replaced when editing opens.
        model.setEditingLabelText(QStringLiteral("left over from a cancelled edit"));
        AccountLabelEditor editor(m_env->actions, model);
        editor.setAccount(account);
        QCOMPARE(editor.field()->placeholderText(), QStringLiteral("Custom label"));

        // perform opens editing with the stored label, or empty text when there is none, and the
        // editor field follows the model.
        AccountActionItems::perform(Kind::editLabel, account, model, m_env->actions);
        QCOMPARE(model.isEditingLabel(), true);
        QCOMPARE(model.editingLabel(), opens);
        QCOMPARE(editor.field()->text(), opens);
    }

    void labelIsPassedAsTyped()
    {
        const Account account = makeAccount(AIProviderType::claudeCode, QStringLiteral("a@example.com"));
        AccountActionsModel model;
        AccountLabelEditor editor(m_env->actions, model);
        editor.setAccount(account);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        AccountActionItems::perform(Kind::editLabel, account, model, m_env->actions);
        // Focus is given to the field so the later Return key click reaches it.
        editor.field()->setFocus();
        // A typed tab would move the focus; insert() edits as typing does.
        editor.field()->insert(QStringLiteral("  Team A\t"));
        // Leading spaces and the tab stay in the model text; nothing is trimmed.
        QCOMPARE(model.editingLabel(), QStringLiteral("  Team A\t"));
        // Return commits: one updateAccountLabel request with the exact text and this account, and
        // editing ends.
        QTest::keyClick(editor.field(), Qt::Key_Return);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requestAt(requested, 0).operation, Operation::updateAccountLabel);
        QCOMPARE(requestAt(requested, 0).text, std::optional<QString>(QStringLiteral("  Team A\t")));
        QCOMPARE(requestAt(requested, 0).account->id, account.id);
        QCOMPARE(model.isEditingLabel(), false);

        // The check mark commits too, an empty field as an empty text (never absent).
        AccountActionItems::perform(Kind::editLabel, account, model, m_env->actions);
        // The field is emptied by clear, and a Backspace on the empty field changes nothing before
        // the commit button is clicked.
        editor.field()->clear();
        QTest::keyClick(editor.field(), Qt::Key_Backspace);
        editor.commitButton()->click();
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requestAt(requested, 1).text, std::optional<QString>(QString()));
    }

    void cancelPassesNothing()
    {
        const Account account = makeAccount(AIProviderType::codex, QStringLiteral("c@example.com"));
        AccountActionsModel model;
        AccountLabelEditor editor(m_env->actions, model);
        editor.setAccount(account);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy requested(&m_env->actions, &PopoverActions::requested);

        AccountActionItems::perform(Kind::editLabel, account, model, m_env->actions);
        QTest::keyClicks(editor.field(), QStringLiteral("abc"));
        // Cancel ends editing and drops the typed "abc".
        editor.cancelButton()->click();
        QCOMPARE(model.isEditingLabel(), false);

        AccountActionItems::perform(Kind::editLabel, account, model, m_env->actions);
        QCOMPARE(editor.field()->text(), QString()); // the stored label again, not "abc"
        QTest::keyClicks(editor.field(), QStringLiteral("xyz"));
        // Escape in the field cancels the same way; neither path sends a request.
        QTest::keyClick(editor.field(), Qt::Key_Escape);
        QCOMPARE(model.isEditingLabel(), false);
        QCOMPARE(requested.count(), 0);
    }
};

// QTEST_MAIN creates a QApplication, which the tests need because they show, grab and click real
// widgets.
QTEST_MAIN(TestAccountActions)
#include "TestAccountActions.moc"
