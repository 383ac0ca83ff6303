#pragma once

#include "core/Account.h"
#include "popover/PopoverSnapshot.h"

#include <QWidget>

class QMenu;
class QShortcut;
class QVBoxLayout;

namespace vondrel {

class AccountActionsModel;
class PopoverActions;
class PopoverButton;
class TextLabel;

// Wraps an account's owner (a row, a card's headline block): a secondary click anywhere on
// it opens the same items as its ellipsis menu, and below it the removal confirmation
// appears inline while the model asks for it (a dialog would close the popover). "Cancel",
// Escape and the popover closing dismiss the confirmation.
class AccountActionsHost : public QWidget {
    Q_OBJECT
public:
    AccountActionsHost(PopoverActions& actions, AccountActionsModel& model, QWidget* parent = nullptr);

    // The owner's content; the host takes it over.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setAccount(const Account& account);
    void setSnapshot(const PopoverSnapshot& snapshot);
    // Addresses in the confirmation are masked unless this is on (pref::showFullEmail).
    void setShowFullEmail(bool full);

    // The confirmation's texts for an account of any tool. Removing the live Claude Code
    // account moves the tool's login to the next stored one, which the message names.
    static QString removalTitle(const Account& account);
    static QString removalMessage(const Account& account, const PopoverSnapshot& snapshot,
                                  bool showFullEmail);

    // For tests and grabs.
    QMenu* contextMenu() const { return m_contextMenu; }
    QWidget* removalPanel() const { return m_panel; }
    TextLabel* removalTitleLabel() const { return m_title; }
    TextLabel* removalMessageLabel() const { return m_message; }
    PopoverButton* removeButton() const { return m_remove; }
    PopoverButton* cancelButton() const { return m_cancel; }
    // Fills the context menu as a secondary click does.
    void refillContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void confirmRemoval();

    PopoverActions& m_actions;
    AccountActionsModel& m_model;
    Account m_account;
    PopoverSnapshot m_snapshot;
    bool m_showFullEmail = false;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QMenu* m_contextMenu;
    QWidget* m_panel;
    TextLabel* m_title;
    TextLabel* m_message;
    PopoverButton* m_remove;
    PopoverButton* m_cancel;
    QShortcut* m_escape;
};

} // namespace vondrel
