#pragma once

#include <QWidget>

namespace vondrel {

class ModuleEditor;

// The editor's preview of the strip: the head glyph while it is on, then the enabled
// modules in row order, on a rounded under-page background.
class ModulePreview : public QWidget {
public:
    static constexpr qreal glyphSize = 15;
    static constexpr qreal spacing = 10;
    static constexpr qreal horizontalPadding = 8;
    static constexpr qreal verticalPadding = 6;

    explicit ModulePreview(const ModuleEditor& editor, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // What the strip holds, in order: "glyph" first when shown, then module raw values.
    QStringList items() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ModuleEditor& m_editor;
};

} // namespace vondrel
