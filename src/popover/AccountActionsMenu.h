#pragma once

#include "core/Account.h"
#include "popover/PopoverSnapshot.h"

#include <QToolButton>

class QMenu;

namespace vondrel {

class AccountActionsModel;
class PopoverActions;

// The ellipsis at the end of an account's row: a pull-down of the account's action items,
// filled from the latest snapshot each time it opens. No indicator, no focus.
class AccountActionsMenu : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 18;

    AccountActionsMenu(PopoverActions& actions, AccountActionsModel& model, QWidget* parent = nullptr);

    void setAccount(const Account& account);
    void setSnapshot(const PopoverSnapshot& snapshot);

    // Fills the menu as opening it does (also for tests).
    void refill();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopoverActions& m_actions;
    AccountActionsModel& m_model;
    Account m_account;
    PopoverSnapshot m_snapshot;
    QMenu* m_menu;
};

} // namespace vondrel
