/*
 * Draws the small widget: the account header, then either a centred "No accounts" line or a stack
 * of the header, a middle part and a cost footer. The middle part is an error row or two compact
 * bars. Items in the stack are kSpacing apart. Leftover height goes to spread, and only its first
 * gap is used, above the middle part. The footer is placed from the bottom edge, so it stays put
 * however tall the middle part is.
 */
#include "widget/SmallWidgetView.h"

#include "widget/WidgetDrawing.h"
#include "widget/WidgetRules.h"
#include "widget/WidgetText.h"

namespace vondrel {

namespace {

const WidgetFont kCost{WidgetTextStyle::Title3, QFont::DemiBold, true};
constexpr qreal kSpacing = 6;

qreal compactBarHeight(const WidgetCanvas& canvas)
{
    // A caption2 line, a 3-pixel gap and the bar. drawCompactBar places the bar at the row's
    // bottom + 3, matching this height.
    return canvas.lineHeight(kCaption2) + 3 + WidgetDrawing::kBarHeight;
}

void drawCompactBar(WidgetCanvas& canvas, const QRectF& rect, const char* label, std::optional<double> u)
{
    const qreal lh = canvas.lineHeight(kCaption2);
    const QString percent = WidgetRules::percentText(u);
    // The percentage is capped at half the width. The label's rectangle shrinks by that width plus
    // one spacing, so the two never overlap.
    const qreal percentWidth = std::min(canvas.measure(percent, kCaption2Value).width(), rect.width() / 2);
    const QRectF row(rect.left(), rect.top(), rect.width(), lh);
    canvas.drawText(row.adjusted(0, 0, -(percentWidth + WidgetDrawing::kDefaultSpacing), 0),
                    WidgetText::text(label), kCaption2, WidgetColor::Secondary);
    canvas.drawText(QRectF(row.right() - percentWidth, row.top(), percentWidth, lh), percent, kCaption2Value,
                    WidgetDrawing::usageColor(u), Qt::AlignRight | Qt::AlignVCenter);
    WidgetDrawing::drawUsageBar(
        canvas, QRectF(rect.left(), row.bottom() + 3, rect.width(), WidgetDrawing::kBarHeight), u);
}

} // namespace

void SmallWidgetView::draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data)
{
    const auto account = WidgetRules::activeAccount(data);
    const qreal headerHeight = WidgetDrawing::accountHeaderHeight(canvas);
    WidgetDrawing::drawAccountHeader(canvas, QRectF(rect.left(), rect.top(), rect.width(), headerHeight),
                                     account, WidgetDrawing::HeaderVariant::Small);

    if (!account) {
        const qreal lh = canvas.lineHeight(kSubheadline);
        const qreal top = rect.top() + headerHeight + kSpacing;
        // The line is centred in the space below the header. For example, with a 150-pixel rect, a
        // 20-pixel header and a 16-pixel line: top is 26, free is 102, and the text sits at 26 +
        // 51 + 3 = 80. Free is clamped at 0, so in a short rect the text sits just below the
        // header.
        const qreal free = rect.bottom() - top - lh - kSpacing;
        canvas.drawText(
            QRectF(rect.left(), top + std::max<qreal>(0, free) / 2 + kSpacing / 2, rect.width(), lh),
            WidgetText::text("No accounts"), kSubheadline, WidgetColor::Secondary);
        return;
    }

    // Items: header, space, (error row | bar, bar), space, footer, 6 apart.
    const qreal footerHeight = std::max(canvas.lineHeight(kCost), canvas.lineHeight(kCaption));
    // The two bars are items of the stack, so they stand one spacing apart.
    const qreal middleHeight =
        account->hasError ? WidgetDrawing::errorRowHeight(canvas, *account, rect.width(), kCaption, 2)
                          : 2 * compactBarHeight(canvas) + kSpacing;
    // Subtracts four spacings, following the stack comment above. Free can go negative when the
    // content is too tall; the footer is still placed from the bottom.
    const qreal free = rect.height() - headerHeight - middleHeight - footerHeight - 4 * kSpacing;
    const QList<qreal> spaces = WidgetDrawing::spread(free, {2, 2});
    // Starts below the header, one spacing, the first spread gap, then one more spacing. spaces[1]
    // is not read, because the footer is placed from the bottom edge.
    qreal y = rect.top() + headerHeight + kSpacing + spaces[0] + kSpacing;
    if (account->hasError) {
        WidgetDrawing::drawErrorRow(canvas, QRectF(rect.left(), y, rect.width(), middleHeight), *account,
                                    kCaption, 2);
    } else {
        const qreal bar = compactBarHeight(canvas);
        drawCompactBar(canvas, QRectF(rect.left(), y, rect.width(), bar), "Session",
                       account->sessionUtilization);
        // The second bar starts one bar height plus one spacing below the first, matching the
        // middle height used in the layout.
        drawCompactBar(canvas, QRectF(rect.left(), y + bar + kSpacing, rect.width(), bar), "Weekly",
                       account->weeklyUtilization);
    }
    // The footer keeps to the bottom even if the content above ran out of room.
    const qreal footerTop = rect.bottom() - footerHeight;
    const QString cost = WidgetRules::costText(data.todayCost);
    const QString today = WidgetText::text("today");
    // "today" takes at most a third of the width. The cost gets the rest less one spacing, and
    // "today" is drawn right after the cost's clamped width.
    const qreal todayWidth = std::min(canvas.measure(today, kCaption).width(), rect.width() / 3);
    const qreal costWidth = std::min(canvas.measure(cost, kCost).width(),
                                     rect.width() - todayWidth - WidgetDrawing::kDefaultSpacing);
    canvas.drawText(QRectF(rect.left(), footerTop, costWidth, footerHeight), cost, kCost, WidgetColor::Green);
    canvas.drawText(
        QRectF(rect.left() + costWidth + WidgetDrawing::kDefaultSpacing, footerTop, todayWidth, footerHeight),
        today, kCaption, WidgetColor::Tertiary);
}

} // namespace vondrel
