#pragma once

#include "TempHome.h"
#include "VirtualClock.h"
#include "core/Account.h"
#include "core/Profile.h"
#include "platform/UserDefaults.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverEnvironment.h"
#include "popover/PopoverSnapshot.h"
#include "ui/MenuBarConfig.h"
#include "ui/OpenSettingsRequest.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace vondrel::test {

// What a popover view test needs: a temporary HOME with its preferences (also used for the
// chosen language), a virtual clock, the open-settings request and a PopoverActions without
// AppState, so views are fed snapshots and their requests are read from its signals.
// "Quit" only counts. Zone: UTC.
class PopoverTestEnvironment {
public:
    PopoverTestEnvironment();
    ~PopoverTestEnvironment();
    PopoverTestEnvironment(const PopoverTestEnvironment&) = delete;
    PopoverTestEnvironment& operator=(const PopoverTestEnvironment&) = delete;

    void chooseLanguage(const QString& code);

    TempHome home;
    UserDefaults defaults;
    VirtualClock clock;
    MenuBarConfig menuBarConfig;
    OpenSettingsRequest settings;
    PopoverActions actions;
    PopoverEnvironment environment;
    int quitCount = 0;
};

Account makeAccount(AIProviderType provider, const QString& email);
Profile makeProfile(const QString& name, const QString& symbol = QStringLiteral("star"),
                    const std::optional<QString>& colorHex = std::nullopt, const QList<QUuid>& members = {});

} // namespace vondrel::test
