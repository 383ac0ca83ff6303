#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverEnvironment.h"
#include "popover/PopoverSnapshot.h"
#include "popover/ProviderGroupRules.h"
#include "ui/GroupCard.h"

#include <QHash>
#include <QList>
#include <QUuid>

class QVBoxLayout;

namespace vondrel {

class AccountActionsHost;
class AccountActionsMenu;
class AccountActionsModel;
class AccountLabelEditor;
class AccountRowView;
class AddAccountMenu;
class AddCurrentLoginConfirm;
class Badge;
class GroupDivider;
class HeadlineLimitsView;
class NameLabel;
class PopoverButton;
class Spinner;
class SymbolView;
class TextLabel;

// One tool's card: its headline account with badges, plan, "Switch", actions
// and limits, the tool's other accounts of the profile (five until expanded),
// or its empty or tool-missing state; the add menu sits in the header. Made
// once and updated in place: the card keeps its confirmation, expansion, switch
// progress and actions model, and the rows by account id.
class ProviderGroupView : public GroupCard {
    Q_OBJECT
public:
    ProviderGroupView(AIProviderType provider, const PopoverEnvironment& environment,
                      QWidget* parent = nullptr);
    ~ProviderGroupView() override;

    void setSnapshot(const PopoverSnapshot& snapshot);

    AIProviderType provider() const { return m_provider; }
    ProviderGroupRules::ContentState state() const { return m_state; }
    bool showingAddConfirm() const { return m_showingAddConfirm; }
    bool showAllRows() const { return m_showAllRows; }
    bool isSwitchingLive() const { return m_switchSerial != 0; }
    AccountActionsModel& liveActions() const { return *m_liveActions; }

    // For tests and grabs.
    AddAccountMenu* addMenu() const { return m_addMenu; }
    AddCurrentLoginConfirm* confirm() const { return m_confirm; }
    QWidget* toolMissingRow() const { return m_toolMissing; }
    // The line about a live login no stored account holds, with its add button.
    QWidget* unstoredLoginRow() const { return m_unstored; }
    TextLabel* unstoredLoginLabel() const { return m_unstoredText; }
    PopoverButton* addCurrentLoginButton() const { return m_addCurrent; }
    PopoverButton* setUpButton() const { return m_setUp; }
    QWidget* emptyButtonsState() const { return m_emptyButtons; }
    TextLabel* addYourAccountLabel() const { return m_addYour; }
    // The two buttons of the Codex or Antigravity empty state, left to right.
    QList<PopoverButton*> emptyButtons() const;
    QWidget* emptyPlainState() const { return m_emptyPlain; }
    TextLabel* emptyLabel() const { return m_emptyText; }
    PopoverButton* emptyLoginButton() const { return m_emptyLogin; }
    QWidget* liveBlock() const { return m_liveBlock; }
    AccountActionsHost* host() const { return m_host; }
    SymbolView* dot() const { return m_dot; }
    NameLabel* nameLabel() const { return m_name; }
    Badge* badge() const { return m_badge; }
    Badge* planChip() const { return m_chip; }
    PopoverButton* switchButton() const { return m_switch; }
    Spinner* switchSpinner() const { return m_spinner; }
    AccountActionsMenu* actionsMenu() const { return m_menu; }
    AccountLabelEditor* labelEditor() const { return m_editor; }
    TextLabel* emailLine() const { return m_email; }
    HeadlineLimitsView* limits() const { return m_limits; }
    // The rows shown, top first.
    QList<AccountRowView*> visibleRows() const;
    int rowCount() const { return int(m_rows.size()); }
    PopoverButton* toggleButton() const { return m_toggle; }

private:
    struct Row {
        GroupDivider* divider = nullptr;
        AccountRowView* view = nullptr;
    };

    void openAddConfirm();
    // The card's sections, top to bottom; each returns what goes into the content column.
    QWidget* makeConfirm();
    QWidget* makeToolMissingRow();
    QWidget* makeUnstoredLoginRow();
    QWidget* makeEmptyButtons();
    QWidget* makeEmptyPlain();
    QWidget* makeLiveBlock();
    QWidget* makeHeadlineHeader(QWidget* live);
    QWidget* makeRowsBox();
    QWidget* makeToggleBox();

    void redraw();
    void syncHeadline(const PopoverSnapshot::PopoverAccount& headline);
    void syncRows();
    void startSwitch();
    void onEnded(const PopoverActions::Request& request);

    AIProviderType m_provider;
    PopoverEnvironment m_environment;
    PopoverSnapshot m_snapshot;
    ProviderGroupRules::ContentState m_state = ProviderGroupRules::ContentState::empty;
    bool m_showingAddConfirm = false;
    // The add question's round when the confirmation opened: it waits for a newer one.
    quint64 m_questionOpenedAt = 0;
    // The last round seen; none before the first snapshot.
    std::optional<quint64> m_questionSeen;
    bool m_showAllRows = false;
    quint64 m_switchSerial = 0;
    bool m_inSwitchCall = false;
    bool m_endedDuringCall = false;
    std::optional<Account> m_headline;
    AccountActionsModel* m_liveActions;

    AddAccountMenu* m_addMenu;
    QWidget* m_confirmBox;
    AddCurrentLoginConfirm* m_confirm;
    QWidget* m_toolMissing;
    PopoverButton* m_setUp;
    QWidget* m_unstored;
    TextLabel* m_unstoredText;
    PopoverButton* m_addCurrent;
    QWidget* m_emptyButtons;
    TextLabel* m_addYour;
    PopoverButton* m_emptyLogIn;
    PopoverButton* m_emptyImport;
    QWidget* m_emptyPlain;
    TextLabel* m_emptyText;
    PopoverButton* m_emptyLogin;
    QWidget* m_liveBlock;
    AccountActionsHost* m_host;
    SymbolView* m_dot;
    NameLabel* m_name;
    AccountLabelEditor* m_editor;
    Badge* m_badge;
    Badge* m_chip;
    QWidget* m_spacer;
    PopoverButton* m_switch;
    Spinner* m_spinner;
    AccountActionsMenu* m_menu;
    TextLabel* m_email;
    HeadlineLimitsView* m_limits;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rowsLayout;
    QHash<QUuid, Row> m_rows;
    QList<QUuid> m_rowOrder;
    QWidget* m_toggleBox;
    PopoverButton* m_toggle;
};

} // namespace vondrel
