#pragma once

#include <QColor>
#include <QLabel>

namespace vondrel {

class AdaptiveColor;

// A short tag ("Live", "Update available") in the caption-2 semibold font: the text in its
// colour on a capsule of the same colour at one fifth opacity. The text is shown as given.
class CapsuleTag : public QLabel {
public:
    CapsuleTag(const AdaptiveColor& color, int horizontalPadding, int verticalPadding,
               QWidget* parent = nullptr);

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace vondrel
