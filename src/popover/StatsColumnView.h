#pragma once

#include "popover/PopoverEnvironment.h"

#include <QWidget>

class QVBoxLayout;

namespace vondrel {

struct PopoverSnapshot;

// The statistics column: cost cards. Drawn from snapshots, updated in place.
class StatsColumnView : public QWidget {
    Q_OBJECT
public:
    explicit StatsColumnView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    void setSnapshot(const PopoverSnapshot& snapshot);

private:
    PopoverEnvironment m_environment;
    QVBoxLayout* m_layout;
};

} // namespace vondrel
