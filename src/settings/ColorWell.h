#pragma once

#include <QColor>
#include <QPushButton>

namespace vondrel {

// A swatch button that opens the colour chooser without opacity and reports an opaque
// colour the user accepted; cancelling reports nothing.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Shows `color`; reports nothing.
    void setColor(const QColor& color);
    QSize sizeHint() const override;

Q_SIGNALS:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();

    QColor m_color;
};

} // namespace vondrel
