#pragma once

#include "shared/AdaptiveColor.h"
#include <QAbstractButton>

#include <QColor>
#include <optional>

namespace vondrel {

// The popover's button kinds: bordered in the small control size (credential actions),
// bordered and filled with a tint (a card's primary action, brand by default), a link, plain
// (content only), and a wide rounded panel in the card colour, lightly tinted while the
// pointer is over it (the footer). None takes keyboard focus or sets a shortcut of its own;
// the text is plain, never rich, and the whole button takes clicks.
class PopoverButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { bordered, borderedProminent, link, plain, panel };

    PopoverButton(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // A system symbol drawn before the text (or alone when the text is empty).
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // Fill of a prominent button, text colour of the others.
    void setTint(const QColor& tint);
    // A tint that follows light and dark.
    void setTint(const AdaptiveColor& tint);
    QColor tint() const;
    // Colour of the text on a prominent button.
    QColor contentColor() const;
    // A fixed square for icon-only plain buttons; 0 sizes to the content.
    void setSquare(int side);
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    double symbolSize() const;
    double symbolGap() const;

    Kind m_kind;
    QString m_symbol;
    std::optional<QColor> m_tint;
    std::optional<AdaptiveColor> m_adaptiveTint;
    int m_square = 0;
    bool m_hovering = false;
};

} // namespace vondrel
