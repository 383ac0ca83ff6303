#pragma once

#include <QAbstractButton>
#include <QString>

namespace vondrel {

// The wide footer button of the popover: a symbol and a title on a rounded card-coloured
// panel, lightly tinted while the pointer is over it. The whole panel takes clicks; it never
// takes keyboard focus and sets no shortcut of its own.
class PopoverActionButton : public QAbstractButton {
    Q_OBJECT
public:
    // `titleKey` is the English text, looked up in the interface language.
    PopoverActionButton(const QString& titleKey, const QString& systemImage, QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_systemImage;
    bool m_hovering = false;
};

} // namespace vondrel
