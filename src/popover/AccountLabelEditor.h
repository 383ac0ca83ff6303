#pragma once

#include "core/Account.h"

#include <QWidget>

class QLineEdit;

namespace vondrel {

class AccountActionsModel;
class PopoverActions;
class PopoverButton;

// Edits an account's custom label in place of its name: Return or the check mark saves the
// field as typed (the state trims it), the cross or Escape leaves the label as it was.
class AccountLabelEditor : public QWidget {
    Q_OBJECT
public:
    AccountLabelEditor(PopoverActions& actions, AccountActionsModel& model, QWidget* parent = nullptr);

    void setAccount(const Account& account);

    void commit();
    void cancel();

    QLineEdit* field() const { return m_field; }
    PopoverButton* commitButton() const { return m_commit; }
    PopoverButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncFromModel();

    PopoverActions& m_actions;
    AccountActionsModel& m_model;
    Account m_account;
    QLineEdit* m_field;
    PopoverButton* m_commit;
    PopoverButton* m_cancel;
};

} // namespace vondrel
