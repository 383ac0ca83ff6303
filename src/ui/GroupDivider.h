#pragma once

#include <QWidget>

namespace vondrel {

// The hairline between rows inside a card.
class GroupDivider : public QWidget {
public:
    explicit GroupDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vondrel
