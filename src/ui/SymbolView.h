#pragma once

#include "core/Colors.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace vondrel {

// One system symbol drawn tinted in a fixed square; the colour may follow light and dark.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, const AdaptiveColor& color, int size, QWidget* parent = nullptr);
    SymbolView(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setColor(const AdaptiveColor& color);
    void setColor(const QColor& color);
    QColor color() const;
    void setSymbolSize(int size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<AdaptiveColor> m_adaptive;
    QColor m_color;
    int m_size;
};

} // namespace vondrel
