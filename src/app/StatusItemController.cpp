/*
 * Drives the tray entry: after install() it reads the menu-bar state and config, paints the tray
 * icon and tooltip on each tick and whenever a rebuild finds a change, and forwards the context
 * menu's actions as signals. When no tray is there at install, it probes on a timer and, once the
 * wait runs out, falls back to an ordinary window shown at once. The popover is created once, as
 * an ordinary window on Wayland or without a tray, and opened at an anchor taken from the tray
 * geometry, the cursor or the primary screen.
 */
#include "app/StatusItemController.h"

#include "app/MenuBarStripWidget.h"
#include "app/PopoverPlacement.h"
#include "app/TrayIconPainter.h"
#include "core/DoubleUsagePromo.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarConfig.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace vondrel {

namespace {

// Size at which two icons are compared before the tray is told of a new one.
constexpr int comparedIconSize = 32;

bool isWayland()
{
    // Matches every platform name starting with "wayland", such as "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

StatusItemController::StatusItemController(const Clock& clock, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_clock(clock), m_defaults(defaults),
      m_trayProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    m_tick.setInterval(MenuBarStripWidget::tickMilliseconds);
    connect(&m_tick, &QTimer::timeout, this, &StatusItemController::renderIcon);
    m_trayWait.setInterval(trayProbeMilliseconds);
    connect(&m_trayWait, &QTimer::timeout, this, &StatusItemController::probeTray);
}

StatusItemController::~StatusItemController()
{
    delete m_tray;
    delete m_menu;
}

void StatusItemController::install(MenuBarConfig& config, StateReader readState,
                                   PopoverHost::ContentFactory contentFactory)
{
    if (m_installed)
        return;
    m_installed = true;
    m_config = &config;
    m_readState = std::move(readState);
    m_contentFactory = std::move(contentFactory);
    // Read here so the first icon, painted below, shows the current state.
    m_state = m_readState ? m_readState() : MenuBarState();

    // Config changes and the full-email preference only schedule a rebuild, so a burst of them
    // costs one.
    connect(&config, &MenuBarConfig::changed, this, &StatusItemController::scheduleStripRefresh);
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::showFullEmail.key)
            scheduleStripRefresh();
    });

    renderIcon();
    m_tick.start();

    if (m_trayProbe()) {
        createTray();
        // On Wayland the popover is an ordinary window, since a parentless popup cannot be placed
        // there.
        createPopover(isWayland());
        return;
    }
    // The panel may start after us: look for a tray for a while before falling back.
    m_trayWaitStarted = 0;
    m_trayWait.start();
}

void StatusItemController::probeTray()
{
    // The counter adds one probe interval per call, so it measures elapsed waiting in steps of the
    // probe timer.
    m_trayWaitStarted += trayProbeMilliseconds;
    if (m_trayProbe()) {
        m_trayWait.stop();
        createTray();
        createPopover(isWayland());
        return;
    }
    if (m_trayWaitStarted >= trayWaitMilliseconds) {
        m_trayWait.stop();
        // Without a tray the window is the only way in: show it at once.
        createPopover(true);
        showPopover();
    }
}

void StatusItemController::createTray()
{
    if (m_tray)
        return;
    // Menu and tray have no parent; the destructor deletes them.
    m_menu = new QMenu;
    m_tray = new QSystemTrayIcon;
    retranslateMenu();
    m_tray->setContextMenu(m_menu);
    sendIcon();
    m_tray->setToolTip(m_toolTip);
    // Only a click and a double-click toggle; the context click opens the menu.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePopover();
    });
    m_tray->show();
}

void StatusItemController::retranslateMenu()
{
    if (!m_menu)
        return;
    // The menu is built anew on each call so its texts follow the current language; the app's name
    // stays untranslated.
    m_menu->clear();
    m_menu->addAction(QStringLiteral("Vondrel"), this, &StatusItemController::showPopover);
    m_menu->addAction(L10n::text("Settings"), this, &StatusItemController::settingsRequested);
    m_menu->addSeparator();
    m_menu->addAction(L10n::text("Quit"), this, &StatusItemController::quitRequested);
}

void StatusItemController::createPopover(bool ordinaryWindow)
{
    // Created only once: a later call asking for the other kind of window does nothing.
    if (m_popover)
        return;
    m_popover = std::make_unique<PopoverHost>(m_clock, m_contentFactory, ordinaryWindow);
}

QRect StatusItemController::anchor() const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryGeometry = primary ? primary->geometry() : QRect();
    std::optional<QPoint> cursor;
    // The cursor is not asked for on Wayland, so there the anchor falls back to the tray geometry
    // or the primary screen's top-right corner.
    if (!isWayland() && primary)
        cursor = QCursor::pos();
    return PopoverPlacement::anchor(m_tray ? m_tray->geometry() : QRect(), cursor, primaryGeometry);
}

void StatusItemController::togglePopover()
{
    if (m_popover)
        m_popover->toggle(anchor());
}

void StatusItemController::showPopover()
{
    // Unlike toggle, this only opens, and it skips the reopen guard.
    if (m_popover && !m_popover->isOpen())
        m_popover->open(anchor());
}

void StatusItemController::closePopover()
{
    if (m_popover)
        m_popover->close();
}

void StatusItemController::scheduleStripRefresh()
{
    if (m_isStripRefreshScheduled)
        return;
    m_isStripRefreshScheduled = true;
    // Queued, so rebuild runs after the current handler returns and sees every change made in it.
    QMetaObject::invokeMethod(this, &StatusItemController::rebuild, Qt::QueuedConnection);
}

void StatusItemController::rebuild()
{
    // Cleared first: a change announced while this rebuild runs schedules another.
    m_isStripRefreshScheduled = false;
    if (!m_installed || !m_config)
        return;
    MenuBarState state = m_readState ? m_readState() : MenuBarState();
    // Most cycles change nothing the tray shows; the tick keeps its countdowns moving.
    const bool same = state == m_state && m_drawnConfig == m_config->values();
    m_state = std::move(state);
    if (!same)
        renderIcon();
    ++m_rebuildCount;
    Q_EMIT rebuilt();
}

void StatusItemController::renderIcon()
{
    if (!m_config)
        return;
    const QDateTime now = m_clock.now();
    const bool filled = DoubleUsagePromo::isActive(now);
    m_drawnConfig = m_config->values();
    ++m_drawCount;
    // Painted at 32 px and scale 1 only for the comparison; the tray gets its icon from
    // sendIcon().
    const QImage image =
        TrayIconPainter::image(m_state, m_config->values(), now, filled, comparedIconSize, 1);
    // Every icon sent is a round trip through the panel's host: only new pixels are worth one.
    if (image != m_iconImage) {
        m_iconImage = image;
        sendIcon();
    }
    // Countdowns in the tooltip move with the clock too.
    const QString tip = TrayIconPainter::toolTip(m_state, m_config->values(), now);
    if (tip != m_toolTip) {
        m_toolTip = tip;
        if (m_tray)
            m_tray->setToolTip(m_toolTip);
    }
}

void StatusItemController::sendIcon()
{
    if (!m_tray)
        return;
    const QDateTime now = m_clock.now();
    // Needs m_config set; m_tray exists only after install() has set it.
    m_tray->setIcon(TrayIconPainter::icon(m_state, m_config->values(), now, DoubleUsagePromo::isActive(now)));
    ++m_iconSendCount;
}

void StatusItemController::updateLocale()
{
    retranslateMenu();
    if (!m_installed)
        return;
    // With the drawn config cleared, rebuild() always finds a difference and repaints the icon and
    // tooltip in the new language.
    m_drawnConfig.reset(); // the texts change with the language
    rebuild();
    if (m_popover)
        m_popover->rebuildContent();
}

} // namespace vondrel
