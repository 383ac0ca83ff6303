/*
 * Marks menu actions with a dynamic property and installs a proxy style on their menu. That style
 * redraws marked, enabled, unselected items with red text. isMarked reads the property back, and
 * the style calls it for each menu item as it is drawn.
 */
#include "popover/DestructiveItem.h"

#include "shared/SystemColors.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace vondrel {

namespace {

// The dynamic property name that holds the mark; mark sets it and isMarked reads it.
const char* const kProperty = "vondrelDestructive";

// Menus carry no per-item colour, so the item is found from the rectangle being drawn.
class DestructiveMenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Selected items, non-item elements and other widgets go straight to the base style
        // unchanged.
        if (element == CE_MenuItem && menu && item && !(item->state & State_Selected)) {
            // The action is looked up from the centre of the item's rectangle.
            const QAction* action = menu->actionAt(item->rect.center());
            if (action && DestructiveItem::isMarked(action) && action->isEnabled()) {
                QStyleOptionMenuItem red(*item);
                const QColor color = SystemColors::red().resolve(item->palette);
                // Red replaces the three text roles in the active and inactive groups only; the
                // disabled group keeps its colours.
                for (QPalette::ColorRole role :
                     {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                    red.palette.setColor(QPalette::Active, role, color);
                    red.palette.setColor(QPalette::Inactive, role, color);
                }
                QProxyStyle::drawControl(element, &red, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

void DestructiveItem::mark(QMenu* menu, QAction* action)
{
    action->setProperty(kProperty, true);
    // The dynamic_cast check stops a second proxy style from being installed when several actions
    // of one menu are marked.
    if (!dynamic_cast<DestructiveMenuStyle*>(menu->style())) {
        // Owned by the menu; a widget's style is watched, so its end leaves no dangling use.
        auto* style = new DestructiveMenuStyle;
        style->setParent(menu);
        menu->setStyle(style);
    }
}

bool DestructiveItem::isMarked(const QAction* action)
{
    return action->property(kProperty).toBool();
}

} // namespace vondrel
