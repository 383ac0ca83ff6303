#pragma once

#include <QStyledItemDelegate>

namespace vondrel {

// Paints a sidebar row of the Profiles section: the profile's symbol in its colour in an
// 18 px frame, the name on one line (elided), and a green dot for the active profile.
class ProfileRowDelegate : public QStyledItemDelegate {
public:
    enum Role {
        idRole = Qt::UserRole, // QUuid
        symbolRole,            // QString, drawn through the symbol table only
        colorRole,             // QColor, already resolved
        activeRole,            // bool
    };
    static constexpr int rowHeight = 28;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vondrel
