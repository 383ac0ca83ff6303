/*
 * Draws the strip preview from the editor's current values. It shows an optional head glyph, then
 * each enabled module's view left to right, spaced evenly and centred vertically. sizeHint and
 * paintEvent walk the same sequence, so the measured width matches what is drawn.
 */
#include "settings/ModulePreview.h"

#include "settings/ModuleEditor.h"
#include "ui/HeadGlyph.h"
#include "ui/MenuBarModuleView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vondrel {

ModulePreview::ModulePreview(const ModuleEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStringList ModulePreview::items() const
{
    QStringList out;
    if (m_editor.configValues().showsHeadIcon)
        out << QStringLiteral("glyph");
    for (MenuBarModule module : m_editor.enabledModules())
        out << rawValue(module);
    return out;
}

// Example: with the head glyph on and two modules 40 and 30 wide, the width is 15 + 40 + 30 + 2 ×
// 10 = 105, which becomes 121 with the padding. The height is at least 9 + 13 = 22, plus 12 for
// padding.
QSize ModulePreview::sizeHint() const
{
    qreal width = 0;
    qreal height = ModuleEditor::labelRowHeight + ModuleEditor::valueRowHeight;
    int count = 0;
    if (m_editor.configValues().showsHeadIcon) {
        width += glyphSize;
        ++count;
    }
    for (MenuBarModule module : m_editor.enabledModules()) {
        const QSizeF size = m_editor.moduleView(module).size();
        width += size.width();
        height = std::max(height, size.height());
        ++count;
    }
    if (count > 1)
        width += spacing * (count - 1);
    return {int(std::ceil(width + 2 * horizontalPadding)), int(std::ceil(height + 2 * verticalPadding))};
}

void ModulePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette pal = palette();
    const QColor window = pal.color(QPalette::Window);
    // On a light window the background is darkened, and on a dark one it is lightened, so the
    // rounded panel always stands out from the page.
    const QColor underPage = window.lightness() > 128 ? window.darker(112) : window.lighter(140);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(background, underPage);

    // x moves forward by each item's width plus the spacing, in the same order used by sizeHint.
    qreal x = horizontalPadding;
    const qreal midY = height() / 2.0;
    if (m_editor.configValues().showsHeadIcon) {
        HeadGlyph::paint(painter, QRectF(x, midY - glyphSize / 2, glyphSize, glyphSize), false,
                         pal.color(QPalette::WindowText));
        x += glyphSize + spacing;
    }
    for (MenuBarModule module : m_editor.enabledModules()) {
        const MenuBarModuleView view = m_editor.moduleView(module);
        const QSizeF size = view.size();
        view.paint(painter, QPointF(x, midY - size.height() / 2), pal);
        x += size.width() + spacing;
    }
}

} // namespace vondrel
