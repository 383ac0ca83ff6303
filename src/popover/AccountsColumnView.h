#pragma once

#include "popover/PopoverEnvironment.h"

#include <QWidget>

class QVBoxLayout;

namespace vondrel {

struct PopoverSnapshot;

// The accounts column: one card per tool in use. Drawn from snapshots, updated in place.
class AccountsColumnView : public QWidget {
    Q_OBJECT
public:
    explicit AccountsColumnView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    void setSnapshot(const PopoverSnapshot& snapshot);

private:
    PopoverEnvironment m_environment;
    QVBoxLayout* m_layout;
};

} // namespace vondrel
