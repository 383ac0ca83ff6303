#pragma once

#include <QTimer>
#include <QWidget>

namespace vondrel {

// The small indeterminate progress indicator. It only animates while shown.
class Spinner : public QWidget {
public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_size;
    int m_step = 0;
};

} // namespace vondrel
