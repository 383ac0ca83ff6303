#pragma once

#include "core/ActivityStats.h"

#include <QList>
#include <QString>

namespace vondrel {

// One model's share of today's activity in the thin bar of the "Costs" card.
struct ModelMixSegment {
    QString name;
    double x = 0;
    double width = 0;

    bool operator==(const ModelMixSegment&) const = default;
};

namespace ModelMix {

constexpr double kHeight = 4;
constexpr double kSpacing = 1;
constexpr double kMinWidth = 2;

// "Opus 12 · Sonnet 4": every model, in the order given.
QString tip(const QList<ModelUseCount>& models);
// Leading-aligned segments in the order given; their sum may pass `width` by the spacing
// and the minimum widths, and the bar clips what passes.
QList<ModelMixSegment> segments(const QList<ModelUseCount>& models, double width);

} // namespace ModelMix
} // namespace vondrel
