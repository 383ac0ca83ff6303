#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vondrel {

// A small capsule with a short white label; the text is shown verbatim (callers localise).
class Badge : public QWidget {
public:
    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

} // namespace vondrel
