#pragma once

#include <QColor>
#include <QToolButton>
#include <optional>

namespace vondrel {

// One colour choice of the profile editor: a 16 px disc in the colour (the accent colour
// for "Default", which carries a slashed circle) inside a ring shown while it is chosen.
class ProfileSwatchButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int side = 22;

    // `hex` none: the "Default" swatch.
    explicit ProfileSwatchButton(std::optional<QString> hex, QWidget* parent = nullptr);

    const std::optional<QString>& hex() const { return m_hex; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    // The disc's colour: the parsed text, else the palette's accent colour.
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_hex;
    bool m_current = false;
};

} // namespace vondrel
