#pragma once

#include "state/AddLoginQuestion.h"

#include <QWidget>
#include <optional>

namespace vondrel {

class PopoverActions;
class PopoverButton;
class TextLabel;

// The Claude Code card's inline confirmation before the current login is taken over.
class AddCurrentLoginConfirm : public QWidget {
    Q_OBJECT
public:
    explicit AddCurrentLoginConfirm(PopoverActions& actions, QWidget* parent = nullptr);

    // Disables "Add Account" while a credential action runs; "Cancel" stays usable.
    void setBusy(bool busy);
    // What the confirmation says it will store, and the login it read for that, handed back
    // with "Add Account"; none while it is still reading ("Add Account" waits for it).
    void setQuestion(const QString& text, const std::optional<AskedLogin>& asked);

    TextLabel* message() const { return m_message; }
    PopoverButton* cancelButton() const { return m_cancel; }
    PopoverButton* addButton() const { return m_add; }

Q_SIGNALS:
    // "Cancel", or "Add Account" just before it adds: the host hides the panel.
    void dismissed();

private:
    PopoverActions& m_actions;
    TextLabel* m_message;
    PopoverButton* m_cancel;
    PopoverButton* m_add;
    std::optional<AskedLogin> m_asked;
    bool m_busy = false;
};

} // namespace vondrel
