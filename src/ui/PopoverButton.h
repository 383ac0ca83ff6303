#pragma once

#include "shared/AdaptiveColor.h"
#include <QAbstractButton>

#include <QColor>
#include <optional>

namespace vondrel {

// The popover's button kinds: bordered in the small control size (credential actions),
// bordered and filled with a tint (a card's primary action, brand by default), a link, and
// plain (content only). None takes keyboard focus; the text is plain, never rich.
class PopoverButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { bordered, borderedProminent, link, plain };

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    double symbolSize() const;

    Kind m_kind;
    QString m_symbol;
    std::optional<QColor> m_tint;
    std::optional<AdaptiveColor> m_adaptiveTint;
    int m_square = 0;
    bool m_hovering = false;
};

} // namespace vondrel
