/*
 * Draws the medium widget into a given rectangle in three parts. A header row puts the brand mark
 * on the left, the snapshot's age on the right, and between them the account's name and an
 * optional plan capsule. The area below is split into two equal columns with a 1-pixel divider
 * between them. The left column shows two usage bars and an optional extra-usage row, or an error
 * row in their place. The right column shows four stat rows. Each row draws its right-aligned item
 * first, clamped to a share of the width, and gives the rest to the label.
 */
#include "widget/MediumWidgetView.h"

#include "widget/WidgetDrawing.h"
#include "widget/WidgetRules.h"
#include "widget/WidgetText.h"

namespace vondrel {

namespace {

const WidgetFont kCaptionValue{WidgetTextStyle::Caption, QFont::Medium, true};

struct Stat {
    const char* icon;
    const char* label;
    QString value;
    WidgetColor color;
};

qreal usageBarHeight(const WidgetCanvas& canvas)
{
    // One caption2 text line, a 3-pixel gap and the bar. drawUsageBar places the bar at exactly lh
    // + 3, so the two must stay in step.
    return canvas.lineHeight(kCaption2) + 3 + WidgetDrawing::kBarHeight;
}

void drawUsageBar(WidgetCanvas& canvas, const QRectF& rect, const char* label, std::optional<double> u,
                  const std::optional<QString>& resetTime)
{
    const qreal lh = canvas.lineHeight(kCaption2);
    const QString percent = WidgetRules::percentText(u);
    // The percentage is capped at half the row and drawn first at the right edge, so it keeps its
    // room however long the label or reset time is.
    const qreal percentWidth = std::min(canvas.measure(percent, kCaption2Value).width(), rect.width() / 2);
    qreal right = rect.right() - percentWidth;
    canvas.drawText(QRectF(right, rect.top(), percentWidth, lh), percent, kCaption2Value,
                    WidgetDrawing::usageColor(u), Qt::AlignRight | Qt::AlignVCenter);
    const QString labelText = WidgetText::text(label);
    const qreal labelWidth = canvas.measure(labelText, kCaption2).width();
    if (resetTime) {
        // The reset time gets only what is left once the label's full width and two spacings are
        // taken from the space left of the percentage. It is clamped at 0, so in a narrow row the
        // reset time shrinks to nothing before the label does.
        const qreal room = std::max<qreal>(0, right - WidgetDrawing::kDefaultSpacing - rect.left() -
                                                  labelWidth - WidgetDrawing::kDefaultSpacing);
        const qreal w = std::min(canvas.measure(*resetTime, kCaption2).width(), room);
        // Moving `right` past the reset time bounds the label's rectangle to the left of it.
        right -= WidgetDrawing::kDefaultSpacing + w;
        canvas.drawText(QRectF(right, rect.top(), w, lh), *resetTime, kCaption2, WidgetColor::Tertiary,
                        Qt::AlignRight | Qt::AlignVCenter);
    }
    // The label may get less than its measured width here. drawText then elides it rather than
    // letting it run into the reset time or the percentage.
    canvas.drawText(QRectF(rect.left(), rect.top(),
                           std::max<qreal>(0, right - WidgetDrawing::kDefaultSpacing - rect.left()), lh),
                    labelText, kCaption2, WidgetColor::Secondary);
    WidgetDrawing::drawUsageBar(
        canvas, QRectF(rect.left(), rect.top() + lh + 3, rect.width(), WidgetDrawing::kBarHeight), u);
}

// Lays the row out left to right: a symbol of the caption2 symbol side, a 4-pixel gap, the
// caption, a 4-pixel gap, then the On/Off state in the same tint as the symbol.
void drawExtraUsage(WidgetCanvas& canvas, const QRectF& rect, bool on)
{
    const qreal side = canvas.symbolSide(kCaption2);
    const WidgetColor tint = on ? WidgetColor::Orange : WidgetColor::Gray;
    canvas.drawSymbol(QRectF(rect.left(), rect.top(), side, rect.height()),
                      on ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"), side, tint);
    const QString caption = WidgetText::text("Extra usage");
    const QString state = on ? WidgetText::text("On") : WidgetText::text("Off");
    const qreal stateWidth = canvas.measure(state, kCaption2).width();
    const qreal captionLeft = rect.left() + side + 4;
    // The caption is clamped so the state text always fits after it. The state is drawn right
    // after the caption, not against the right edge.
    const qreal captionWidth = std::max<qreal>(
        0, std::min(canvas.measure(caption, kCaption2).width(), rect.right() - captionLeft - 4 - stateWidth));
    canvas.drawText(QRectF(captionLeft, rect.top(), captionWidth, rect.height()), caption, kCaption2,
                    WidgetColor::Secondary);
    canvas.drawText(QRectF(captionLeft + captionWidth + 4, rect.top(), stateWidth, rect.height()), state,
                    kCaption2, tint);
}

void drawUsageColumn(WidgetCanvas& canvas, const QRectF& rect,
                     const std::optional<WidgetAccountData>& account)
{
    // With no account the left column stays empty, while the divider and stats still draw.
    if (!account)
        return;
    if (account->hasError) {
        // The same font and count argument go to errorRowHeight and drawErrorRow, so the drawn row
        // fits the height that was measured.
        const qreal h = WidgetDrawing::errorRowHeight(canvas, *account, rect.width(), kCaption, 2);
        WidgetDrawing::drawErrorRow(canvas, QRectF(rect.left(), rect.top(), rect.width(), h), *account,
                                    kCaption, 2);
        return;
    }
    const qreal bar = usageBarHeight(canvas);
    // The extra-usage row is as tall as the taller of a caption2 line and its symbol.
    const qreal extra = std::max(canvas.lineHeight(kCaption2), canvas.symbolSide(kCaption2));
    const bool hasExtra = account->extraUsageEnabled.has_value();
    // One minimum per gap: above the first bar, 4 between the bars, and a trailing gap. With extra
    // usage, another 4 goes before that row.
    QList<qreal> minimums{0, 4, 0};
    qreal fixed = 2 * bar;
    if (hasExtra) {
        minimums = {0, 4, 4, 0};
        fixed += extra;
    }
    // The free height is whatever the fixed content leaves. The code reads spaces by index,
    // relying on spread returning one entry per minimum. spaces[0] offsets the first bar, and the
    // last entry is left below the content.
    const QList<qreal> spaces = WidgetDrawing::spread(rect.height() - fixed, minimums);
    qreal y = rect.top() + spaces[0];
    drawUsageBar(canvas, QRectF(rect.left(), y, rect.width(), bar), "Session", account->sessionUtilization,
                 account->sessionResetTime);
    y += bar + spaces[1];
    drawUsageBar(canvas, QRectF(rect.left(), y, rect.width(), bar), "Weekly", account->weeklyUtilization,
                 account->weeklyResetTime);
    y += bar;
    if (hasExtra) {
        y += spaces[2];
        drawExtraUsage(canvas, QRectF(rect.left(), y, rect.width(), extra), *account->extraUsageEnabled);
    }
}

// The icon sits in a 14-pixel slot and the label starts at 19, leaving a 5-pixel gap. The value is
// capped at the width past that offset and drawn right-aligned.
void drawStatRow(WidgetCanvas& canvas, const QRectF& rect, const Stat& stat)
{
    canvas.drawSymbol(QRectF(rect.left(), rect.top(), 14, rect.height()), QString::fromLatin1(stat.icon),
                      canvas.symbolSide(kCaption2), WidgetColor::Secondary);
    const qreal valueWidth = std::min(canvas.measure(stat.value, kCaptionValue).width(), rect.width() - 19);
    canvas.drawText(QRectF(rect.right() - valueWidth, rect.top(), valueWidth, rect.height()), stat.value,
                    kCaptionValue, stat.color, Qt::AlignRight | Qt::AlignVCenter);
    const qreal labelLeft = rect.left() + 19;
    canvas.drawText(
        QRectF(labelLeft, rect.top(),
               std::max<qreal>(0, rect.right() - valueWidth - WidgetDrawing::kDefaultSpacing - labelLeft),
               rect.height()),
        WidgetText::text(stat.label), kCaption2, WidgetColor::Tertiary);
}

void drawStatsColumn(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data)
{
    const QList<Stat> stats{
        {"dollarsign.circle", "Cost", WidgetRules::costText(data.todayCost), WidgetColor::Green},
        {"bubble.left.and.bubble.right", "Turns", WidgetRules::plainNumber(data.conversationTurns),
         WidgetColor::Primary},
        {"clock", "Active", data.activeCodingTime, WidgetColor::Primary},
        {"doc.text", "Lines", WidgetRules::plainNumber(data.linesWritten), WidgetColor::Primary},
    };
    // Each row is as tall as the tallest of the value font, the label font and the symbol, so all
    // four rows are the same height.
    const qreal row = std::max(
        {canvas.lineHeight(kCaptionValue), canvas.lineHeight(kCaption2), canvas.symbolSide(kCaption2)});
    // Four rows give five gaps: a leading one, three minimum-4 gaps between rows, and a trailing
    // one. The loop uses spaces[0..3], so the trailing gap stays below the last row.
    const QList<qreal> spaces = WidgetDrawing::spread(rect.height() - 4 * row, {0, 4, 4, 4, 0});
    qreal y = rect.top();
    for (int i = 0; i < stats.size(); ++i) {
        y += spaces[i];
        drawStatRow(canvas, QRectF(rect.left(), y, rect.width(), row), stats[i]);
        y += row;
    }
}

} // namespace

void MediumWidgetView::draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data,
                            const QDateTime& now)
{
    // The account is optional. Without one the header still shows the brand mark and age, and the
    // usage column draws nothing.
    const auto account = WidgetRules::activeAccount(data);
    const qreal headerHeight = WidgetDrawing::accountHeaderHeight(canvas);
    const QRectF header(rect.left(), rect.top(), rect.width(), headerHeight);
    const qreal markWidth = WidgetDrawing::drawBrandMark(canvas, header, kCaption);

    const QString age = WidgetRules::ageText(data.lastUpdated, now);
    // The age text takes at most a third of the width.
    const qreal ageWidth = std::min(canvas.measure(age, kCaption2).width(), rect.width() / 3);
    canvas.drawText(QRectF(header.right() - ageWidth, header.top(), ageWidth, headerHeight), age, kCaption2,
                    WidgetColor::Tertiary, Qt::AlignRight | Qt::AlignVCenter);
    if (account) {
        qreal left = header.left() + markWidth + 5;
        // The name and capsule must end one spacing before the age text.
        const qreal limit = header.right() - ageWidth - WidgetDrawing::kDefaultSpacing;
        qreal capsuleWidth = 0;
        QSizeF capsule;
        if (account->subscriptionType) {
            capsule = WidgetDrawing::planCapsuleSize(canvas, *account->subscriptionType);
            // The capsule gets at most half of the room between the mark and the age. For example,
            // with 100 pixels of room and a 60-pixel capsule, the capsule gets 50 and the name at
            // most 45 after the 5-pixel gap.
            capsuleWidth = std::min(capsule.width(), (limit - left) / 2);
        }
        const qreal nameRoom = std::max<qreal>(0, limit - left - (capsuleWidth > 0 ? capsuleWidth + 5 : 0));
        const qreal nameWidth =
            std::min(canvas.measure(account->displayName, kCaptionMedium).width(), nameRoom);
        canvas.drawText(QRectF(left, header.top(), nameWidth, headerHeight), account->displayName,
                        kCaptionMedium, WidgetColor::Primary);
        // The capsule follows the name's clamped width, not its full width, and is centred
        // vertically in the header.
        if (capsuleWidth > 0) {
            left += nameWidth + 5;
            WidgetDrawing::drawPlanCapsule(
                canvas,
                QRectF(left, header.center().y() - capsule.height() / 2, capsuleWidth, capsule.height()),
                *account->subscriptionType);
        }
    }

    const qreal mainTop = header.bottom() + 4;
    const QRectF main(rect.left(), mainTop, rect.width(), rect.bottom() - mainTop);
    // The width loses 1 pixel for the divider and 12 on each side of it, then is halved. For a
    // 300-pixel width, each column is 137.5. The divider sits at 149.5 and the right column starts
    // at 162.5, 12 past the divider's far edge.
    const qreal column = (main.width() - 1 - 24) / 2;
    drawUsageColumn(canvas, QRectF(main.left(), main.top(), column, main.height()), account);
    canvas.fillRect(QRectF(main.left() + column + 12, main.top(), 1, main.height()),
                    canvas.color(WidgetColor::Quaternary));
    drawStatsColumn(canvas, QRectF(main.right() - column, main.top(), column, main.height()), data);
}

} // namespace vondrel
