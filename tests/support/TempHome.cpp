#include "TempHome.h"

#include "base/FileLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vondrel::test {

namespace {
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                  "XDG_CACHE_HOME", "XDG_DATA_DIRS",   "TMPDIR",        "CODEX_HOME"};
}

TempHome::TempHome() : m_dir(QDir::tempPath() + QStringLiteral("/vondrel-test-XXXXXX"))
{
    m_root = m_dir.path();
    if (const QString given = qEnvironmentVariable("VONDREL_TEST_ROOT"); !given.isEmpty()) {
        m_dir.remove();
        m_root = given;
    }
    FileLog::resetForTesting();
    for (const char* var : kVariables) {
        m_saved.insert(var, qEnvironmentVariableIsSet(var) ? std::optional<QByteArray>(qgetenv(var))
                                                           : std::nullopt);
    }
    const QString home = m_root + QStringLiteral("/home");
    QDir().mkpath(home);
    QDir().mkpath(m_root + QStringLiteral("/tmp"));
    QDir().mkpath(m_root + QStringLiteral("/share"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root + QStringLiteral("/share")));
    qputenv("TMPDIR", QFile::encodeName(m_root + QStringLiteral("/tmp")));
    qunsetenv("CODEX_HOME");
}

TempHome::~TempHome()
{
    FileLog::resetForTesting();
    for (auto it = m_saved.constBegin(); it != m_saved.constEnd(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

QString TempHome::path() const
{
    return m_root + QStringLiteral("/home");
}

QString TempHome::filePath(const QString& relative) const
{
    return path() + QLatin1Char('/') + relative;
}

QString TempHome::writeFile(const QString& relative, const QByteArray& content, QFile::Permissions perms)
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(content);
        f.close();
        f.setPermissions(perms);
    }
    return full;
}

QByteArray TempHome::readFile(const QString& relative) const
{
    QFile f(filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray TempHome::logText() const
{
    FileLog::flush();
    QByteArray all;
    for (const QString& suffix : {QStringLiteral(".2"), QStringLiteral(".1"), QString()}) {
        QFile f(Paths::logsDir() + QStringLiteral("/Kestrovane-app.log") + suffix);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace vondrel::test
