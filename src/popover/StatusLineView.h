#pragma once

#include "core/Account.h"
#include "popover/GroupStatusRows.h"

#include <QPointer>
#include <QWidget>

namespace vondrel {

class HoverTip;
class PopoverActions;
class PopoverButton;
class SymbolView;
class TextLabel;

// A headline account's usage status: its error with the remedy ("Re-login" for an expired
// Claude Code login), or the waiting row.
class StatusLineView : public QWidget {
    Q_OBJECT
public:
    explicit StatusLineView(PopoverActions& actions, QWidget* parent = nullptr);

    void setContent(const std::optional<PopoverSnapshot::UsageErrorState>& error, const Account& account,
                    const QString& expiredText, bool busy);

    const GroupStatusRows::StatusLineLook& look() const { return m_look; }
    SymbolView* symbol() const { return m_symbol; }
    TextLabel* label() const { return m_label; }
    // The hover tip of an error; none on the waiting row.
    HoverTip* tip() const;
    PopoverButton* reloginButton() const { return m_relogin; }

private:
    PopoverActions& m_actions;
    Account m_account;
    GroupStatusRows::StatusLineLook m_look;
    SymbolView* m_symbol;
    TextLabel* m_label;
    QPointer<HoverTip> m_tip;
    PopoverButton* m_relogin;
};

} // namespace vondrel
