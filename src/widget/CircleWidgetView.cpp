/*
 * Draws the ring widget. The account header comes first, then a body holding one of three things:
 * a "No accounts" line, a warning symbol over the error message, or two rings side by side for
 * session and weekly usage. draw works out the body, column and dial geometry, and drawRing fills
 * each column with the track, the usage arc, the centred percent and the captions. Both columns
 * share one dial size and one caption height, so the rings line up even when only one of them has
 * a reset time.
 */
#include "widget/CircleWidgetView.h"

#include "widget/WidgetDrawing.h"
#include "widget/WidgetRules.h"
#include "widget/WidgetText.h"

namespace vondrel {

namespace {

const WidgetFont kReset{WidgetTextStyle::Caption2, QFont::Normal, false, 9};
const WidgetFont kTitle3{WidgetTextStyle::Title3};
constexpr qreal kLineWidth = 6;

struct Ring {
    const char* label;
    std::optional<QString> resetTime;
    std::optional<double> utilization;
};

// The height below the dial is 4 plus the label line, plus 4 and the reset line when there is a
// reset time. This must match the offsets drawRing uses.
qreal captionsHeight(const WidgetCanvas& canvas, const Ring& ring)
{
    qreal h = 4 + canvas.lineHeight(kCaption2);
    if (ring.resetTime)
        h += 4 + canvas.lineHeight(kReset);
    return h;
}

void drawRing(WidgetCanvas& canvas, const QRectF& column, qreal dial, const Ring& ring)
{
    // The dial is a square centred horizontally in its column and aligned to the column's top.
    const QRectF dialRect(column.center().x() - dial / 2, column.top(), dial, dial);
    // The stroke is centred on the dial's outline, as a stroked circle is.
    canvas.strokeArc(dialRect, 1, canvas.color(WidgetColor::Quaternary), kLineWidth, false);
    canvas.strokeArc(dialRect, WidgetRules::ringFraction(ring.utilization),
                     canvas.color(WidgetDrawing::usageColor(ring.utilization)), kLineWidth, true);
    // The percent is inset by the line width on both sides to stay inside the ring.
    canvas.drawText(dialRect.adjusted(kLineWidth, 0, -kLineWidth, 0),
                    WidgetRules::percentText(ring.utilization), kCaptionSemibold, WidgetColor::Primary,
                    Qt::AlignCenter);
    qreal y = dialRect.bottom() + 4;
    const qreal lh = canvas.lineHeight(kCaption2);
    canvas.drawText(QRectF(column.left(), y, column.width(), lh), WidgetText::text(ring.label), kCaption2,
                    WidgetColor::Secondary, Qt::AlignCenter);
    if (ring.resetTime) {
        y += lh + 4;
        canvas.drawText(QRectF(column.left(), y, column.width(), canvas.lineHeight(kReset)), *ring.resetTime,
                        kReset, WidgetColor::Tertiary, Qt::AlignCenter);
    }
}

} // namespace

void CircleWidgetView::draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data)
{
    const auto account = WidgetRules::activeAccount(data);
    const qreal headerHeight = WidgetDrawing::accountHeaderHeight(canvas);
    WidgetDrawing::drawAccountHeader(canvas, QRectF(rect.left(), rect.top(), rect.width(), headerHeight),
                                     account, WidgetDrawing::HeaderVariant::Ring);
    // Header, space, content, space: 8 apart.
    const QRectF body(rect.left(), rect.top() + headerHeight + 16, rect.width(),
                      std::max<qreal>(0, rect.height() - headerHeight - 24));

    if (!account) {
        canvas.drawText(body, WidgetText::text("No accounts"), kCaption, WidgetColor::Secondary,
                        Qt::AlignCenter);
        return;
    }
    if (account->hasError) {
        // The error block is a symbol, a gap of 6 and a message of up to three lines, centred
        // vertically. When it is taller than the body it starts at the body's top.
        const qreal side = canvas.symbolSide(kTitle3);
        const QString message = account->errorMessage.value_or(WidgetText::text("Error"));
        const QSizeF text = canvas.measure(message, kCaption2, body.width(), 3);
        const qreal total = side + 6 + text.height();
        const qreal top = body.top() + std::max<qreal>(0, body.height() - total) / 2;
        canvas.drawSymbol(QRectF(body.left(), top, body.width(), side), WidgetDrawing::kWarningSymbol, side,
                          WidgetColor::Yellow);
        canvas.drawText(QRectF(body.left(), top + side + 6, body.width(), text.height()), message, kCaption2,
                        WidgetColor::Secondary, Qt::AlignHCenter | Qt::AlignTop, 3);
        return;
    }

    const Ring rings[] = {
        {"Session", account->sessionResetTime, account->sessionUtilization},
        {"Weekly", account->weeklyResetTime, account->weeklyUtilization},
    };
    // There are two columns with a gap of 12 between them.
    const qreal column = (body.width() - 12) / 2;
    const qreal captions = std::max(captionsHeight(canvas, rings[0]), captionsHeight(canvas, rings[1]));
    // The dial fits the room the row offers; the stroke reaches half a line beyond it.
    const qreal dial =
        std::max<qreal>(0, std::min(column - kLineWidth, body.height() - captions - kLineWidth));
    // For example, a body 150 wide and 100 high with captions 30 tall gives columns 69 wide and a
    // dial of min(63, 64) = 63. The row is then 93 tall and is centred in the body.
    const qreal rowHeight = dial + captions;
    const qreal top = body.top() + (body.height() - rowHeight) / 2;
    for (int i = 0; i < 2; ++i) {
        const QRectF col(body.left() + i * (column + 12), top, column, rowHeight);
        drawRing(canvas, col, dial, rings[i]);
    }
}

} // namespace vondrel
