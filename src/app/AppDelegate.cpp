/*
 * Mirrors the app's language preference into the system languages key when constructed, and after
 * launch reconciles the stored launch-at-login intent with the login item's real status. decide is
 * a pure static mapping from intent, status, recorded path and current path to an action.
 * restoreLaunchAtLogin reads those inputs, then writes preferences and logs as the action
 * requires. The recorded path is written whenever the item is enabled from this path, so a later
 * launch can tell an external removal from a moved app.
 */
#include "app/AppDelegate.h"

#include "base/FileLog.h"
#include "core/Preferences.h"

#include <QJsonArray>

namespace vondrel {

AppDelegate::AppDelegate(UserDefaults& defaults, LoginItem& loginItem, QString applicationPath)
    : m_defaults(defaults), m_loginItem(loginItem), m_path(std::move(applicationPath))
{
    applyLanguageOverride(defaults);
}

void AppDelegate::applyLanguageOverride(UserDefaults& defaults)
{
    const QString language = pref::get(defaults, pref::appLanguage);
    // "auto" drops the override so the system's own language list applies; any other value becomes
    // a one-element list, e.g. "de" gives ["de"].
    if (language == QLatin1String("auto"))
        pref::remove(defaults, pref::appleLanguages);
    else
        pref::set(defaults, pref::appleLanguages, QJsonArray{language});
}

AppDelegate::LaunchAtLoginAction AppDelegate::decide(std::optional<bool> intent, LoginItem::Status status,
                                                     const std::optional<QString>& recordedPath,
                                                     const QString& path)
{
    // No stored intent means this is the first launch seen.
    if (!intent)
        return LaunchAtLoginAction::recordFirstLaunch;
    // Intent off, or the item already enabled: there is nothing to restore.
    if (!*intent || status == LoginItem::Status::enabled)
        return LaunchAtLoginAction::none;
    // Intent on, not enabled, same path as when registered: the user removed it, e.g. intent true,
    // notRegistered, recorded and current path both the same folder gives respectRemoval.
    if (recordedPath && *recordedPath == path)
        return LaunchAtLoginAction::respectRemoval;
    // Any other non-enabled status is left for the system to settle.
    if (status != LoginItem::Status::notRegistered)
        return LaunchAtLoginAction::none;
    // Re-registers only from an install location; a path outside every prefix gives none.
    for (const QString& prefix : LoginItem::installPrefixes) {
        if (path.startsWith(prefix))
            return LaunchAtLoginAction::reRegister;
    }
    return LaunchAtLoginAction::none;
}

void AppDelegate::applicationDidFinishLaunching()
{
    restoreLaunchAtLogin();
}

void AppDelegate::restoreLaunchAtLogin()
{
    const LoginItem::Status status = m_loginItem.status();
    const std::optional<bool> intent = pref::get(m_defaults, pref::launchAtLoginIntent);
    const std::optional<QString> recordedPath = pref::get(m_defaults, pref::launchAtLoginRegisteredPath);

    switch (decide(intent, status, recordedPath, m_path)) {
    case LaunchAtLoginAction::recordFirstLaunch:
        // The first launch adopts whatever the system currently shows as the intent.
        pref::set(m_defaults, pref::launchAtLoginIntent, status == LoginItem::Status::enabled);
        if (status == LoginItem::Status::enabled)
            pref::set(m_defaults, pref::launchAtLoginRegisteredPath, m_path);
        return;
    case LaunchAtLoginAction::none:
        return;
    case LaunchAtLoginAction::respectRemoval:
        pref::set(m_defaults, pref::launchAtLoginIntent, false);
        FileLog::info(QStringLiteral("App"),
                      QStringLiteral("Launch at login was removed externally; respecting it (status %1)")
                          .arg(LoginItem::statusText(status)));
        return;
    case LaunchAtLoginAction::reRegister: {
        QString error;
        // On failure neither intent nor path changes, so a later launch reaches reRegister again
        // while the path still differs from the recorded one.
        if (m_loginItem.registerItem(&error)) {
            pref::set(m_defaults, pref::launchAtLoginRegisteredPath, m_path);
            FileLog::info(QStringLiteral("App"),
                          QStringLiteral("Re-registered launch at login for ") + m_path);
        } else {
            FileLog::error(QStringLiteral("App"),
                           QStringLiteral("Could not re-register launch at login: ") + error);
        }
        return;
    }
    }
}

} // namespace vondrel
