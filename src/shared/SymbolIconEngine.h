#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

namespace vondrel {

// Renders one tinted symbol at whatever size and pixel ratio a widget asks for, so icons
// stay sharp on HiDPI screens. The disabled form is the same colour, faded.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color, int naturalSize);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;

    static constexpr double kDisabledOpacity = 0.4;

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_name;
    QColor m_color;
    int m_naturalSize;
};

} // namespace vondrel
