#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vondrel {

// A small capsule with a short label, shown verbatim (callers localise): solid, white text on
// the colour (an account's state), or faint, text in the colour on a faint fill of it (an
// account's plan).
class Badge : public QWidget {
public:
    enum class Style { solid, faint };

    Badge(Style style, const QString& text, const QColor& color, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double horizontalPadding() const;
    double verticalPadding() const;

    Style m_style;
    QString m_text;
    QColor m_color;
};

} // namespace vondrel
