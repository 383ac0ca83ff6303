#pragma once

#include "core/Account.h"
#include "core/Profile.h"
#include "popover/PopoverSnapshot.h"

#include <QList>
#include <QString>

class QMenu;

namespace vondrel {

class AccountActionsModel;
class PopoverActions;

// The per-account items that both the ellipsis menu and the context menu show, built from
// one snapshot each time a menu opens.
class AccountActionItems {
public:
    enum class Kind { editLabel, reauthenticate, openDesktop, autoSwitch, profiles, divider, remove };

    struct ProfileToggle {
        Profile profile;
        bool checked = false; // membership when the items were built
        bool operator==(const ProfileToggle&) const = default;
    };

    struct Item {
        Kind kind = Kind::divider;
        QString title; // localised; a divider has none
        bool enabled = true;
        QList<ProfileToggle> toggles; // the "Profiles" submenu
        bool operator==(const Item&) const = default;
    };

    static QList<Item> items(const Account& account, const PopoverSnapshot& snapshot);

    // Clears `menu` and fills it with the items; choosing one acts through `model` and
    // `actions`. The menu's actions and submenus belong to the menu.
    static void fill(QMenu* menu, const Account& account, const PopoverSnapshot& snapshot,
                     AccountActionsModel& model, PopoverActions& actions);

    // What choosing an item (other than a profile toggle) does.
    static void perform(Kind kind, const Account& account, AccountActionsModel& model,
                        PopoverActions& actions);

    // A text shown as it is in a menu: '&' would otherwise mark a shortcut letter.
    static QString menuText(const QString& text);
};

} // namespace vondrel
