#include "app/AppBootstrap.h"
#include "app/AppDelegate.h"
#include "app/AppQuit.h"
#include "app/SingleInstance.h"
#include "app/StatusItemController.h"
#include "base/FileLog.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/BuildInfo.h"
#include "platform/Clock.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "popover/MainMenuView.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverEnvironment.h"
#include "settings/SettingsWindow.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "ui/MenuBarConfig.h"
#include "ui/OpenSettingsRequest.h"

#include <QApplication>
#include <QIcon>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace vondrel;

namespace {

int runApplication(QApplication& app, Clock& clock, CostServices& costs)
{
    TerminationSignals terminationSignals;
    QApplication::setApplicationName(QStringLiteral("Vondrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vondrel.svg")));

    UserDefaults defaults(Paths::defaultsFile());
    L10n::setDefaults(&defaults);
    if (defaults.savesSuspended())
        FileLog::error(QStringLiteral("App"), defaults.loadProblem());
    else if (!defaults.loadProblem().isEmpty())
        FileLog::warn(QStringLiteral("App"), defaults.loadProblem());

    SingleInstance instance;
    if (!instance.acquire()) {
        FileLog::flush();
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::takenElsewhere, &defaults,
                     [&defaults] { defaults.stopSaves(UserDefaults::Stop::otherInstance, defaults.path()); });

    // The language rule runs before any widget exists.
    const QString applicationPath = QCoreApplication::applicationFilePath();
    AutostartLoginItem loginItem(applicationPath);
    AppDelegate delegate(defaults, loginItem, applicationPath);

    MenuBarConfig menuBarConfig(defaults);
    OpenSettingsRequest openSettings(defaults);
    StatusItemController controller(clock, defaults);
    // The one set of services and the one state object, kept for the life of the process.
    AppServices services(defaults, clock, costs);
    AppState state(services.services(), defaults);
    AppState* appState = &state;
    std::unique_ptr<SettingsWindow> settingsWindow;
    PopoverActions popoverActions(&state, &openSettings);
    QObject::connect(&state, &AppState::changed, &controller, &StatusItemController::scheduleStripRefresh);

    QObject::connect(&openSettings, &OpenSettingsRequest::openRequested, &app, [&] {
        controller.closePopover();
        if (!appState) {
            FileLog::warn(QStringLiteral("App"), QStringLiteral("Settings need the state object"));
            return;
        }
        if (!settingsWindow)
            settingsWindow =
                std::make_unique<SettingsWindow>(SettingsContext{*appState, menuBarConfig, defaults}, clock,
                                                 loginItem, SettingsWindow::appPages());
        settingsWindow->openOrRaise();
    });
    QObject::connect(&controller, &StatusItemController::settingsRequested, &app,
                     [&] { openSettings.request(QStringLiteral("general")); });
    // Every quit (the menu's, the popover's, a logout's SIGTERM, SIGINT, SIGHUP, the session
    // manager's end of the session, the application's quit event) goes in order: the log is
    // flushed and a running switch makes its last write first.
    AppQuit appQuit(state, terminationSignals);
    QObject::connect(&controller, &StatusItemController::quitRequested, &appQuit,
                     [&] { appQuit.request(QStringLiteral("Quit from the menu")); });
    popoverActions.setQuitHandler([&] { appQuit.request(QStringLiteral("Quit from the popover")); });
    QObject::connect(&instance, &SingleInstance::showRequested, &controller,
                     &StatusItemController::showPopover);
    QObject::connect(&defaults, &UserDefaults::changed, &controller, [&](const QString& key) {
        if (key == pref::appLanguage.key)
            controller.updateLocale();
    });

    AppBootstrap bootstrap(AppBootstrap::forState(state, defaults, [&] {
        controller.install(
            menuBarConfig, [&] { return MenuBarState::from(state, defaults); },
            [&] {
                return new MainMenuView(PopoverEnvironment{popoverActions, clock, defaults, menuBarConfig});
            });
    }));

    QMetaObject::invokeMethod(
        &app, [&] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &app, [&] { bootstrap.run(); }, Qt::QueuedConnection);

    const int rc = app.exec();
    // A job that hangs (a keyring call that never returns) must not hold the process, nor
    // find its objects destroyed under it.
    if (!appQuit.endAfterEventLoop())
        ::_exit(rc);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    SystemClock clock;
    // Before the application object: its start (the window system, the platform plugin) is a
    // large part of a restart, and the saved parse cache needs none of it.
    std::optional<CostServices> costs(std::in_place, clock);
    QApplication app(argc, argv);
    const int rc = runApplication(app, clock, *costs);
    // Like every other service, gone before the application object.
    costs.reset();
    FileLog::flush();
    return rc;
}
