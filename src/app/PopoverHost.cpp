/*
 * Builds and owns the top-level window that shows the popover content, either as a frameless popup
 * with a 1-px border or as an ordinary window. The content widget comes from a factory and can be
 * swapped at any time. open() sizes the window from the anchor's screen through PopoverPlacement
 * and, for the popup only, places it there. An event filter on the window stamps each hide, so
 * toggle() can ignore a reopen that comes within the guard time after a close.
 */
#include "app/PopoverHost.h"

#include "app/PopoverPlacement.h"
#include "core/Colors.h"
#include "platform/Clock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace vondrel {

PopoverHost::PopoverHost(const Clock& clock, ContentFactory factory, bool ordinaryWindow, QObject* parent)
    : QObject(parent), m_clock(clock), m_factory(std::move(factory)), m_ordinaryWindow(ordinaryWindow)
{
    // The window has no parent, so it does not go with this object; the destructor deletes it, and
    // the QPointer reads null if it is deleted elsewhere first.
    m_window = new QWidget(nullptr, ordinaryWindow ? Qt::Window : Qt::Popup | Qt::FramelessWindowHint);
    m_window->setWindowTitle(QStringLiteral("Vondrel"));
    m_window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(ordinaryWindow ? 0 : 1, ordinaryWindow ? 0 : 1, ordinaryWindow ? 0 : 1,
                               ordinaryWindow ? 0 : 1);
    layout->setSpacing(0);
    if (!ordinaryWindow) {
        // The 1-px frame of the popup, in the card border colour.
        QPalette pal = m_window->palette();
        pal.setColor(QPalette::Window, Colors::cardBorder().resolve(pal));
        m_window->setPalette(pal);
    }
    m_window->installEventFilter(this);
    rebuildContent();
}

PopoverHost::~PopoverHost()
{
    delete m_window;
}

bool PopoverHost::isOpen() const
{
    return m_window && m_window->isVisible();
}

void PopoverHost::rebuildContent()
{
    if (!m_window)
        return;
    // A missing factory, or a null widget from it, falls back to an empty QWidget, so the layout
    // always gets a new content widget.
    QWidget* next = m_factory ? m_factory() : nullptr;
    if (!next)
        next = new QWidget;
    next->setAutoFillBackground(true);
    if (!m_ordinaryWindow) {
        QPalette pal = next->palette();
        // The content paints itself in the application's window colour, so only the 1-px margin
        // around it shows the border colour set on the window.
        pal.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Window));
        next->setPalette(pal);
    }
    // Deleted later, not at once, so a rebuild started from one of the old content's own handlers
    // does not destroy it while that handler runs.
    if (m_content)
        m_content->deleteLater();
    m_window->layout()->addWidget(next);
    m_content = next;
}

void PopoverHost::toggle(const QRect& anchor)
{
    if (isOpen()) {
        close();
        return;
    }
    // Only closes from 0 to 299 ms ago block the open; a negative gap, from a clock set back, does
    // not. Example: closed at 10.000 s, clicked at 10.200 s gives 200 ms and is ignored; clicked
    // at 10.350 s it opens.
    if (m_lastClosedAt.isValid() && m_lastClosedAt.msecsTo(m_clock.now()) < reopenGuardMilliseconds &&
        m_lastClosedAt.msecsTo(m_clock.now()) >= 0)
        return;
    open(anchor);
}

void PopoverHost::open(const QRect& anchor)
{
    if (!m_window)
        return;
    // With no screen under the anchor and no primary screen, the size falls back to the preferred
    // size and the window is not moved.
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> available =
        screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    const QSize size = PopoverPlacement::contentSize(available);
    m_window->resize(size);
    // The ordinary window is only resized; where it appears is left to the window manager.
    if (available && !m_ordinaryWindow)
        m_window->move(PopoverPlacement::position(anchor, size, *available));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PopoverHost::close()
{
    if (m_window)
        m_window->hide();
}

bool PopoverHost::eventFilter(QObject* watched, QEvent* event)
{
    // Every hide stamps the time, whether it comes from close(), a click outside the popup or the
    // window manager, so the reopen guard measures from the last one.
    if (watched == m_window && event->type() == QEvent::Hide)
        m_lastClosedAt = m_clock.now();
    return QObject::eventFilter(watched, event);
}

} // namespace vondrel
