/*
 * Draws the ellipsis button at the end of an account row and fills its pull-down just before it
 * opens. setAccount and setSnapshot only store values. refill hands those values, with the shared
 * model and actions, to AccountActionItems::fill, so the menu shows the last account and snapshot
 * set, not those at construction.
 */
#include "popover/AccountActionsMenu.h"

#include "core/Colors.h"
#include "popover/AccountActionItems.h"
#include "popover/AccountActionsModel.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"

#include <QMenu>
#include <QPainter>

namespace vondrel {

AccountActionsMenu::AccountActionsMenu(PopoverActions& actions, AccountActionsModel& model, QWidget* parent)
    : QToolButton(parent), m_actions(actions), m_model(model), m_menu(new QMenu(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setFont(TextStyles::font(TextStyle::Body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Filling on aboutToShow rather than in the setters means the setters can run on every redraw
    // without rebuilding the menu.
    connect(m_menu, &QMenu::aboutToShow, this, &AccountActionsMenu::refill);
}

void AccountActionsMenu::setAccount(const Account& account)
{
    m_account = account;
}

void AccountActionsMenu::setSnapshot(const PopoverSnapshot& snapshot)
{
    m_snapshot = snapshot;
}

void AccountActionsMenu::refill()
{
    AccountActionItems::fill(m_menu, m_account, m_snapshot, m_model, m_actions);
}

QSize AccountActionsMenu::sizeHint() const
{
    // The width is fixed at kWidth (18) and the height follows the symbol side for the current
    // font, so a larger body font makes the button taller but not wider.
    return QSize(kWidth, Symbols::sideFor(font()));
}

QSize AccountActionsMenu::minimumSizeHint() const
{
    return sizeHint();
}

void AccountActionsMenu::paintEvent(QPaintEvent*)
{
    // Only the symbol: the style would add a bevel and the menu arrow.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = Symbols::sideFor(font());
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QColor color = Colors::textPrimary().resolve(palette());
    // A disabled button scales the symbol's alpha to 35% and a pressed one to 60%; an opaque
    // colour of alpha 1.0 becomes 0.35 or 0.6.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.35);
    else if (isDown())
        color.setAlphaF(color.alphaF() * 0.6);
    Symbols::paint(p, box, QStringLiteral("ellipsis"), color);
}

} // namespace vondrel
