/*
 * Draws the pieces the widget views share onto a WidgetCanvas and shares free height among
 * flexible spaces. Each measuring function is paired with a drawing function that uses the same
 * fonts, gaps and width floor: planCapsuleSize with drawPlanCapsule, errorRowHeight with
 * drawErrorRow, and accountHeaderHeight with drawAccountHeader. That way a height worked out first
 * matches what is drawn later. Bar colours come from the usage level WidgetRules assigns. No state
 * is kept besides the font constants.
 */
#include "widget/WidgetDrawing.h"

#include "widget/WidgetRules.h"
#include "widget/WidgetText.h"

#include <algorithm>

namespace vondrel::WidgetDrawing {

namespace {

// The measuring and drawing functions both read these fonts, so a size measured with one matches
// what the other draws.
const WidgetFont kCaption{WidgetTextStyle::Caption};
const WidgetFont kCaptionSemibold{WidgetTextStyle::Caption, QFont::DemiBold};
const WidgetFont kCaption2{WidgetTextStyle::Caption2};
const WidgetFont kCaption2Medium{WidgetTextStyle::Caption2, QFont::Medium};

// Both errorRowHeight and drawErrorRow call this, so the text that is measured is the text that is
// drawn.
QString errorText(const WidgetAccountData& account)
{
    return account.errorMessage.value_or(WidgetText::text("Error"));
}

} // namespace

// Critical maps to red and High to orange; Low, and any level the switch does not list, falls
// through to green.
WidgetColor usageColor(std::optional<double> utilization)
{
    switch (WidgetRules::usageLevel(utilization)) {
    case UsageLevel::Critical:
        return WidgetColor::Red;
    case UsageLevel::High:
        return WidgetColor::Orange;
    case UsageLevel::Low:
        break;
    }
    return WidgetColor::Green;
}

qreal drawBrandMark(WidgetCanvas& canvas, const QRectF& row, const WidgetFont& font)
{
    // The symbol's rect spans the whole row height. Its side is returned so the caller can place
    // the next item after it.
    const qreal side = canvas.symbolSide(font);
    canvas.drawSymbol(QRectF(row.left(), row.top(), side, row.height()), kBrandSymbol, side,
                      WidgetColor::Brand);
    return side;
}

QSizeF planCapsuleSize(const WidgetCanvas& canvas, const QString& plan)
{
    const QSizeF text = canvas.measure(plan, kCaption2Medium);
    // The padding is 5 on each side horizontally and 1 above and below, the same amounts
    // drawPlanCapsule removes. For example, 40×14 text gives a 50×16 capsule.
    return {text.width() + 10, text.height() + 2};
}

void drawPlanCapsule(WidgetCanvas& canvas, const QRectF& rect, const QString& plan)
{
    // A radius of half the height gives rounded ends; the fill is the brand colour at 0.15.
    canvas.fillRoundedRect(rect, rect.height() / 2, canvas.color(WidgetColor::Brand, 0.15));
    canvas.drawText(rect.adjusted(5, 1, -5, -1), plan, kCaption2Medium, WidgetColor::Brand, Qt::AlignCenter);
}

void drawUsageBar(WidgetCanvas& canvas, const QRectF& rect, std::optional<double> utilization)
{
    // The track is drawn even when there is no utilization. The fill's radius is capped at half
    // its width, so a 3-wide fill gets radius 1.5.
    canvas.fillRoundedRect(rect, 2.5, canvas.color(WidgetColor::Quaternary));
    const qreal fill = WidgetRules::barFillWidth(utilization, rect.width());
    if (fill > 0) {
        canvas.fillRoundedRect(QRectF(rect.left(), rect.top(), fill, rect.height()),
                               std::min<qreal>(2.5, fill / 2), canvas.color(usageColor(utilization)));
    }
}

qreal errorRowHeight(const WidgetCanvas& canvas, const WidgetAccountData& account, qreal width,
                     const WidgetFont& symbolFont, int maxLines)
{
    // The text width is the row minus the symbol and a 4 gap, floored at 1 so measure never gets a
    // zero or negative width. The row is as tall as the taller of the symbol and the wrapped text.
    const qreal side = canvas.symbolSide(symbolFont);
    const QSizeF text =
        canvas.measure(errorText(account), kCaption2, std::max<qreal>(1, width - side - 4), maxLines);
    return std::max(side, text.height());
}

void drawErrorRow(WidgetCanvas& canvas, const QRectF& rect, const WidgetAccountData& account,
                  const WidgetFont& symbolFont, int maxLines)
{
    const qreal side = canvas.symbolSide(symbolFont);
    canvas.drawSymbol(QRectF(rect.left(), rect.top(), side, rect.height()), kWarningSymbol, side,
                      WidgetColor::Yellow);
    const QString message = errorText(account);
    // This uses the same gap and floor as errorRowHeight, so the text wraps into the height that
    // was measured.
    const qreal textWidth = std::max<qreal>(1, rect.width() - side - 4);
    canvas.drawText(QRectF(rect.left() + side + 4, rect.top(), textWidth, rect.height()), message, kCaption2,
                    WidgetColor::Secondary, Qt::AlignLeft | Qt::AlignVCenter, maxLines);
}

qreal accountHeaderHeight(const WidgetCanvas& canvas)
{
    // The capsule's height is its line height plus 2, the same +2 that planCapsuleSize adds.
    return std::max({canvas.lineHeight(kCaptionSemibold), canvas.symbolSide(kCaption),
                     canvas.lineHeight(kCaption2Medium) + 2});
}

void drawAccountHeader(WidgetCanvas& canvas, const QRectF& rect,
                       const std::optional<WidgetAccountData>& account, HeaderVariant variant)
{
    // The mark sits at the left with a 5 gap before the name. When there is a plan, the capsule is
    // right-aligned and the name's right edge moves left by the capsule width plus 5.
    const qreal markWidth = drawBrandMark(canvas, rect, kCaption);
    qreal left = rect.left() + markWidth + 5;
    qreal right = rect.right();
    QString name;
    if (account) {
        name = account->displayName;
        if (account->subscriptionType) {
            const QSizeF capsule = planCapsuleSize(canvas, *account->subscriptionType);
            // The capsule is capped at half the row: in a 120-wide row, an 80-wide capsule is
            // drawn 60 wide.
            const qreal w = std::min(capsule.width(), rect.width() / 2);
            drawPlanCapsule(canvas,
                            QRectF(right - w, rect.center().y() - capsule.height() / 2, w, capsule.height()),
                            *account->subscriptionType);
            right -= w + 5;
        }
    } else {
        // The ring widget shows the product name as it is, the main widget its translation.
        name = variant == HeaderVariant::Ring ? QStringLiteral("Vondrel") : WidgetText::text("Vondrel");
    }
    // The width is clamped at 0 when the mark and capsule leave no room for the name.
    canvas.drawText(QRectF(left, rect.top(), std::max<qreal>(0, right - left), rect.height()), name,
                    kCaptionSemibold, WidgetColor::Primary);
}

void drawEmptyState(WidgetCanvas& canvas, const QRectF& rect)
{
    // The stack is a 28-size symbol, a gap of 8, a caption, a gap of 8 and a smaller line, centred
    // as a whole. When rect is shorter than the total, y starts above rect's top.
    const WidgetFont symbolFont{WidgetTextStyle::Caption, QFont::Normal, false, 28};
    const qreal side = canvas.symbolSide(symbolFont);
    const qreal first = canvas.lineHeight(kCaption);
    const qreal second = canvas.lineHeight(kCaption2);
    const qreal total = side + 8 + first + 8 + second;
    qreal y = rect.top() + (rect.height() - total) / 2;
    canvas.drawSymbol(QRectF(rect.left(), y, rect.width(), side), kBrandSymbol, side, WidgetColor::Brand);
    y += side + 8;
    canvas.drawText(QRectF(rect.left(), y, rect.width(), first), WidgetText::text("Open Vondrel"), kCaption,
                    WidgetColor::Secondary, Qt::AlignCenter);
    y += first + 8;
    canvas.drawText(QRectF(rect.left(), y, rect.width(), second), WidgetText::text("to load data"), kCaption2,
                    WidgetColor::Tertiary, Qt::AlignCenter);
}

// Each round gives every open space an equal share of what the fixed ones leave. Any space whose
// minimum exceeds that share is fixed at its minimum, and another round runs. For free 100 and
// minimums {10,60,20}: the first share is 33.3 and fixes 60; the next share is (100−60)/2 = 20,
// giving {20,60,20}. If free is below the sum of the minimums, every space ends at its minimum. An
// empty list returns empty after one round.
QList<qreal> spread(qreal free, const QList<qreal>& minimums)
{
    QList<qreal> result(minimums.size(), 0);
    QList<bool> fixed(minimums.size(), false);
    // Spaces whose equal share falls below their minimum keep the minimum; the rest share
    // what is left, until every share holds.
    for (bool changed = true; changed;) {
        changed = false;
        qreal left = free;
        int open = 0;
        for (int i = 0; i < minimums.size(); ++i) {
            if (fixed[i])
                left -= minimums[i];
            else
                ++open;
        }
        // A negative remainder is clamped to 0, so any positive minimum still open gets fixed.
        // With nothing open the share is 0.
        const qreal share = open > 0 ? std::max<qreal>(0, left) / open : 0;
        for (int i = 0; i < minimums.size(); ++i) {
            if (fixed[i]) {
                result[i] = minimums[i];
            } else if (share < minimums[i]) {
                // Its value is written in the next round, which changed guarantees.
                fixed[i] = true;
                changed = true;
            } else {
                result[i] = share;
            }
        }
    }
    return result;
}

} // namespace vondrel::WidgetDrawing
