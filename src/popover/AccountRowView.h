#pragma once

#include "core/Account.h"
#include "popover/AccountRowContent.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverEnvironment.h"
#include "popover/PopoverSnapshot.h"
#include "ui/LimitBarColors.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vondrel {

class AccountActionsHost;
class AccountActionsMenu;
class AccountActionsModel;
class AccountLabelEditor;
class Badge;
class HoverTip;
class LimitBar;
class PopoverButton;
class Spinner;
class SymbolView;
class NameLabel;
class TextLabel;

// One stored account of a tool card that is not its headline account: dot, name and plan,
// compact 5-hour and weekly bars (or the usage error's icon and text) whose tip tells the
// full reading, the
// extra-usage bolt, "Switch" and the actions menu, and a hint once the reading is stale.
// The row owns its actions model; the card keeps the row while the account stays, so an
// edit, an open confirmation and a running switch survive new snapshots.
class AccountRowView : public QWidget {
    Q_OBJECT
public:
    AccountRowView(const PopoverEnvironment& environment, const Account& account, QWidget* parent = nullptr);
    ~AccountRowView() override;

    // The account's stored copy is taken from the snapshot by id when it is there.
    void setSnapshot(const PopoverSnapshot& snapshot);

    const Account& account() const { return m_account; }
    AccountActionsModel& actionsModel() const { return *m_model; }
    const AccountRowContent& content() const { return m_content; }
    bool isSwitchingThis() const { return m_switchSerial != 0; }

    // For tests, grabs and the card.
    AccountActionsHost* host() const { return m_host; }
    AccountActionsMenu* actionsMenu() const { return m_menu; }
    AccountLabelEditor* labelEditor() const { return m_editor; }
    PopoverButton* switchButton() const { return m_switch; }
    Spinner* switchSpinner() const { return m_spinner; }
    NameLabel* nameLabel() const { return m_name; }
    Badge* planChip() const { return m_chip; }
    LimitBar* bar() const { return m_bar; }
    LimitBar* weeklyBar() const { return m_weeklyBar; }
    // The readings' labels ("5h", "7d" or a Codex window) before each bar.
    TextLabel* barLabel() const { return m_barLabel; }
    TextLabel* weeklyBarLabel() const { return m_weeklyLabel; }
    SymbolView* errorIcon() const { return m_errorIcon; }
    TextLabel* errorText() const { return m_errorText; }
    SymbolView* bolt() const { return m_bolt; }
    QWidget* staleHint() const { return m_stale; }
    TextLabel* staleHintLabel() const { return m_staleText; }
    QTimer* staleTimer() { return &m_staleTimer; }
    // The tip of the usage block; empty when it has none.
    QString usageTip() const;
    // Recomputes the times (stale hint, countdowns) as the one-second tick does.
    void updateTimes();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool showFullEmail() const;
    void redraw();
    void syncName();
    void syncUsage();
    void syncSwitch();
    void syncStale();
    static void setTip(QPointer<HoverTip>& slot, QWidget* on, const QString& tip);
    void startSwitch();
    void onEnded(const PopoverActions::Request& request);

    PopoverEnvironment m_environment;
    Account m_account;
    PopoverSnapshot m_snapshot;
    AccountRowContent m_content;
    AccountActionsModel* m_model;
    AccountActionsHost* m_host;
    QWidget* m_nameRow;
    NameLabel* m_name;
    Badge* m_chip;
    AccountLabelEditor* m_editor;
    TextLabel* m_barLabel;
    LimitBar* m_bar;
    TextLabel* m_weeklyLabel;
    LimitBar* m_weeklyBar;
    QWidget* m_errorBox;
    SymbolView* m_errorIcon;
    TextLabel* m_errorText;
    QPointer<HoverTip> m_barTip;
    QPointer<HoverTip> m_weeklyTip;
    QPointer<HoverTip> m_iconTip;
    SymbolView* m_bolt;
    PopoverButton* m_switch;
    Spinner* m_spinner;
    AccountActionsMenu* m_menu;
    QWidget* m_stale;
    TextLabel* m_staleText;
    QTimer m_staleTimer;
    QWidget* m_spinnerBox;
    quint64 m_switchSerial = 0; // the running switch this row asked for; 0 when none
    bool m_inSwitchCall = false;
    bool m_endedDuringCall = false;
};

} // namespace vondrel
