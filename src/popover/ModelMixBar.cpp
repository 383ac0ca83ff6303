/*
 * Draws the model-mix bar as coloured rectangles clipped to a capsule. ModelMix::segments
 * recomputes their geometry from the current width on each paint, and modelColor picks each fill.
 */
#include "popover/ModelMixBar.h"

#include "core/Colors.h"
#include "popover/ModelMix.h"
#include "shared/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace vondrel {

ModelMixBar::ModelMixBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(int(ModelMix::kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ModelMixBar::setModels(const QList<ModelUseCount>& models)
{
    // An equal list skips the repaint.
    if (models == m_models)
        return;
    m_models = models;
    update();
}

QColor ModelMixBar::modelColor(const QString& name, const QPalette& palette)
{
    if (name == QLatin1String("Fable"))
        return SystemColors::purple().resolve(palette);
    if (name == QLatin1String("Opus"))
        return Colors::brand();
    if (name == QLatin1String("Sonnet"))
        return SystemColors::blue().resolve(palette);
    if (name == QLatin1String("Haiku"))
        return SystemColors::green().resolve(palette);
    return SystemColors::gray().resolve(palette);
}

QSize ModelMixBar::sizeHint() const
{
    return {120, int(ModelMix::kHeight)};
}

void ModelMixBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QPainterPath capsule;
    // A corner radius of half the height rounds both ends. The clip also cuts off segments that
    // run past the width through spacing or minimum widths.
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    p.setClipPath(capsule);
    for (const ModelMixSegment& s : ModelMix::segments(m_models, area.width()))
        p.fillRect(QRectF(s.x, 0, s.width, area.height()), modelColor(s.name, palette()));
}

} // namespace vondrel
