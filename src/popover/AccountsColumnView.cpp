#include "popover/AccountsColumnView.h"

#include "popover/PopoverSnapshot.h"

#include <QVBoxLayout>

namespace vondrel {

AccountsColumnView::AccountsColumnView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AccountsColumnView::setSnapshot(const PopoverSnapshot& snapshot)
{
    Q_UNUSED(snapshot);
}

} // namespace vondrel
