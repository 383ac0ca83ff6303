#pragma once

#include <QFont>
#include <QObject>

namespace vondrel {

class TextLabel;

// Lets a one-line label shrink its font, down to `minimumScale` of its size, before its
// text is cut short. Belongs to the label.
class ShrinkToFit : public QObject {
    Q_OBJECT
public:
    ShrinkToFit(TextLabel* label, const QFont& font, double minimumScale = 0.8);

    // Call after the label's text changed.
    void refit();
    double scale() const { return m_scale; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextLabel* m_label;
    QFont m_font;
    double m_minimumScale;
    double m_scale = 1;
};

} // namespace vondrel
