#pragma once

#include <QString>
#include <QToolButton>

namespace vondrel {

// One cell of the profile editor's symbol grid: a flat button drawing a symbol on a
// rounded background tinted with the accent colour while it is the profile's symbol.
class ProfileSymbolButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int cellWidth = 26;

    ProfileSymbolButton(QString symbol, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_current = false;
};

} // namespace vondrel
