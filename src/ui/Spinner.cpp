/*
 * Draws an eight-spoke spinner whose darkest spoke advances one step every 100 ms. The timer
 * starts on show and stops on hide, so a hidden spinner schedules no repaints.
 */
#include "ui/Spinner.h"

#include "core/Colors.h"

#include <QPainter>

namespace vondrel {

namespace {
constexpr int kSpokes = 8;
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // The step wraps from 7 back to 0 and picks the darkest spoke.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return QSize(m_size, m_size);
}

void Spinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = Colors::textSecondary().resolve(palette());
    const double r = m_size / 2.0;
    // Drawing about the centre lets each spoke be the same vertical line, rotated 45° after each
    // one.
    p.translate(r, r);
    QPen pen;
    // The pen scales with the size but is never thinner than 1.5 pixels; at 16 pixels it is 16 / 9
    // ≈ 1.78.
    pen.setWidthF(std::max(1.5, m_size / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor c = base;
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // With a base alpha of 1, age 0 gives 0.9 + 0.1 = 1.0 and age 7 gives 0.125 × 0.9 + 0.1 ≈
        // 0.21. The trailing spoke stays faintly visible.
        c.setAlphaF(base.alphaF() * (1.0 - age / double(kSpokes)) * 0.9 + 0.1);
        pen.setColor(c);
        p.setPen(pen);
        // Each spoke runs from 45% to 90% of the radius, leaving the centre empty.
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.rotate(360.0 / kSpokes);
    }
}

} // namespace vondrel
