#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace vondrel {

class AdaptiveColor;
class SymbolView;

// A status value: a system symbol and a text, both in one colour ("Installed" in green,
// "Not found" in orange). The text is shown as given.
class StatusLabel : public QWidget {
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void set(const QString& symbol, const QString& text, const AdaptiveColor& color);
    QString text() const;
    QString symbol() const;
    QColor color() const;

private:
    SymbolView* m_symbol;
    QLabel* m_text;
};

} // namespace vondrel
