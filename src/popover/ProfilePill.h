#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace vondrel {

// One pill of the profile bar: a symbol and a title (verbatim) on a rounded rectangle, filled
// with its tint when selected. Takes no keyboard focus; the whole rectangle takes clicks.
class ProfilePill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    static constexpr double kRadius = 8;

    explicit ProfilePill(QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& symbol, const QColor& tint, bool selected);
    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }
    bool isSelected() const { return m_selected; }
    // The colour of the symbol and title as drawn.
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static double symbolSide();

    QString m_symbol;
    QColor m_tint;
    bool m_selected = false;
};

} // namespace vondrel
