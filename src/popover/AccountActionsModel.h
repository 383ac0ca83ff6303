#pragma once

#include <QObject>
#include <QString>

namespace vondrel {

// The per-account view state shared by an owner's actions menu, context menu, label editor
// and removal panel. Each owner (an account row, a card's headline block) keeps its own for
// as long as it exists, so an edit or an open confirmation survives redraws.
class AccountActionsModel : public QObject {
    Q_OBJECT
public:
    explicit AccountActionsModel(QObject* parent = nullptr);

    bool isEditingLabel() const { return m_isEditingLabel; }
    const QString& editingLabel() const { return m_editingLabel; }
    bool pendingRemoval() const { return m_pendingRemoval; }

    void setEditingLabel(bool editing);
    void setEditingLabelText(const QString& text);
    void setPendingRemoval(bool pending);

Q_SIGNALS:
    // After any of the three changed.
    void changed();

private:
    bool m_isEditingLabel = false;
    QString m_editingLabel;
    bool m_pendingRemoval = false;
};

} // namespace vondrel
