#pragma once

#include "core/Account.h"
#include "popover/PopoverSnapshot.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace vondrel {

class PopoverActions;
class PopoverButton;
class Spinner;
class TextLabel;

// The "Add" menu at the trailing end of a tool card's header, or, while a login or import of
// that tool runs, a progress row with its waiting text and (Codex, Antigravity) "Cancel".
class AddAccountMenu : public QWidget {
    Q_OBJECT
public:
    AddAccountMenu(AIProviderType provider, PopoverActions& actions, QWidget* parent = nullptr);

    // The items' texts in order, and the progress row's text, for a tool.
    static QStringList itemTexts(AIProviderType provider);
    static QString progressText(AIProviderType provider);
    static bool hasCancel(AIProviderType provider);

    void setSnapshot(const PopoverSnapshot& snapshot);

    AIProviderType provider() const { return m_provider; }
    bool showsProgress() const;
    QToolButton* menuButton() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    QWidget* progressRow() const { return m_progress; }
    TextLabel* progressLabel() const { return m_progressLabel; }
    PopoverButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // "Add current login" of the Claude Code menu: the host shows its confirmation.
    void addCurrentLoginRequested();

private:
    AIProviderType m_provider;
    PopoverActions& m_actions;
    QToolButton* m_button;
    QMenu* m_menu;
    QWidget* m_progress;
    Spinner* m_spinner;
    TextLabel* m_progressLabel;
    PopoverButton* m_cancel;
};

} // namespace vondrel
