#pragma once

#include "platform/LoginItem.h"

#include <QJsonValue>
#include <optional>

namespace vondrel {

class UserDefaults;

// The language override before any window exists, and the launch-at-login restore once
// launching has finished.
class AppDelegate {
public:
    enum class LaunchAtLoginAction {
        recordFirstLaunch, // write the intent (and the path when enabled); nothing logged
        none,
        respectRemoval, // intent false, "removed externally" logged
        reRegister,
    };

    // Applies the language override at once.
    AppDelegate(UserDefaults& defaults, LoginItem& loginItem, QString applicationPath);

    static void applyLanguageOverride(UserDefaults& defaults);
    static LaunchAtLoginAction decide(std::optional<bool> intent, LoginItem::Status status,
                                      const std::optional<QString>& recordedPath, const QString& path);

    void applicationDidFinishLaunching();
    void restoreLaunchAtLogin();

private:
    UserDefaults& m_defaults;
    LoginItem& m_loginItem;
    QString m_path;
};

} // namespace vondrel
