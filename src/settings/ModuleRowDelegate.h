#pragma once

#include <QStyledItemDelegate>

namespace vondrel {

class ModuleEditor;

// A row of the module editor: check box, drag handle and title as the list draws them, and
// on the right the module drawn as the strip draws it, faded while the row is unchecked.
// Painted rather than item widgets, so a row's drawing follows it through a drag.
class ModuleRowDelegate : public QStyledItemDelegate {
public:
    ModuleRowDelegate(const ModuleEditor& editor, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const ModuleEditor& m_editor;
};

} // namespace vondrel
