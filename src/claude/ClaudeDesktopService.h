#pragma once

#include "claude/ClaudeDesktopControlling.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vondrel {

// The Claude desktop app's per-account data folders under the support root, and moving
// the running app onto one of them. A plain value: copies are interchangeable.
class ClaudeDesktopService {
public:
    struct Folder {
        QString name;                       // bare name under the support root
        std::optional<QString> accountUuid; // "lastKnownAccountUuid" of its config.json, as stored

        bool operator==(const Folder&) const = default;
    };

    struct Outcome {
        enum class Kind {
            failed,
            notInstalled,
            notRunning,
            alreadyOnFolder,
            relaunched,
            quitTimedOut,
            notSure
        };
        Kind kind = Kind::notRunning;
        // why, for `failed` and for `notInstalled` when something names an app; for `notSure`, the
        // process that may be the app ("pid N, PATH")
        QString failure;
        bool quitFirst = false; // `failed`: running instances were quit before the start failed
        // `notRunning` and `relaunched`: nothing of the app was seen running, but a start of it
        // the user made may run unseen, for this reason; it keeps its login, and one started
        // now runs beside it.
        std::optional<DesktopApps::UnseenStart> unseen;

        static Outcome failed(const QString& why) { return {Kind::failed, why, false, std::nullopt}; }
        static Outcome failedAfterQuit(const QString& why) { return {Kind::failed, why, true, std::nullopt}; }
        static Outcome notInstalled() { return {Kind::notInstalled, {}, false, std::nullopt}; }
        static Outcome notRunning(std::optional<DesktopApps::UnseenStart> unseen = std::nullopt)
        {
            return {Kind::notRunning, {}, false, std::move(unseen)};
        }
        static Outcome alreadyOnFolder() { return {Kind::alreadyOnFolder, {}, false, std::nullopt}; }
        static Outcome relaunched(std::optional<DesktopApps::UnseenStart> unseen = std::nullopt)
        {
            return {Kind::relaunched, {}, false, std::move(unseen)};
        }
        static Outcome quitTimedOut() { return {Kind::quitTimedOut, {}, false, std::nullopt}; }
        // Something that may be the app runs, but is not known for sure: nothing was quit or started.
        static Outcome notSure(const QString& process)
        {
            return {Kind::notSure, process, false, std::nullopt};
        }

        bool operator==(const Outcome&) const = default;
    };

    static constexpr std::chrono::milliseconds defaultQuitTimeout{15000};

    ClaudeDesktopService(std::shared_ptr<ClaudeDesktopControlling> controller, QString supportRoot,
                         std::chrono::milliseconds quitTimeout = defaultQuitTimeout);

    const std::shared_ptr<ClaudeDesktopControlling>& controller() const { return m_controller; }
    QString supportRoot() const { return m_supportRoot; }
    std::chrono::milliseconds quitTimeout() const { return m_quitTimeout; }

    // Blocking file reads: callers on the main thread run it on a worker.
    QList<Folder> scanFolders() const;

    static bool isValidFolderName(const QString& name);
    static QHash<QUuid, QString> autoMap(const QHash<QUuid, QString>& accountUuids,
                                         const QList<Folder>& folders, const QSet<QString>& claimed);
    static QString newFolderName(const std::optional<QString>& label, const QString& email,
                                 const QSet<QString>& existing);
    static QString dataDir(const QString& fromCommand, const QString& supportRoot);

    QCoro::Task<bool> isInstalled() const;
    // The install found and what runs of it, for the user to act on what keeps the app from
    // following the accounts: nothing counts as installed although an entry names an app (`why`
    // says which program is not found); the install found (`install`) runs as a process that
    // may be the app but is not known for sure (`process`, "pid N, PATH"), which no switch will
    // touch; or nothing of it is seen running, but a start the user made may run unseen
    // (`unseen`).
    struct Doubt {
        QString install; // empty: nothing installed
        QString process;
        QString why;
        std::optional<DesktopApps::UnseenStart> unseen;
        QList<qint32> recognised; // the instances known for sure

        bool operator==(const Doubt&) const = default;
        // Whether anything keeps the app from following.
        bool standsInTheWay() const { return !why.isEmpty() || !process.isEmpty() || unseen.has_value(); }
    };
    QCoro::Task<Doubt> doubt() const;
    // The folder to start the app on, as it is now; none when it is no longer to be started.
    using FolderNow = std::function<std::optional<QString>()>;
    // What the follow does from now on: close the instances on other folders, start the app.
    enum class Step { closing, starting };
    using StepTold = std::function<void(Step)>;
    // Never throws. `folderAtLaunch`, when given, names the folder again once the instances on
    // other folders have quit, as the user may have chosen another one meanwhile; it is called
    // after that wait, so it must not reach anything that may be gone by then. `told`, when
    // given, hears each step as it begins; the same holds for it.
    QCoro::Task<Outcome> follow(QString dataDir, bool launchIfClosed, FolderNow folderAtLaunch = {},
                                StepTold told = {}) const;
    QStringList launchArguments(const QString& name) const;

private:
    std::shared_ptr<ClaudeDesktopControlling> m_controller;
    QString m_supportRoot;
    std::chrono::milliseconds m_quitTimeout;
};

} // namespace vondrel
