/*
 * Draws the large widget. A header with the brand mark, title and data age sits on top. Below it
 * comes a tinted block of four activity figures, plus four model counts when any model usage
 * exists, and then one card per account in the room that is left. drawStatsBlock returns its
 * height so that draw can place the cards beneath it. The card form (roomy, tight or one-line
 * compact) is chosen by comparing the tallest card against each card's equal share of the room.
 * The height functions mirror the drawing functions' spacing, so a change to one must be matched
 * in the other.
 */
#include "widget/LargeWidgetView.h"

#include "widget/WidgetDrawing.h"
#include "widget/WidgetRules.h"
#include "widget/WidgetText.h"

#include <QPainter>
#include <functional>

namespace vondrel {

namespace {

const WidgetFont kSubheadlineSemibold{WidgetTextStyle::Subheadline, QFont::DemiBold};
const WidgetFont kCallout{WidgetTextStyle::Callout, QFont::DemiBold, true};
const WidgetFont kCaption2Medium{WidgetTextStyle::Caption2, QFont::Medium};
const WidgetFont kActiveBadge{WidgetTextStyle::Caption2, QFont::Bold, false, 9};
// A card's padding and the space between its rows: roomy, or tight when the cards share
// less room.
struct CardMetrics {
    qreal padding;
    qreal spacing;
};
// The roomy form uses padding 12 and row spacing 10, and the tight form uses 6 and 5.
constexpr CardMetrics kRoomyCard{12, 10};
constexpr CardMetrics kTightCard{6, 5};
constexpr qreal kCardGap = 8;
// Compact one-line cards sit closer together than full cards.
constexpr qreal kCompactCardGap = 3;
constexpr qreal kCompactPadding = 8;
// This is the width of each of the two bars in a compact row.
constexpr qreal kCompactBarWidth = 44;

struct Model {
    const char* name;
    WidgetColor color;
};

// These are the model columns in drawing order. Counts are looked up by these exact names, so
// usage under any other name is not shown.
const Model kModels[] = {
    {"Fable", WidgetColor::Purple},
    {"Opus", WidgetColor::Brand},
    {"Sonnet", WidgetColor::Blue},
    {"Haiku", WidgetColor::Green},
};

// The label row is as tall as the larger of the text line and the icon.
qreal labelRowHeight(const WidgetCanvas& canvas)
{
    return std::max(canvas.lineHeight(kCaption2), canvas.symbolSide(kCaption2));
}

// The value line, a gap of 3 and the label row; this matches the offsets in drawActivityStat.
qreal activityRowHeight(const WidgetCanvas& canvas)
{
    return canvas.lineHeight(kCallout) + 3 + labelRowHeight(canvas);
}

// The count line, a gap of 2 and a label row at least 6 tall for the dot; this matches
// drawModelStat.
qreal modelRowHeight(const WidgetCanvas& canvas)
{
    return canvas.lineHeight(kCaptionSemibold) + 2 + std::max<qreal>(6, canvas.lineHeight(kCaption2));
}

// An icon or dot followed by a label, centred as one piece in `rect`.
void drawCentredLabel(WidgetCanvas& canvas, const QRectF& rect, qreal leadWidth, const QString& label,
                      WidgetColor labelColor, const std::function<void(const QRectF&)>& drawLead)
{
    // The lead, a gap of 3 and the text are centred together. The text is capped at the room left,
    // so a long label is clipped. For example, a rect 80 wide with a lead of 10 and text of 40
    // starts the lead at 13.5 from the left. A rect narrower than the lead plus 3 gives a negative
    // width, which the max(0) below catches.
    const qreal textWidth = std::min(canvas.measure(label, kCaption2).width(), rect.width() - leadWidth - 3);
    const qreal left = rect.left() + (rect.width() - leadWidth - 3 - textWidth) / 2;
    drawLead(QRectF(left, rect.top(), leadWidth, rect.height()));
    canvas.drawText(QRectF(left + leadWidth + 3, rect.top(), std::max<qreal>(0, textWidth), rect.height()),
                    label, kCaption2, labelColor);
}

void drawActivityStat(WidgetCanvas& canvas, const QRectF& rect, const char* icon, const QString& value,
                      const char* label, WidgetColor color)
{
    const qreal valueHeight = canvas.lineHeight(kCallout);
    canvas.drawText(QRectF(rect.left(), rect.top(), rect.width(), valueHeight), value, kCallout, color,
                    Qt::AlignCenter);
    const qreal side = canvas.symbolSide(kCaption2);
    drawCentredLabel(canvas,
                     QRectF(rect.left(), rect.top() + valueHeight + 3, rect.width(), labelRowHeight(canvas)),
                     side, WidgetText::text(label), WidgetColor::Tertiary, [&](const QRectF& r) {
                         canvas.drawSymbol(r, QString::fromLatin1(icon), side, WidgetColor::Secondary);
                     });
}

void drawModelStat(WidgetCanvas& canvas, const QRectF& rect, const Model& model, qint64 count)
{
    // Models with a count of zero are drawn greyed out.
    const bool used = count >= 1;
    const qreal countHeight = canvas.lineHeight(kCaptionSemibold);
    canvas.drawText(QRectF(rect.left(), rect.top(), rect.width(), countHeight),
                    WidgetText::text("%1").arg(count), kCaptionSemibold,
                    used ? WidgetColor::Primary : WidgetColor::Quaternary, Qt::AlignCenter);
    const qreal rowHeight = std::max<qreal>(6, canvas.lineHeight(kCaption2));
    drawCentredLabel(canvas, QRectF(rect.left(), rect.top() + countHeight + 2, rect.width(), rowHeight), 6,
                     QString::fromLatin1(model.name), used ? WidgetColor::Tertiary : WidgetColor::Quaternary,
                     [&](const QRectF& r) {
                         canvas.fillEllipse(QRectF(r.left(), r.center().y() - 3, 6, 6),
                                            canvas.color(model.color));
                     });
}

// The block is 10 of padding, the activity row and 10 more. With model usage, 6, a 0.5 divider, 6
// and the model row are added. The area's height is ignored, and the computed height is returned
// for the caller's layout.
qreal drawStatsBlock(WidgetCanvas& canvas, const QRectF& area, const WidgetData& data)
{
    const bool models = !data.modelUsage.isEmpty();
    qreal height = 10 + activityRowHeight(canvas) + 10;
    if (models)
        height += 6 + 0.5 + 6 + modelRowHeight(canvas);
    const QRectF block(area.left(), area.top(), area.width(), height);
    canvas.fillRoundedRect(block, 8, canvas.color(WidgetColor::Brand, 0.08));

    const struct {
        const char* icon;
        QString value;
        const char* label;
        WidgetColor color;
    } stats[] = {
        {"bubble.left.and.bubble.right", WidgetRules::plainNumber(data.conversationTurns), "Turns",
         WidgetColor::Primary},
        {"clock", data.activeCodingTime, "Active", WidgetColor::Primary},
        {"doc.text", WidgetRules::plainNumber(data.linesWritten), "Lines", WidgetColor::Primary},
        {"dollarsign.circle", WidgetRules::costText(data.todayCost), "Cost", WidgetColor::Green},
    };
    // The four stats, and the four models below them, share equal quarters of the block's width.
    const qreal quarter = block.width() / 4;
    qreal y = block.top() + 10;
    for (int i = 0; i < 4; ++i) {
        drawActivityStat(canvas, QRectF(block.left() + i * quarter, y, quarter, activityRowHeight(canvas)),
                         stats[i].icon, stats[i].value, stats[i].label, stats[i].color);
    }
    y += activityRowHeight(canvas);
    if (models) {
        y += 6;
        canvas.fillRect(QRectF(block.left() + 8, y, block.width() - 16, 0.5),
                        canvas.color(WidgetColor::Quaternary));
        y += 0.5 + 6;
        for (int i = 0; i < 4; ++i) {
            // A listed model with no entry counts as 0.
            const qint64 count = data.modelUsage.value(QString::fromLatin1(kModels[i].name), 0);
            drawModelStat(canvas, QRectF(block.left() + i * quarter, y, quarter, modelRowHeight(canvas)),
                          kModels[i], count);
        }
    }
    return height;
}

// The card header is as tall as the largest of the name, the symbol, the badge with its 4 of
// padding, and the plan text.
qreal cardHeaderHeight(const WidgetCanvas& canvas)
{
    return std::max({canvas.lineHeight(kCaptionMedium), canvas.symbolSide(kCaption2),
                     canvas.lineHeight(kActiveBadge) + 4, canvas.lineHeight(kCaption2Medium)});
}

// A card is padding, header, spacing, body and padding. The body is either a one-line error row or
// two bar rows with spacing between them, which must match what drawCard draws.
qreal cardHeight(const WidgetCanvas& canvas, const WidgetAccountData& account, qreal width, CardMetrics m)
{
    const qreal inner = width - 2 * m.padding;
    const qreal body =
        account.hasError ? WidgetDrawing::errorRowHeight(canvas, account, inner, kCaption2, 1)
                         : 2 * std::max(canvas.lineHeight(kCaption2), WidgetDrawing::kBarHeight) + m.spacing;
    return m.padding + cardHeaderHeight(canvas) + m.spacing + body + m.padding;
}

// The label takes 48 on the left and the percent 32 on the right, and the bar fills the space
// between them with gaps of 6. For a row 200 wide the bar starts at 54 and is 108 wide.
void drawBarRow(WidgetCanvas& canvas, const QRectF& rect, const char* label, std::optional<double> u)
{
    canvas.drawText(QRectF(rect.left(), rect.top(), 48, rect.height()), WidgetText::text(label), kCaption2,
                    WidgetColor::Secondary);
    const QRectF percent(rect.right() - 32, rect.top(), 32, rect.height());
    canvas.drawText(percent, WidgetRules::percentText(u), kCaption2Value, WidgetDrawing::usageColor(u),
                    Qt::AlignRight | Qt::AlignVCenter);
    const qreal barLeft = rect.left() + 48 + 6;
    WidgetDrawing::drawUsageBar(canvas,
                                QRectF(barLeft, rect.center().y() - WidgetDrawing::kBarHeight / 2,
                                       std::max<qreal>(0, percent.left() - 6 - barLeft),
                                       WidgetDrawing::kBarHeight),
                                u);
}

// Active cards get a brand tint and a stronger outline, and the others a faint white one.
void drawCardSurface(WidgetCanvas& canvas, const QRectF& card, bool active, qreal radius)
{
    if (active) {
        canvas.fillRoundedRect(card, radius, canvas.color(WidgetColor::Brand, 0.22));
        canvas.strokeRoundedRect(card, radius, canvas.color(WidgetColor::Brand, 0.6), 1);
    } else {
        canvas.fillRoundedRect(card, radius, canvas.color(WidgetColor::White, 0.04));
        canvas.strokeRoundedRect(card, radius, canvas.color(WidgetColor::White, 0.08), 0.5);
    }
}

void drawCard(WidgetCanvas& canvas, const QRectF& card, const WidgetAccountData& account, CardMetrics m)
{
    drawCardSurface(canvas, card, account.isActive, 8);
    const QRectF inner = card.adjusted(m.padding, m.padding, -m.padding, -m.padding);
    const qreal hh = cardHeaderHeight(canvas);
    const QRectF header(inner.left(), inner.top(), inner.width(), hh);

    const qreal side = canvas.symbolSide(kCaption2);
    canvas.drawSymbol(QRectF(header.left(), header.top(), side, hh), WidgetDrawing::kBrandSymbol, side,
                      account.isActive ? WidgetColor::Brand : WidgetColor::Secondary);
    qreal right = header.right();
    // The plan is right-aligned and takes at most a third of the header, and the name and badge
    // share what is left of it.
    if (account.subscriptionType) {
        const qreal w =
            std::min(canvas.measure(*account.subscriptionType, kCaption2Medium).width(), header.width() / 3);
        canvas.drawText(QRectF(right - w, header.top(), w, hh), *account.subscriptionType, kCaption2Medium,
                        WidgetColor::Brand, Qt::AlignRight | Qt::AlignVCenter);
        right -= w + 6;
    }
    const qreal nameLeft = header.left() + side + 6;
    QSizeF badge;
    const QString activeText = WidgetText::text("ACTIVE");
    if (account.isActive) {
        const QSizeF t = canvas.measure(activeText, kActiveBadge);
        // The badge is the text plus 6 on each side, capped at half the room between the name's
        // start and the plan, and it is the text's height plus 4.
        badge = QSizeF(std::min(t.width() + 12, (right - nameLeft) / 2), t.height() + 4);
    }
    // The name takes the rest after the badge and its gap, and is sized to its measured width so
    // that the badge sits right after it.
    const qreal nameRoom = std::max<qreal>(0, right - nameLeft - (account.isActive ? badge.width() + 6 : 0));
    const qreal nameWidth = std::min(canvas.measure(account.displayName, kCaptionMedium).width(), nameRoom);
    canvas.drawText(QRectF(nameLeft, header.top(), nameWidth, hh), account.displayName, kCaptionMedium,
                    WidgetColor::Primary);
    if (account.isActive) {
        const QRectF b(nameLeft + nameWidth + 6, header.center().y() - badge.height() / 2, badge.width(),
                       badge.height());
        canvas.drawText(b.adjusted(6, 2, -6, -2), activeText, kActiveBadge, WidgetColor::Green,
                        Qt::AlignCenter);
        // A radius of half the height makes the outline a pill.
        canvas.strokeRoundedRect(b, b.height() / 2, canvas.color(WidgetColor::Green), 1);
    }

    qreal y = header.bottom() + m.spacing;
    if (account.hasError) {
        const qreal h = WidgetDrawing::errorRowHeight(canvas, account, inner.width(), kCaption2, 1);
        WidgetDrawing::drawErrorRow(canvas, QRectF(inner.left(), y, inner.width(), h), account, kCaption2, 1);
        return;
    }
    // Each bar row is as tall as the text or the bar, whichever is taller; cardHeight counts two
    // such rows.
    const qreal row = std::max(canvas.lineHeight(kCaption2), WidgetDrawing::kBarHeight);
    drawBarRow(canvas, QRectF(inner.left(), y, inner.width(), row), "Session", account.sessionUtilization);
    drawBarRow(canvas, QRectF(inner.left(), y + row + m.spacing, inner.width(), row), "Weekly",
               account.weeklyUtilization);
}

// A compact card is one line: the tallest of the name, the symbol and the bar, plus 4.
qreal compactCardHeight(const WidgetCanvas& canvas)
{
    return std::max({canvas.lineHeight(kCaption2Medium), canvas.symbolSide(kCaption2),
                     WidgetDrawing::kBarHeight}) +
           4;
}

// One line: mark, name, plan, then the session and weekly bars (or the error message).
void drawCompactCard(WidgetCanvas& canvas, const QRectF& card, const WidgetAccountData& account)
{
    // The radius is capped at half the height, so a short card stays a capsule.
    drawCardSurface(canvas, card, account.isActive, std::min<qreal>(6, card.height() / 2));
    const QRectF line = card.adjusted(kCompactPadding, 0, -kCompactPadding, 0);
    const qreal side = canvas.symbolSide(kCaption2);
    canvas.drawSymbol(QRectF(line.left(), line.top(), side, line.height()), WidgetDrawing::kBrandSymbol, side,
                      account.isActive ? WidgetColor::Brand : WidgetColor::Secondary);
    qreal right = line.right();
    const qreal nameLeft = line.left() + side + 6;
    if (account.hasError) {
        // The message takes the bars' room and whatever the name and plan leave over.
        const qreal room = std::max<qreal>(0, right - nameLeft);
        const qreal nameWidth = std::min(canvas.measure(account.displayName, kCaption2Medium).width(), room / 3);
        const qreal planWidth =
            account.subscriptionType
                ? std::min(canvas.measure(*account.subscriptionType, kCaption2Medium).width(), room / 3)
                : 0;
        // The error row is at least as wide as the two bars with their gap. For example, with room
        // 200, a name of 50 and a plan of 30, it is max(94, 200 − 50 − 36 − 8) = 106 wide. The
        // plan and then the name are placed right to left in what remains.
        const qreal w = std::max<qreal>(2 * kCompactBarWidth + 6,
                                        room - nameWidth - (account.subscriptionType ? planWidth + 6 : 0) - 8);
        WidgetDrawing::drawErrorRow(canvas, QRectF(right - w, line.top(), w, line.height()), account,
                                    kCaption2, 1);
        right -= w + 8;
        if (account.subscriptionType) {
            canvas.drawText(QRectF(right - planWidth, line.top(), planWidth, line.height()),
                            *account.subscriptionType, kCaption2Medium, WidgetColor::Brand,
                            Qt::AlignRight | Qt::AlignVCenter);
            right -= planWidth + 6;
        }
        canvas.drawText(QRectF(nameLeft, line.top(), std::max<qreal>(0, right - nameLeft), line.height()),
                        account.displayName, kCaption2Medium, WidgetColor::Primary);
        return;
    } else {
        // The bars are laid out right to left, weekly at the far right and session before it, with
        // a gap of 8 before the plan.
        const qreal barTop = line.center().y() - WidgetDrawing::kBarHeight / 2;
        WidgetDrawing::drawUsageBar(
            canvas, QRectF(right - kCompactBarWidth, barTop, kCompactBarWidth, WidgetDrawing::kBarHeight),
            account.weeklyUtilization);
        right -= kCompactBarWidth + 6;
        WidgetDrawing::drawUsageBar(
            canvas, QRectF(right - kCompactBarWidth, barTop, kCompactBarWidth, WidgetDrawing::kBarHeight),
            account.sessionUtilization);
        right -= kCompactBarWidth + 8;
    }
    if (account.subscriptionType) {
        // The plan is capped at a third of what the bars leave, and the name takes the rest.
        const qreal w = std::min(canvas.measure(*account.subscriptionType, kCaption2Medium).width(),
                                 std::max<qreal>(0, (right - nameLeft) / 3));
        canvas.drawText(QRectF(right - w, line.top(), w, line.height()), *account.subscriptionType,
                        kCaption2Medium, WidgetColor::Brand, Qt::AlignRight | Qt::AlignVCenter);
        right -= w + 6;
    }
    canvas.drawText(QRectF(nameLeft, line.top(), std::max<qreal>(0, right - nameLeft), line.height()),
                    account.displayName, kCaption2Medium, WidgetColor::Primary);
}

} // namespace

void LargeWidgetView::draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data,
                           const QDateTime& now)
{
    // The header is as tall as the title line or the brand mark, whichever is taller.
    const qreal hh = std::max(canvas.lineHeight(kSubheadlineSemibold), canvas.symbolSide(kSubheadline));
    const QRectF header(rect.left(), rect.top(), rect.width(), hh);
    const qreal mark = WidgetDrawing::drawBrandMark(canvas, header, kSubheadline);
    const QString age = WidgetRules::ageText(data.lastUpdated, now);
    // The age is right-aligned and capped at a third of the width, and the title fills the space
    // between the mark and the age.
    const qreal ageWidth = std::min(canvas.measure(age, kCaption2).width(), rect.width() / 3);
    canvas.drawText(QRectF(header.right() - ageWidth, header.top(), ageWidth, hh), age, kCaption2,
                    WidgetColor::Tertiary, Qt::AlignRight | Qt::AlignVCenter);
    const qreal titleLeft = header.left() + mark + 5;
    canvas.drawText(
        QRectF(titleLeft, header.top(),
               std::max<qreal>(0, header.right() - ageWidth - WidgetDrawing::kDefaultSpacing - titleLeft),
               hh),
        WidgetText::text("Vondrel"), kSubheadlineSemibold, WidgetColor::Primary);

    const qreal statsTop = header.bottom() + 8;
    // A zero height is passed because the block sizes itself and returns its height.
    const qreal statsHeight = drawStatsBlock(canvas, QRectF(rect.left(), statsTop, rect.width(), 0), data);
    // Without accounts nothing is drawn below the statistics, and the division by n below never
    // sees zero.
    if (data.accounts.isEmpty())
        return;

    const qreal cardsTop = statsTop + statsHeight + 8;
    const int n = int(data.accounts.size());
    const qreal room = rect.bottom() - cardsTop;
    // Every account gets a card and the cards share the room: roomy while they fit, then
    // tight, and when a share is too small even for the two bar rows every card takes the
    // one-line form, so none is cut off or left out.
    const auto tallest = [&](CardMetrics m) {
        qreal h = 0;
        for (const WidgetAccountData& account : data.accounts)
            h = std::max(h, cardHeight(canvas, account, rect.width(), m));
        return h;
    };
    // For example, with room 300 and three accounts the share is (300 − 16) / 3 ≈ 94.7. If the
    // tallest tight card is 80 and the tallest roomy card 100, the cards are drawn tight. If the
    // share were below 80, every card would become compact.
    const qreal fullShare = (room - (n - 1) * kCardGap) / n;
    const bool compact = fullShare < tallest(kTightCard);
    const CardMetrics metrics = fullShare >= tallest(kRoomyCard) ? kRoomyCard : kTightCard;
    const qreal gap = compact ? kCompactCardGap : kCardGap;
    // Compact cards use the smaller gap, so the share is worked out again with it.
    const qreal share = std::max<qreal>(0, (room - (n - 1) * gap) / n);
    canvas.painter().save();
    // Never over the statistics, whatever the fonts.
    canvas.painter().setClipRect(
        QRectF(rect.left() - 1, cardsTop, rect.width() + 2, rect.bottom() + 1 - cardsTop), Qt::IntersectClip);
    qreal y = cardsTop;
    for (const WidgetAccountData& account : data.accounts) {
        // A full card's natural height never exceeds the share, because the form was chosen to
        // fit. A compact card shrinks to the share when even one line does not fit, and the clip
        // trims it.
        const qreal natural = compact ? std::min(share, compactCardHeight(canvas))
                                      : cardHeight(canvas, account, rect.width(), metrics);
        // Each card is centred vertically within its share.
        const QRectF card(rect.left(), y + (share - natural) / 2, rect.width(), natural);
        if (compact)
            drawCompactCard(canvas, card, account);
        else
            drawCard(canvas, card, account, metrics);
        // Advancing by the whole share keeps the cards evenly spaced whatever their natural
        // heights.
        y += share + gap;
    }
    canvas.painter().restore();
}

} // namespace vondrel
