/*
 * Shows an inline question with Cancel and Add Account. The host fills in the text and the login
 * it read through setQuestion, and setBusy gates Add Account. Either button emits dismissed so the
 * host can hide the panel.
 */
#include "popover/AddCurrentLoginConfirm.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/PopoverActions.h"
#include "shared/TextStyles.h"
#include "ui/PopoverButton.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vondrel {

AddCurrentLoginConfirm::AddCurrentLoginConfirm(PopoverActions& actions, QWidget* parent)
    : QWidget(parent), m_actions(actions)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_message =
        new TextLabel(L10n::text("This will capture the currently logged-in Claude Code account."), this);
    m_message->setFont(TextStyles::font(TextStyle::Caption));
    m_message->setColor(Colors::textSecondary());
    m_message->setMaxLines(0);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = new PopoverButton(PopoverButton::Kind::bordered, L10n::text("Cancel"), this);
    m_add = new PopoverButton(PopoverButton::Kind::borderedProminent, L10n::text("Add Account"), this);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &AddCurrentLoginConfirm::dismissed);
    // The login is copied before dismissed is emitted, because a slot on that signal may call
    // setQuestion and replace m_asked. A click with no login yet does nothing.
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (!m_asked)
            return;
        const AskedLogin asked = *m_asked;
        Q_EMIT dismissed();
        m_actions.addAccount(asked);
    });
}

void AddCurrentLoginConfirm::setQuestion(const QString& text, const std::optional<AskedLogin>& asked)
{
    m_message->setText(text);
    m_asked = asked;
    // Both setters recompute the same condition, a login present and not busy, so the order of
    // their calls does not matter.
    m_add->setEnabled(!m_busy && m_asked);
}

void AddCurrentLoginConfirm::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!m_busy && m_asked);
}

} // namespace vondrel
