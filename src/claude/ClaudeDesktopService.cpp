/*
 * Reads the Claude desktop app's data folders under the support root and moves the running app
 * onto one of them. scanFolders lists the folders and the account each config.json last named,
 * autoMap pairs accounts with those folders, newFolderName makes a name for a new folder, and
 * dataDir turns a running instance's command line back into a folder name. follow works through
 * the controller in a fixed order: it looks for the install, then lists instances, quits those on
 * other folders, and then starts the app with launchArguments. The coroutines keep their own copy
 * of the controller's shared_ptr, so the controller outlives any suspension.
 */
#include "claude/ClaudeDesktopService.h"
#include "platform/BoundedFile.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <exception>
#include <vector>

namespace vondrel {

namespace {

// The folder an instance uses when its command line has no --user-data-dir; launching on it passes
// no arguments at all.
const QString kDefaultFolder = QStringLiteral("Claude");

// Sorts by Unicode category, so letters, marks and digits of any script count; newFolderName
// narrows this to ASCII with its own c < 0x80 test.
bool isAlphanumeric(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Tabs, every space separator and both quote marks are stripped from the ends of the flag's value,
// so "--user-data-dir='/a b'" yields /a b.
bool isTrimmedFromDataDir(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space || c == QLatin1Char('"') ||
           c == QLatin1Char('\'');
}

// Code-point order: UTF-16 unit order differs once characters beyond the BMP take part.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.cbegin(), ua.cend(), ub.cbegin(), ub.cend());
}

// Resolves a relative path against the process's current folder, then removes "." and ".."
// segments and doubled slashes, so two spellings of one folder compare equal.
QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

ClaudeDesktopService::ClaudeDesktopService(std::shared_ptr<ClaudeDesktopControlling> controller,
                                           QString supportRoot, std::chrono::milliseconds quitTimeout)
    : m_controller(std::move(controller)), m_supportRoot(std::move(supportRoot)), m_quitTimeout(quitTimeout)
{
}

// Only letters, marks, digits, '-', '_', '.' and space pass, so no slash or backslash can make the
// name reach outside the root it is appended to: "Claude-work" passes, "../x" fails on '/'.
bool ClaudeDesktopService::isValidFolderName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    const QList<uint> scalars = name.toUcs4();
    return std::all_of(scalars.cbegin(), scalars.cend(), [](uint c) {
        return isAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == ' ';
    });
}

QList<ClaudeDesktopService::Folder> ClaudeDesktopService::scanFolders() const
{
    const QDir root(m_supportRoot);
    QStringList names;
    // Hidden and system entries are included; no order is asked for here because the names are
    // sorted below.
    for (const QString& name : root.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // Only "Claude" and names starting "Claude-" count; names ending "-3p" are dropped, and so
        // are names isValidFolderName refuses.
        const bool ours = name == kDefaultFolder || name.startsWith(QStringLiteral("Claude-"));
        if (ours && !name.endsWith(QStringLiteral("-3p")) && isValidFolderName(name))
            names << name;
    }
    // Directory order varies, so the names are sorted by code point; autoMap gives each account
    // the first matching folder in this order.
    std::sort(names.begin(), names.end(), codePointLess);

    QList<Folder> folders;
    for (const QString& name : names) {
        const BoundedFile::Result config = BoundedFile::read(
            root.filePath(name) + QStringLiteral("/config.json"), BoundedFile::Limit::config);
        // A folder whose config.json is missing or cannot be read within the config limit is left
        // out entirely, not listed with no account.
        if (!config.ok())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(config.bytes);
        Folder folder{name, std::nullopt};
        // A config that is not a JSON object, or whose key is not a string, still lists the
        // folder, with no account uuid.
        if (doc.isObject()) {
            const QJsonValue uuid = doc.object().value(QStringLiteral("lastKnownAccountUuid"));
            if (uuid.isString())
                folder.accountUuid = uuid.toString();
        }
        folders << folder;
    }
    return folders;
}

QHash<QUuid, QString> ClaudeDesktopService::autoMap(const QHash<QUuid, QString>& accountUuids,
                                                    const QList<Folder>& folders,
                                                    const QSet<QString>& claimed)
{
    // QHash order is unspecified, so ids are sorted by uuid text; when two accounts carry the same
    // account uuid, the earlier id takes the first free matching folder and the next id takes the
    // next one.
    QList<QUuid> ids = accountUuids.keys();
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return json::uuidText(a) < json::uuidText(b); });

    QHash<QUuid, QString> result;
    // Folders in `claimed` start out taken, and each folder is given to at most one account.
    QSet<QString> taken = claimed;
    for (const QUuid& id : ids) {
        const QString& uuid = accountUuids.value(id);
        for (const Folder& folder : folders) {
            if (taken.contains(folder.name) || !folder.accountUuid)
                continue;
            // Account uuids are compared ignoring case, because the folder's value is kept as
            // stored.
            if (folder.accountUuid->compare(uuid, Qt::CaseInsensitive) != 0)
                continue;
            taken.insert(folder.name);
            result.insert(id, folder.name);
            break;
        }
    }
    return result;
}

// Example: label "Work (main)" becomes "Work--main-", then "Work-main", then "Claude-Work-main";
// if existing holds "claude-work-main" in any case, the result is "Claude-Work-main-2".
QString ClaudeDesktopService::newFolderName(const std::optional<QString>& label, const QString& email,
                                            const QSet<QString>& existing)
{
    QString base;
    if (label && !label->isEmpty()) {
        base = *label;
    } else {
        // With no label, the part of the email before '@' is used; empty parts are skipped, so an
        // email starting with '@' uses the part after it.
        const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            base = pieces.first();
    }

    QString text;
    for (const uint c : base.toUcs4()) {
        // Only ASCII letters and digits and '-' are kept; every other code point, including a
        // character beyond the BMP, becomes a single '-'.
        const bool keep = (c < 0x80 && isAlphanumeric(c)) || c == '-';
        text += keep ? QChar(char16_t(c)) : QLatin1Char('-');
    }
    // Runs of hyphens collapse to one and hyphens at either end are removed; if nothing is left,
    // "account" stands in.
    while (text.contains(QStringLiteral("--")))
        text.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('-')))
        text.chop(1);
    if (text.isEmpty())
        text = QStringLiteral("account");

    // Names are compared lower-cased, and names ending "-3p" are refused because scanFolders
    // ignores them: label "3p" gives "Claude-3p-2".
    QSet<QString> taken;
    for (const QString& name : existing)
        taken.insert(name.toLower());
    const auto refused = [&](const QString& candidate) {
        return taken.contains(candidate.toLower()) || candidate.endsWith(QStringLiteral("-3p"));
    };

    const QString stem = QStringLiteral("Claude-") + text;
    QString candidate = stem;
    // Numbering starts at 2 and counts up until a name is free.
    for (int n = 2; refused(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// The '=' form is searched first. Example: "--user-data-dir=/r/Claude-Work --x" with root "/r"
// gives value "/r/Claude-Work", whose parent is the root, so the result is "Claude-Work"; a folder
// elsewhere comes back as its full cleaned path.
QString ClaudeDesktopService::dataDir(const QString& fromCommand, const QString& supportRoot)
{
    static const QString equalsFlag = QStringLiteral("--user-data-dir=");
    static const QString spaceFlag = QStringLiteral("--user-data-dir ");
    qsizetype at = fromCommand.indexOf(equalsFlag);
    qsizetype flagLength = equalsFlag.size();
    if (at < 0) {
        at = fromCommand.indexOf(spaceFlag);
        flagLength = spaceFlag.size();
    }
    if (at < 0)
        return kDefaultFolder;

    QString value = fromCommand.mid(at + flagLength);
    // The path may hold spaces; it ends only where the next option begins.
    const qsizetype next = value.indexOf(QStringLiteral(" --"));
    if (next >= 0)
        value.truncate(next);
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isTrimmedFromDataDir(value.at(begin)))
        ++begin;
    while (end > begin && isTrimmedFromDataDir(value.at(end - 1)))
        --end;
    value = value.mid(begin, end - begin);

    const QString path = standardizedPath(value);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0 means the folder lies directly below "/".
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    // The support root is cleaned the same way, so "/r/" and "/r" match.
    if (slash >= 0 && parent == standardizedPath(supportRoot))
        return path.mid(slash + 1);
    return path;
}

QStringList ClaudeDesktopService::launchArguments(const QString& name) const
{
    // This produces the form that dataDir reads back: a full cleaned path below the root, which
    // parses back to the bare name.
    if (name == kDefaultFolder)
        return {};
    return {QStringLiteral("--user-data-dir=") + QDir::cleanPath(m_supportRoot + QLatin1Char('/') + name)};
}

QCoro::Task<bool> ClaudeDesktopService::isInstalled() const
{
    // The shared_ptr is copied before the await so the controller stays alive while the coroutine
    // is suspended.
    const auto controller = m_controller;
    const std::optional<QString> appURL = co_await controller->installedAppURL();
    co_return appURL.has_value();
}

QCoro::Task<ClaudeDesktopService::Doubt> ClaudeDesktopService::doubt() const
{
    const auto controller = m_controller;
    Doubt doubt;
    const std::optional<QString> appURL = co_await controller->installedAppURL();
    if (!appURL) {
        doubt.why = co_await controller->notInstalledReason();
        co_return doubt;
    }
    doubt.install = *appURL;
    const QList<ClaudeDesktopInstance> instances = co_await controller->runningInstances();
    // Every pid known for sure is collected, but only the first unsure process is described.
    for (const ClaudeDesktopInstance& instance : instances) {
        if (instance.sure)
            doubt.recognised.append(instance.pid);
        else if (doubt.process.isEmpty())
            doubt.process = QStringLiteral("pid %1, %2").arg(instance.pid).arg(instance.bundleURL);
    }
    // An unseen start is asked about only when no instance at all is listed.
    if (instances.isEmpty())
        doubt.unseen = co_await controller->unseenStart();
    co_return doubt;
}

QCoro::Task<ClaudeDesktopService::Outcome> ClaudeDesktopService::follow(QString dataDir, bool launchIfClosed,
                                                                        FolderNow folderAtLaunch,
                                                                        StepTold told) const
{
    // The coroutine outlives the call; it works on its own copy of this value. What it calls
    // back, `folderAtLaunch`, is the caller's: it must stay safe to call once the caller's
    // owner is gone, after the quits' wait.
    const ClaudeDesktopService self = *this;

    // The name comes from storage: it becomes a path only once it cannot leave the root.
    if (!isValidFolderName(dataDir))
        co_return Outcome::failed(QStringLiteral("invalid folder name"));

    const std::optional<QString> appURL = co_await self.m_controller->installedAppURL();
    if (!appURL) {
        const QString why = co_await self.m_controller->notInstalledReason();
        co_return Outcome{Outcome::Kind::notInstalled, why, false, std::nullopt};
    }

    QList<ClaudeDesktopInstance> instances = co_await self.m_controller->runningInstances();
    // One unsure process stops the follow before anything else happens, even when a sure instance
    // already uses the folder.
    const auto unsure = std::find_if(instances.cbegin(), instances.cend(),
                                     [](const ClaudeDesktopInstance& i) { return !i.sure; });
    if (unsure != instances.cend()) {
        // Quitting it might end another program, and a start beside it would run the app twice.
        FileLog::warn(logcat::kClaudeDesktop,
                      QStringLiteral("[follow] pid %1 (%2) may be the desktop app but is not known for sure; "
                                     "nothing quit or started")
                          .arg(unsure->pid)
                          .arg(unsure->bundleURL));
        co_return Outcome::notSure(QStringLiteral("pid %1, %2").arg(unsure->pid).arg(unsure->bundleURL));
    }
    // Nothing seen may still be a start of the app that cannot be seen: it keeps its login.
    std::optional<DesktopApps::UnseenStart> unseen;
    // The unseen reason is looked up only when nothing runs, and is passed on in the notRunning or
    // relaunched outcome.
    if (instances.isEmpty()) {
        unseen = co_await self.m_controller->unseenStart();
        if (unseen)
            FileLog::warn(logcat::kClaudeDesktop,
                          QStringLiteral("[follow] No desktop app seen, but one started from %1 would not be")
                              .arg(unseen->form));
    }
    if (instances.isEmpty() && !launchIfClosed)
        co_return Outcome::notRunning(unseen);

    // If any instance already uses the folder, nothing is quit, even though instances on other
    // folders keep running; a folder outside the root is a full path and never equals a bare name.
    const bool onFolder = std::any_of(instances.cbegin(), instances.cend(),
                                      [&](const ClaudeDesktopInstance& i) { return i.dataDir == dataDir; });
    if (onFolder)
        co_return Outcome::alreadyOnFolder();

    // All are asked at once and share one time-out: one after another, they could outlast
    // the wait that a quit of this app gives the follow.
    if (told && !instances.isEmpty())
        told(Step::closing);
    // Each quit is requested here and only awaited in the next loop, so the waits overlap and
    // share one time-out.
    std::vector<QCoro::Task<bool>> closing;
    for (const ClaudeDesktopInstance& instance : instances) {
        FileLog::info(logcat::kClaudeDesktop,
                      QStringLiteral("[follow] Quitting desktop app pid %1 (folder %2)")
                          .arg(instance.pid)
                          .arg(instance.dataDir));
        closing.push_back(self.m_controller->quit(instance, self.m_quitTimeout));
    }
    bool allClosed = true;
    // Every quit is awaited even after one fails, so no task is left unfinished.
    for (QCoro::Task<bool>& quit : closing) {
        if (!co_await quit)
            allClosed = false;
    }
    if (!allClosed) {
        // The time-out is logged in whole seconds: the default 15000 ms prints as 15.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(self.m_quitTimeout).count();
        FileLog::warn(logcat::kClaudeDesktop,
                      QStringLiteral("[follow] Desktop app did not quit within %1s; skipped").arg(seconds));
        co_return Outcome::quitTimedOut();
    }

    // The folder is named again after the wait; if the account has none now, the app stays closed
    // although instances were already quit. The new name comes from storage, so it is validated
    // again.
    if (folderAtLaunch) {
        const std::optional<QString> now = folderAtLaunch();
        if (!now) {
            FileLog::info(
                logcat::kClaudeDesktop,
                QStringLiteral("[follow] The account no longer uses a desktop folder; not started"));
            co_return Outcome::notRunning();
        }
        if (!isValidFolderName(*now))
            co_return Outcome::failed(QStringLiteral("invalid folder name"));
        dataDir = *now;
    }

    if (told)
        told(Step::starting);
    // launch reports failure by throwing, and the exception is caught so follow itself never
    // throws.
    bool launched = true;
    QString launchError;
    try {
        co_await self.m_controller->launch(*appURL, self.launchArguments(dataDir));
    } catch (const std::exception& e) {
        launched = false;
        launchError = QString::fromUtf8(e.what());
    }
    if (!launched) {
        FileLog::error(logcat::kClaudeDesktop, QStringLiteral("[follow] Relaunch failed: ") + launchError);
        // failedAfterQuit tells the caller that running instances were closed before the start
        // failed.
        co_return instances.isEmpty() ? Outcome::failed(launchError) : Outcome::failedAfterQuit(launchError);
    }
    FileLog::info(logcat::kClaudeDesktop,
                  QStringLiteral("[follow] Relaunched desktop app on folder ") + dataDir);
    co_return Outcome::relaunched(unseen);
}

} // namespace vondrel
