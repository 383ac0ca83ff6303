/*
 * Provides the inline label field and its check and cross buttons, all driven by the shared
 * AccountActionsModel. Typing writes into the model's editing text. The model's changed signal
 * writes back into the field only when the two differ. commit sends the model's text to
 * PopoverActions and ends editing, while cancel only ends it. The owner watches the model's
 * editing flag and swaps this editor back for the name when it drops.
 */
#include "popover/AccountLabelEditor.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/AccountActionsModel.h"
#include "popover/PopoverActions.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/PopoverButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace vondrel {

AccountLabelEditor::AccountLabelEditor(PopoverActions& actions, AccountActionsModel& model, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(L10n::text("Custom label"));
    m_field->setFont(TextStyles::font(TextStyle::Callout));
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    // textEdited fires only for user edits and not for setText, so the text that syncFromModel
    // writes into the field is not echoed back into the model.
    connect(m_field, &QLineEdit::textEdited, &m_model, &AccountActionsModel::setEditingLabelText);
    connect(m_field, &QLineEdit::returnPressed, this, &AccountLabelEditor::commit);
    row->addWidget(m_field, 1);

    m_commit = new PopoverButton(PopoverButton::Kind::plain, QString(), this);
    m_commit->setSymbol(QStringLiteral("checkmark.circle.fill"));
    m_commit->setTint(SystemColors::green());
    connect(m_commit, &QAbstractButton::clicked, this, &AccountLabelEditor::commit);
    row->addWidget(m_commit);

    m_cancel = new PopoverButton(PopoverButton::Kind::plain, QString(), this);
    m_cancel->setSymbol(QStringLiteral("xmark.circle.fill"));
    m_cancel->setTint(Colors::textSecondary());
    connect(m_cancel, &QAbstractButton::clicked, this, &AccountLabelEditor::cancel);
    row->addWidget(m_cancel);

    connect(&m_model, &AccountActionsModel::changed, this, &AccountLabelEditor::syncFromModel);
    syncFromModel();
}

void AccountLabelEditor::setAccount(const Account& account)
{
    m_account = account;
}

void AccountLabelEditor::commit()
{
    // Without an active edit there is nothing to save, so a Return or a click that arrives after
    // the edit ended is ignored.
    if (!m_model.isEditingLabel())
        return;
    // Passed as typed, never as absent: the state trims it and clears a blank label.
    m_actions.updateAccountLabel(m_account, m_model.editingLabel());
    // Clearing the flag only after the update means the text already sent is the one the user saw.
    m_model.setEditingLabel(false);
}

void AccountLabelEditor::cancel()
{
    m_model.setEditingLabel(false);
}

void AccountLabelEditor::syncFromModel()
{
    // Comparing first keeps setText from resetting the cursor and selection on every model change,
    // including changes to the other two model fields.
    if (m_field->text() != m_model.editingLabel())
        m_field->setText(m_model.editingLabel());
}

void AccountLabelEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field is the one control of the popover that takes focus: it is typed into.
    m_field->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, the first keystroke replaces the current label.
    m_field->selectAll();
}

bool AccountLabelEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape ends the edit only; the popover stays open.
        cancel();
        // Returning true stops the line edit from handling the key itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vondrel
