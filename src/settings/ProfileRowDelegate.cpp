/*
 * Paints each profile row in two passes, each wrapped in its own save/restore: first a translucent
 * rounded highlight for a selected or hovered row, then the symbol, an optional active dot and the
 * name. Every value drawn comes from the item's roles (display text, symbol, resolved colour,
 * active flag), so whoever fills the list only has to set those roles. The size hint keeps the
 * style's width and only raises the height to rowHeight.
 */
#include "settings/ProfileRowDelegate.h"

#include "shared/Symbols.h"
#include "shared/SystemColors.h"

#include <QPainter>

namespace vondrel {

namespace {
constexpr int margin = 8;
constexpr int iconFrame = 18;
constexpr int iconSide = 15;
constexpr int gap = 8;
constexpr double dotSide = 7;
} // namespace

void ProfileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Selection and hover are read from the incoming option, not the initialised copy; the copy is
    // used only for its font and font metrics.
    const bool selected = option.state & QStyle::State_Selected;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A light sidebar selection, so the symbol keeps its own colour on it.
    if (selected || (option.state & QStyle::State_MouseOver)) {
        QColor fill = option.palette.color(QPalette::Highlight);
        // A selected row is filled at 22% of the highlight colour and a hovered one at 8%, with
        // the rectangle inset 4 px at the sides and 1 px at the top and bottom.
        fill.setAlphaF(selected ? 0.22 : 0.08);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
    }
    painter->restore();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(margin, 0, -margin, 0);
    // Centres the 15 px icon in the 18 px frame, (18 − 15) / 2 = 1.5 px from the inner margin, and
    // vertically on the row.
    const QRectF icon(r.left() + (iconFrame - iconSide) / 2.0, r.center().y() + 0.5 - iconSide / 2.0,
                      iconSide, iconSide);
    Symbols::paint(*painter, icon, index.data(symbolRole).toString(), index.data(colorRole).value<QColor>());

    const bool active = index.data(activeRole).toBool();
    int right = r.right();
    if (active) {
        const QRectF dot(r.right() - dotSide, r.center().y() + 0.5 - dotSide / 2, dotSide, dotSide);
        painter->setPen(Qt::NoPen);
        painter->setBrush(SystemColors::green().resolve(option.palette));
        painter->drawEllipse(dot);
        // The text's right edge stops 8 px before the dot, so a long name is elided before it
        // reaches the dot.
        right = int(dot.left()) - gap;
    }

    // Text starts after the icon frame and the gap, 18 + 8 = 26 px past the inner margin. Without
    // an active dot it runs to the inner right margin.
    const QRect textRect(r.left() + iconFrame + gap, r.top(), right - (r.left() + iconFrame + gap),
                         r.height());
    // One line: breaks inside a stored name read as spaces.
    QString oneLine = index.data(Qt::DisplayRole).toString();
    for (QChar& c : oneLine)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    // Elides against the width left over, so the name never runs under the dot.
    const QString name = opt.fontMetrics.elidedText(oneLine, Qt::ElideRight, textRect.width());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter->restore();
}

QSize ProfileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A row is never shorter than rowHeight (28 px); a taller hint from the style is kept.
    size.setHeight(std::max(size.height(), rowHeight));
    return size;
}

} // namespace vondrel
