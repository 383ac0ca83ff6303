/*
 * Turns an `Account` and a `PopoverSnapshot` into plain `Item` values, then into `QAction`s on a
 * menu, and dispatches each choice. `items` decides which entries appear and which are enabled.
 * `fill` clears the menu and connects each action to a lambda that captures the account and the
 * item kind by value. The lambda also holds `QPointer` guards to the model and the actions object,
 * so a trigger that arrives after either is destroyed does nothing. `perform` either changes
 * editing or removal state on the model or calls into `PopoverActions`. Profile toggles bypass
 * `perform` and call `setAccountInProfile` directly.
 */
#include "popover/AccountActionItems.h"

#include "core/L10n.h"
#include "popover/AccountActionsModel.h"
#include "popover/DestructiveItem.h"
#include "popover/PopoverActions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSet>

namespace vondrel {

QList<AccountActionItems::Item> AccountActionItems::items(const Account& account,
                                                          const PopoverSnapshot& snapshot)
{
    // While a credential action is busy, re-authenticate, open-desktop and remove are disabled.
    // Edit label, auto-switch and profiles stay enabled.
    const bool busy = snapshot.isCredentialActionBusy;
    QList<Item> list;
    list << Item{Kind::editLabel, L10n::text("Edit label"), true, {}};
    // Re-authenticate, open-desktop and auto-switch appear only for Claude Code accounts.
    if (account.provider == AIProviderType::claudeCode) {
        list << Item{Kind::reauthenticate, L10n::text("Re-authenticate (fix stale token)"), !busy, {}};
        if (snapshot.claudeDesktopInstalled)
            list << Item{Kind::openDesktop,
                         L10n::text("Open Claude desktop as this account"),
                         !busy && !snapshot.isSwitching,
                         {}};
        // A missing value counts as not excluded, and the title offers the opposite of the current
        // state.
        const bool excluded = account.excludedFromAutoSwitch.value_or(false);
        list << Item{Kind::autoSwitch,
                     excluded ? L10n::text("Include in auto-switch") : L10n::text("Exclude from auto-switch"),
                     true,
                     {}};
    }
    // With no profiles at all, no Profiles submenu is added.
    if (!snapshot.profiles.isEmpty()) {
        // Membership is taken once, as the menu is built; a toggle then reflects that moment.
        QSet<QUuid> member;
        for (const Profile& profile : snapshot.profilesContaining(account))
            member.insert(profile.id);
        Item profiles{Kind::profiles, L10n::text("Profiles"), true, {}};
        for (const Profile& profile : snapshot.profiles)
            profiles.toggles << ProfileToggle{profile, member.contains(profile.id)};
        list << profiles;
    }
    // A divider always separates the remove item from the rest, whatever the provider.
    list << Item{Kind::divider, QString(), true, {}};
    list << Item{Kind::remove, L10n::text("Remove account"), !busy, {}};
    return list;
}

void AccountActionItems::perform(Kind kind, const Account& account, AccountActionsModel& model,
                                 PopoverActions& actions)
{
    switch (kind) {
    case Kind::editLabel:
        // The editor is seeded with the current custom label, or an empty string when there is
        // none.
        model.setEditingLabelText(account.customLabel.value_or(QString()));
        model.setEditingLabel(true);
        break;
    case Kind::reauthenticate:
        actions.reauthenticateAccount(account);
        break;
    case Kind::openDesktop:
        actions.openClaudeDesktop(account);
        break;
    case Kind::autoSwitch:
        // The new value is the negation of the state in the captured account, which is a copy
        // taken when the menu was filled.
        actions.setExcludedFromAutoSwitch(account, !account.excludedFromAutoSwitch.value_or(false));
        break;
    case Kind::remove:
        // A removed account's stored login is gone for good: every tool asks first.
        model.setPendingRemoval(true);
        break;
    // Profile toggles are wired in `fill` with their own lambdas, and a divider has no action, so
    // both are no-ops here.
    case Kind::profiles:
    case Kind::divider:
        break;
    }
}

// For example, `R&D` becomes `R&&D`, which Qt shows as `R&D` with no shortcut letter.
QString AccountActionItems::menuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

void AccountActionItems::fill(QMenu* menu, const Account& account, const PopoverSnapshot& snapshot,
                              AccountActionsModel& model, PopoverActions& actions)
{
    menu->clear();
    // Submenus made by an earlier fill belong to the menu; clear() leaves them.
    for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();

    // The guards are checked when an action fires, because the menu and its connections can
    // outlive the model or the actions object.
    QPointer<AccountActionsModel> modelGuard(&model);
    QPointer<PopoverActions> actionsGuard(&actions);
    for (const Item& item : items(account, snapshot)) {
        switch (item.kind) {
        case Kind::divider:
            menu->addSeparator();
            break;
        case Kind::profiles: {
            QMenu* sub = menu->addMenu(menuText(item.title));
            for (const ProfileToggle& toggle : item.toggles) {
                QAction* action = sub->addAction(menuText(toggle.profile.name));
                action->setCheckable(true);
                action->setChecked(toggle.checked);
                action->setData(toggle.profile.id);
                // Using `menu` as the connection context ends the connection when the menu is
                // destroyed.
                QObject::connect(action, &QAction::triggered, menu,
                                 [actionsGuard, account, profile = toggle.profile](bool on) {
                                     if (actionsGuard)
                                         actionsGuard->setAccountInProfile(account, profile, on);
                                 });
            }
            break;
        }
        default: {
            QAction* action = menu->addAction(menuText(item.title));
            action->setEnabled(item.enabled);
            // The kind is stored as an int in the action's data alongside its title.
            action->setData(int(item.kind));
            if (item.kind == Kind::remove)
                DestructiveItem::mark(menu, action);
            QObject::connect(action, &QAction::triggered, menu,
                             [modelGuard, actionsGuard, account, kind = item.kind] {
                                 // Both objects must still exist; if either is gone, the choice is
                                 // silently dropped.
                                 if (modelGuard && actionsGuard)
                                     perform(kind, account, *modelGuard, *actionsGuard);
                             });
            break;
        }
        }
    }
}

} // namespace vondrel
