#pragma once

#include <QString>

// The diagnostic log's categories, one definition each: several files write under the same
// one, and a build that compiles a folder as one unit must see each name once.
namespace vondrel::logcat {

inline const QString kAntigravityService = QStringLiteral("AntigravityService");
inline const QString kApp = QStringLiteral("App");
inline const QString kAppState = QStringLiteral("AppState");
inline const QString kAppStateAntigravity = QStringLiteral("AppState+Antigravity");
inline const QString kAppStateProfiles = QStringLiteral("AppState+Profiles");
inline const QString kCacheV2 = QStringLiteral("CacheV2");
inline const QString kClaude = QStringLiteral("Claude");
inline const QString kClaudeDesktop = QStringLiteral("ClaudeDesktop");
inline const QString kCodexService = QStringLiteral("CodexService");
inline const QString kCodexStore = QStringLiteral("CodexStore");
inline const QString kKeychain = QStringLiteral("Keychain");
inline const QString kPricing = QStringLiteral("Pricing");
inline const QString kSwitchJournal = QStringLiteral("SwitchJournal");
inline const QString kToolLock = QStringLiteral("ToolLock");
inline const QString kUserDefaults = QStringLiteral("UserDefaults");

} // namespace vondrel::logcat
