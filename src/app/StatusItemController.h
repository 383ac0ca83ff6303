#pragma once

#include "app/PopoverHost.h"
#include "ui/LimitBarColors.h"
#include "ui/MenuBarState.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace vondrel {

class Clock;
class MenuBarConfig;
class UserDefaults;

// Puts the app into the panel: the tray icon (a summary of the strip), its tooltip and menu,
// and the popover it opens. Rebuilds icon and tooltip once per burst of changes.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    using StateReader = std::function<MenuBarState()>;
    using TrayProbe = std::function<bool()>;
    static constexpr int trayWaitMilliseconds = 5000;
    static constexpr int trayProbeMilliseconds = 250;

    StatusItemController(const Clock& clock, UserDefaults& defaults, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Replaces how a tray is detected (tests; default: QSystemTrayIcon::isSystemTrayAvailable).
    void setTrayProbe(TrayProbe probe) { m_trayProbe = std::move(probe); }

    // One-time set-up; a second call changes nothing.
    void install(MenuBarConfig& config, StateReader readState, PopoverHost::ContentFactory contentFactory);
    bool isInstalled() const { return m_installed; }

    // Language change: menu texts, icon and tooltip at once, and a new popover content.
    void updateLocale();

    bool isStripRefreshScheduled() const { return m_isStripRefreshScheduled; }
    int rebuildCount() const { return m_rebuildCount; }
    // Icons handed to the tray so far.
    int iconSendCount() const { return m_iconSendCount; }
    // Times the icon and tooltip were drawn (a rebuild that changes nothing they show draws none).
    int drawCount() const { return m_drawCount; }
    const MenuBarState& state() const { return m_state; }
    QString toolTip() const { return m_toolTip; }
    QImage iconImage() const { return m_iconImage; }
    PopoverHost* popover() const { return m_popover.get(); }
    QSystemTrayIcon* tray() const { return m_tray; }

public Q_SLOTS:
    void scheduleStripRefresh();
    void togglePopover();
    void showPopover();
    void closePopover();

Q_SIGNALS:
    void settingsRequested();
    void quitRequested();
    void rebuilt();

private:
    void rebuild();
    void renderIcon();
    void sendIcon();
    void probeTray();
    void createTray();
    void createPopover(bool ordinaryWindow);
    void retranslateMenu();
    QRect anchor() const;

    const Clock& m_clock;
    UserDefaults& m_defaults;
    MenuBarConfig* m_config = nullptr;
    StateReader m_readState;
    PopoverHost::ContentFactory m_contentFactory;
    TrayProbe m_trayProbe;
    MenuBarState m_state;
    std::optional<MenuBarConfigValues> m_drawnConfig; // what the icon and tooltip were last drawn with
    bool m_installed = false;
    bool m_isStripRefreshScheduled = false;
    int m_rebuildCount = 0;
    int m_iconSendCount = 0;
    int m_drawCount = 0;
    QString m_toolTip;
    QImage m_iconImage;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    std::unique_ptr<PopoverHost> m_popover;
    QTimer m_tick;
    QTimer m_trayWait;
    qint64 m_trayWaitStarted = 0;
};

} // namespace vondrel
