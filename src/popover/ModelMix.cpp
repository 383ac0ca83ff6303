/*
 * Computes the model-mix bar's tooltip text and the positions of its segments.
 */
#include "popover/ModelMix.h"

#include <QStringList>
#include <algorithm>

namespace vondrel::ModelMix {

QString tip(const QList<ModelUseCount>& models)
{
    QStringList parts;
    for (const ModelUseCount& model : models)
        parts.append(model.name + QLatin1Char(' ') + QString::number(model.count));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Counts 3 and 1 at width 100 give widths 75 and 25, placed at x 0 and 76. A divisor of at least 1
// lets empty or all-zero counts through, and each segment then takes the minimum of 2.
QList<ModelMixSegment> segments(const QList<ModelUseCount>& models, double width)
{
    qint64 total = 0;
    for (const ModelUseCount& model : models)
        total += model.count;
    const double divisor = double(std::max<qint64>(total, 1));
    QList<ModelMixSegment> result;
    double x = 0;
    for (const ModelUseCount& model : models) {
        const double w = std::max(width * double(model.count) / divisor, kMinWidth);
        result.append({model.name, x, w});
        x += w + kSpacing;
    }
    return result;
}

} // namespace vondrel::ModelMix
