/*
 * Holds the three pieces of per-account view state and emits changed only when a setter receives a
 * value that differs from the stored one.
 */
#include "popover/AccountActionsModel.h"

namespace vondrel {

AccountActionsModel::AccountActionsModel(QObject* parent) : QObject(parent) {}

void AccountActionsModel::setEditingLabel(bool editing)
{
    // The early return on an equal value keeps listeners from redrawing when nothing moved.
    if (editing == m_isEditingLabel)
        return;
    m_isEditingLabel = editing;
    Q_EMIT changed();
}

void AccountActionsModel::setEditingLabelText(const QString& text)
{
    if (text == m_editingLabel)
        return;
    m_editingLabel = text;
    Q_EMIT changed();
}

void AccountActionsModel::setPendingRemoval(bool pending)
{
    if (pending == m_pendingRemoval)
        return;
    m_pendingRemoval = pending;
    Q_EMIT changed();
}

} // namespace vondrel
