#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace vondrel {

class TextLabel;

// Shows an explanatory tip below a view for as long as the pointer rests on it: at once,
// without delay or animation. The tip is a tool-tip window that never takes activation (the
// popover would close), 240 wide plus 10 of padding, as tall as its text needs, in the
// hovered view's locale. The tip text is plain text.
class HoverTip : public QObject {
    Q_OBJECT
public:
    static constexpr int kTextWidth = 240;
    static constexpr int kPadding = 10;

    // Watches `content` and belongs to it.
    HoverTip(QWidget* content, const QString& tip);
    ~HoverTip() override;

    QString tip() const { return m_tip; }
    void setTip(const QString& tip);

    bool isHovering() const { return m_hovering; }
    // The tip window while it exists (shown or kept for reuse).
    QWidget* tipWindow() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void hide();

    QWidget* m_content;
    QString m_tip;
    bool m_hovering = false;
    QPointer<QWidget> m_window;
    TextLabel* m_label = nullptr;
};

} // namespace vondrel
