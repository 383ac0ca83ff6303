#include "platform/UserDefaults.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vondrel {

UserDefaults::UserDefaults(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    load();
}

namespace {

// The mark of undecodable content moved aside: "<file>.corrupt-<UTC time>[-<n>]".
const QString kAsideMark = QStringLiteral(".corrupt-");

// Moves `path` to a name beside it that no file holds yet, never replacing one. Returns the
// new name, or nothing (with `why`) when it stays where it is.
std::optional<QString> moveAside(const QString& path, QString& why)
{
    const QString stem =
        path + kAsideMark + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= 1000; ++n) {
        const QString aside = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace form: a link fails rather than replace.
            if (::link(from.constData(), to.constData()) == 0) {
                if (::unlink(from.constData()) == 0)
                    return aside;
                why = QString::fromLocal8Bit(std::strerror(errno));
                ::unlink(to.constData());
                return std::nullopt;
            }
            if (errno == EEXIST)
                continue;
        }
        why = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    why = QStringLiteral("no free name beside it");
    return std::nullopt;
}

} // namespace

void UserDefaults::load()
{
    const BoundedFile::Result read = BoundedFile::read(m_path, BoundedFile::Limit::defaults);
    if (read.missing()) {
        m_foundNoFile = true;
        // Settings kept elsewhere (a synced folder, a volume) that are not there yet: a file
        // made through the link would stand in for them there.
        if (const std::optional<PrivateFile::DanglingLink> link = PrivateFile::linkToNothing(m_path))
            suspendForLink(*link);
        return;
    }
    if (!read.ok()) {
        // A file that cannot be read is not corrupt: it stays where it is and keeps whatever it
        // holds for a later run, and nothing is saved over it in this one.
        m_savesSuspended = true;
        m_lastSaveOk = false;
        m_readProblem = read.error;
        m_loadProblem = QStringLiteral("defaults file cannot be read (%1), so it is left as it is and "
                                       "nothing is saved in this run")
                            .arg(read.error);
        return;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &err);
    if (err.error == QJsonParseError::NoError && doc.isObject()) {
        m_values = doc.object();
        m_onDisk = read.bytes;
        // Older versions counted their saves in the file; nothing reads the count any more.
        m_values.remove(QStringLiteral("com.kestrovane.settingsSaves"));
        return;
    }
    const QString problem =
        QStringLiteral("defaults file is not a JSON object (%1)")
            .arg(err.error == QJsonParseError::NoError ? QStringLiteral("not an object") : err.errorString());
    // Keep the file so the next save cannot silently destroy what it held; if it cannot be
    // moved aside it is left alone, and this run keeps its values in memory only.
    QString why;
    if (const auto aside = moveAside(m_path, why)) {
        m_movedAsidePath = *aside;
        m_loadProblem = problem + QStringLiteral("; moved to %1").arg(*aside);
        return;
    }
    m_savesSuspended = true;
    m_lastSaveOk = false;
    m_readProblem = m_path + QStringLiteral(": ") + problem;
    m_loadProblem = problem + QStringLiteral("; it could not be moved aside (%1), so it is left as it is and "
                                             "nothing is saved in this run")
                                  .arg(why);
}

void UserDefaults::suspendForLink(const PrivateFile::DanglingLink& link)
{
    m_savesSuspended = true;
    m_lastSaveOk = false;
    m_danglingLink = link;
    m_readProblem = link.text();
    m_loadProblem =
        link.text() + QStringLiteral(", so no file is made there and nothing is saved in this run");
}

UserDefaults::Held UserDefaults::notOurs(const QString& path, const std::optional<QByteArray>& seen,
                                         bool unread)
{
    // The bytes decide, not the inode: a file that holds what this run last saw loses nothing
    // when replaced, and a network file system may number the same file anew.
    const BoundedFile::Result now = BoundedFile::read(path, BoundedFile::Limit::defaults);
    if (now.missing())
        return {};
    if (!now.ok())
        return {Stop::fileReplaced, now.error};
    if (unread)
        return {Stop::fileReplaced, QStringLiteral("%1 could not be read at the start").arg(path)};
    if (!seen)
        return {Stop::fileAppeared, QStringLiteral("%1 appeared after this run found none there").arg(path)};
    if (now.bytes != *seen)
        return {Stop::fileReplaced,
                QStringLiteral("%1 is not the file this run read or last wrote").arg(path)};
    return {};
}

QString UserDefaults::besidePath() const
{
    return m_beside ? QFileInfo(m_path).absoluteDir().filePath(m_beside->fileName) : QString();
}

bool UserDefaults::stopLocked(Stop why, const QString& file, const QString& reason)
{
    if (m_stop != Stop::none)
        return false;
    m_stop = why;
    m_stoppedOver = file;
    m_savesSuspended = true;
    m_lastSaveOk = false;
    m_readProblem = reason;
    m_lastSaveError = reason;
    return true;
}

bool UserDefaults::save(const QJsonObject& snapshot, QString& failure)
{
    if (m_savesSuspended)
        return false;
    // Settings that came back under this run (a volume mounted, a folder synced) or a file
    // put there meanwhile hold a list of their own: nothing is written over them.
    Held held = notOurs(m_path, m_onDisk, false);
    QString heldFile = m_path;
    if (held.why.isEmpty() && m_beside) {
        held = notOurs(besidePath(), m_beside->read, m_beside->unread);
        heldFile = besidePath();
    }
    if (!held.why.isEmpty()) {
        failure = held.why + QStringLiteral("; nothing is saved over it in this run");
        stopLocked(held.kind, heldFile, failure);
        return false;
    }
    // Gone under the run (a volume unmounted): tried again with the next save.
    if (const std::optional<PrivateFile::DanglingLink> link = PrivateFile::linkToNothing(m_path)) {
        failure = link->text();
        return false;
    }
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!Paths::ensurePrivateDir(dir)) {
        failure = QStringLiteral("could not create the folder ") + dir;
        return false;
    }
    const QByteArray bytes = QJsonDocument(snapshot).toJson(QJsonDocument::Indented);
    PrivateFile::WriteError error;
    if (!PrivateFile::writeAtomically(m_path, bytes, &error, {.throughSymlink = true})) {
        failure = error.text();
        return false;
    }
    m_onDisk = bytes;
    // After the file. One that fails is told as a failed save, and the next save retries it.
    QString besideFailure;
    if (!writeBesideLocked(besideFailure))
        failure = besidePath() + QStringLiteral(": ") + besideFailure;
    return true;
}

bool UserDefaults::writeBesideLocked(QString& failure)
{
    if (!m_beside)
        return true;
    const QString path = besidePath();
    if (const Held held = notOurs(path, m_beside->read, m_beside->unread); !held.why.isEmpty()) {
        failure = held.why;
        return false;
    }
    if (const std::optional<PrivateFile::DanglingLink> link = PrivateFile::linkToNothing(path)) {
        failure = link->text();
        return false;
    }
    const QString dir = QFileInfo(path).absolutePath();
    if (!Paths::ensurePrivateDir(dir)) {
        failure = QStringLiteral("could not create the folder ") + dir;
        return false;
    }
    const QByteArray bytes = m_beside->content();
    PrivateFile::WriteError error;
    // Kept where the settings file is kept: a link to it stays a link.
    if (!PrivateFile::writeAtomically(path, bytes, &error, {.throughSymlink = true})) {
        failure = error.text();
        return false;
    }
    m_beside->read = bytes;
    m_beside->unread = false;
    return true;
}

void UserDefaults::saveLocked(std::unique_lock<std::mutex>& lock)
{
    QString failure;
    const bool saved = save(m_values, failure);
    if (saved)
        ++m_successfulSaves;
    const bool ok = saved && failure.isEmpty();
    const bool recovered = ok && !m_lastSaveOk;
    m_lastSaveOk = ok;
    m_lastSaveError = ok ? QString() : failure;
    lock.unlock();
    // Every save writes the whole document, so the next one after a failure retries it all.
    if (recovered) {
        FileLog::info(logcat::kUserDefaults, QStringLiteral("[save] %1 saved again").arg(m_path));
        Q_EMIT savedAgain();
    }
    if (!ok && !failure.isEmpty()) {
        FileLog::error(logcat::kUserDefaults,
                       QStringLiteral("[save] Could not save %1: %2").arg(m_path, failure));
        Q_EMIT saveFailed(failure);
    }
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QJsonValue UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

void UserDefaults::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    bool changedValue = false;
    {
        std::unique_lock lock(m_mutex);
        changedValue = !(m_values.contains(key) && m_values.value(key) == value);
        // The same value again still saves when the last save failed: that is its retry.
        if (!changedValue && (m_lastSaveOk || m_savesSuspended))
            return;
        m_values.insert(key, value);
        saveLocked(lock);
    }
    if (changedValue)
        Q_EMIT changed(key);
}

void UserDefaults::setValueWithNextSave(const QString& key, const QJsonValue& value)
{
    QString failure;
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
        const Stop before = m_stop;
        if (m_lastSaveOk && save(m_values, failure))
            ++m_successfulSaves;
        if (m_stop == before)
            return;
    }
    // Settings found to be someone else's are shown even by a quiet save.
    FileLog::error(logcat::kUserDefaults,
                   QStringLiteral("[save] Stopped saving %1: %2").arg(m_path, failure));
    Q_EMIT saveFailed(failure);
}

void UserDefaults::remove(const QString& key)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        saveLocked(lock);
    }
    Q_EMIT changed(key);
}

QString UserDefaults::string(const QString& key, const QString& fallback) const
{
    const QJsonValue v = value(key);
    return v.isString() ? v.toString() : fallback;
}

std::optional<QString> UserDefaults::optionalString(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool UserDefaults::boolean(const QString& key, bool fallback) const
{
    const QJsonValue v = value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double UserDefaults::number(const QString& key, double fallback) const
{
    const QJsonValue v = value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

qint64 UserDefaults::integer(const QString& key, qint64 fallback) const
{
    const QJsonValue v = value(key);
    return v.isDouble() ? v.toInteger(fallback) : fallback;
}

bool UserDefaults::foundNoFile() const
{
    std::lock_guard lock(m_mutex);
    return m_foundNoFile;
}

bool UserDefaults::savesSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_savesSuspended;
}

UserDefaults::Stop UserDefaults::stop() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

QString UserDefaults::stoppedOver() const
{
    std::lock_guard lock(m_mutex);
    return m_stoppedOver;
}

void UserDefaults::stopSaves(Stop why, const QString& file)
{
    const QString reason =
        why == Stop::otherInstance
            ? QStringLiteral("another run of the app uses %1; nothing is saved in this one").arg(file)
            : QStringLiteral("%1 is not the file this run read or last wrote; nothing is saved "
                             "over it in this run")
                  .arg(file);
    {
        std::lock_guard lock(m_mutex);
        if (!stopLocked(why, file, reason))
            return;
    }
    FileLog::error(logcat::kUserDefaults, QStringLiteral("[save] Stopped saving %1: %2").arg(m_path, reason));
    Q_EMIT saveFailed(reason);
}

void UserDefaults::keepBeside(Beside beside)
{
    QString reason;
    {
        std::lock_guard lock(m_mutex);
        m_beside = std::move(beside);
        if (m_savesSuspended)
            return;
        // The two are written together, so neither is written while the other cannot be.
        const std::optional<PrivateFile::DanglingLink> link = PrivateFile::linkToNothing(besidePath());
        if (!link)
            return;
        suspendForLink(*link);
        reason = m_readProblem;
    }
    FileLog::error(logcat::kUserDefaults, QStringLiteral("[save] Not saving %1: %2").arg(m_path, reason));
    Q_EMIT saveFailed(reason);
}

bool UserDefaults::writeBeside(QString* why)
{
    QString failure;
    {
        std::lock_guard lock(m_mutex);
        if (m_savesSuspended)
            failure = m_readProblem.isEmpty() ? QStringLiteral("saves are suspended") : m_readProblem;
        else if (writeBesideLocked(failure))
            return true;
    }
    if (why)
        *why = failure;
    return false;
}

QString UserDefaults::loadProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_loadProblem;
}

bool UserDefaults::lastSaveSucceeded() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSaveOk;
}

quint64 UserDefaults::successfulSaves() const
{
    std::lock_guard lock(m_mutex);
    return m_successfulSaves;
}

QString UserDefaults::lastSaveError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSaveError;
}

QString UserDefaults::movedAsidePath() const
{
    std::lock_guard lock(m_mutex);
    return m_movedAsidePath;
}

std::optional<QStringList> UserDefaults::movedAsideFiles() const
{
    const QFileInfo file(m_path);
    const QString prefix = file.fileName() + kAsideMark;
    DIR* dir = ::opendir(QFile::encodeName(file.absolutePath()).constData());
    if (!dir) {
        // A folder that is not there holds nothing moved aside.
        if (errno == ENOENT)
            return QStringList();
        return std::nullopt;
    }
    QStringList found;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(prefix))
            found.append(file.absoluteDir().filePath(name));
        errno = 0;
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    if (!listed)
        return std::nullopt;
    found.sort();
    return found;
}

std::optional<PrivateFile::DanglingLink> UserDefaults::danglingLink() const
{
    std::lock_guard lock(m_mutex);
    return m_danglingLink;
}

QString UserDefaults::readProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_readProblem;
}

} // namespace vondrel
