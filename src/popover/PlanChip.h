#pragma once

#include <QString>
#include <QWidget>

namespace vondrel {

// An account's plan ("Max", "Pro") on a faint brand capsule, shown verbatim.
class PlanChip : public QWidget {
public:
    explicit PlanChip(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace vondrel
