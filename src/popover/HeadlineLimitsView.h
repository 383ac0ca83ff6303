#pragma once

#include "popover/HeadlineLimits.h"
#include "popover/PopoverEnvironment.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace vondrel {

// Draws a headline account's limit block from its items, 6 apart. Lines are updated in
// place while their kind stays at their position, so a hovered bar keeps its tip.
class HeadlineLimitsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;

    explicit HeadlineLimitsView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    // `busy` disables the status line's "Re-login".
    void setItems(const QList<LimitItem>& items, const Account& account, bool busy);
    const QList<LimitItem>& items() const { return m_items; }
    // The widget that draws items()[index].
    QWidget* widgetAt(int index) const { return m_widgets.value(index); }

private:
    QWidget* make(const LimitItem& item);
    void update(QWidget* widget, const LimitItem& item, const Account& account, bool busy);

    PopoverEnvironment m_environment;
    QVBoxLayout* m_layout;
    QList<LimitItem> m_items;
    QList<QWidget*> m_widgets;
};

} // namespace vondrel
