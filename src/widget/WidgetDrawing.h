#pragma once

#include "shared/WidgetData.h"
#include "widget/WidgetCanvas.h"

#include <QList>
#include <QRectF>
#include <optional>

namespace vondrel {

// The pieces the widget views share: brand mark, plan capsule, usage bar, error row,
// account header, empty state, and the sharing of free height among flexible spaces.
namespace WidgetDrawing {

inline const QString kBrandSymbol = QStringLiteral("brain.head.profile");
inline const QString kWarningSymbol = QStringLiteral("exclamationmark.triangle");
inline constexpr qreal kBarHeight = 5;
// The spacing a stack uses when none is given.
inline constexpr qreal kDefaultSpacing = 8;

WidgetColor usageColor(std::optional<double> utilization);

// Draws the brand mark at the left of `row`, centred vertically; returns its width.
qreal drawBrandMark(WidgetCanvas& canvas, const QRectF& row, const WidgetFont& font);

QSizeF planCapsuleSize(const WidgetCanvas& canvas, const QString& plan);
void drawPlanCapsule(WidgetCanvas& canvas, const QRectF& rect, const QString& plan);

// `rect` is the whole track.
void drawUsageBar(WidgetCanvas& canvas, const QRectF& rect, std::optional<double> utilization);

qreal errorRowHeight(const WidgetCanvas& canvas, const WidgetAccountData& account, qreal width,
                     const WidgetFont& symbolFont, int maxLines);
void drawErrorRow(WidgetCanvas& canvas, const QRectF& rect, const WidgetAccountData& account,
                  const WidgetFont& symbolFont, int maxLines);

enum class HeaderVariant { Small, Ring };
qreal accountHeaderHeight(const WidgetCanvas& canvas);
void drawAccountHeader(WidgetCanvas& canvas, const QRectF& rect,
                       const std::optional<WidgetAccountData>& account, HeaderVariant variant);

void drawEmptyState(WidgetCanvas& canvas, const QRectF& rect);

// Shares `free` height among flexible spaces of the given minimum lengths: equal shares,
// none below its minimum.
QList<qreal> spread(qreal free, const QList<qreal>& minimums);

} // namespace WidgetDrawing
} // namespace vondrel
