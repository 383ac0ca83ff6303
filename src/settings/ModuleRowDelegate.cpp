/*
 * Paints each editor row as the standard item, then draws the module's strip view on the right
 * side of it. Row heights are sized to fit that view.
 */
#include "settings/ModuleRowDelegate.h"

#include "settings/ModuleEditor.h"
#include "ui/MenuBarModule.h"

#include <QPainter>
#include <cmath>

namespace vondrel {

namespace {
constexpr int rightPadding = 10;
constexpr int verticalPadding = 2;
} // namespace

ModuleRowDelegate::ModuleRowDelegate(const ModuleEditor& editor, QObject* parent)
    : QStyledItemDelegate(parent), m_editor(editor)
{
}

void ModuleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The base paint draws the check box, handle icon and title first, so the module view lands on
    // top of them.
    QStyledItemDelegate::paint(painter, option, index);
    const auto module = menuBarModuleFromRawValue(index.data(Qt::UserRole).toString());
    if (!module)
        return;
    const MenuBarModuleView view = m_editor.moduleView(*module);
    const QSizeF size = view.size();
    // The view is right-aligned 10 px from the row's right edge and centred vertically. For
    // example, a 22 px view in a 30 px row starts 4 px below the top.
    const QPointF topLeft(option.rect.right() - rightPadding - size.width(),
                          option.rect.top() + (option.rect.height() - size.height()) / 2);
    // save and restore keep the antialiasing and reduced opacity from affecting later rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (index.data(Qt::CheckStateRole).toInt() != Qt::Checked)
        painter->setOpacity(ModuleEditor::disabledOpacity);
    view.paint(*painter, topLeft, option.palette);
    painter->restore();
}

QSize ModuleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    qreal module = ModuleEditor::labelRowHeight + ModuleEditor::valueRowHeight;
    if (const auto kind = menuBarModuleFromRawValue(index.data(Qt::UserRole).toString()))
        module = std::max(module, m_editor.moduleView(*kind).size().height());
    // Example: a 22 px module view gives 22 + 4 + 4 = 30, and the larger of that and the standard
    // hint is used.
    hint.setHeight(std::max(hint.height(), int(std::ceil(module)) + 2 * verticalPadding + 4));
    return hint;
}

} // namespace vondrel
