#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace vondrel {

UserDefaults::UserDefaults(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    load();
}

void UserDefaults::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadProblem = QStringLiteral("defaults file cannot be read: %1").arg(file.errorString());
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error == QJsonParseError::NoError && doc.isObject()) {
        m_values = doc.object();
        return;
    }
    // Keep the unreadable file so the next save cannot silently destroy what it held.
    const QString aside = m_path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    QFile::rename(m_path, aside);
    m_loadProblem =
        QStringLiteral("defaults file is not a JSON object (%1); moved to %2")
            .arg(err.error == QJsonParseError::NoError ? QStringLiteral("not an object") : err.errorString(),
                 aside);
}

bool UserDefaults::save(const QJsonObject& snapshot)
{
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!Paths::ensurePrivateDir(dir))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(snapshot).toJson(QJsonDocument::Indented));
    return file.commit();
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
    {
        std::lock_guard lock(m_mutex);
        if (m_values.value(key) == value && m_values.contains(key))
            return;
        m_values.insert(key, value);
        m_lastSaveOk = save(m_values);
    }
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        m_lastSaveOk = save(m_values);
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

} // namespace vondrel
