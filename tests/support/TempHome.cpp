/*
 * Makes a throw-away root, or takes the one named in VONDREL_TEST_ROOT, and creates home, tmp and
 * share under it. It then saves the listed environment variables and points them there for the
 * object's lifetime. The destructor restores each variable to its saved value or unsets it, after
 * which the QTemporaryDir member removes a fresh root. Any failure to get these folders stops the
 * process through qFatal.
 */
#include "TempHome.h"

#include "base/FileLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vondrel::test {

namespace {
// Each variable here is saved in the constructor and restored in the destructor, so any variable
// changed below must be listed here.
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                  "XDG_CACHE_HOME", "XDG_DATA_DIRS",   "TMPDIR",        "CODEX_HOME"};

// Without its own folder a test would run over the machine's (HOME=/home and so on): it stops.
[[noreturn]] void stopWithout(const QString& what)
{
    qFatal("TempHome: %s; stopping before the test reaches the machine's own folders", qPrintable(what));
}
// Qt names no temporary folder (an empty path) when TMPDIR names one that is not there; a
// template then would make the folder in the file system's root.
QString folderTemplate()
{
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        stopWithout(QStringLiteral("no temporary folder at %1").arg(qEnvironmentVariable("TMPDIR")));
    // QTemporaryDir replaces XXXXXX with characters that make the folder name unique.
    return temporary + QStringLiteral("/vondrel-test-XXXXXX");
}
} // namespace

TempHome::TempHome() : m_dir(folderTemplate())
{
    m_root = m_dir.path();
    if (const QString given = qEnvironmentVariable("VONDREL_TEST_ROOT"); !given.isEmpty()) {
        // The fresh folder is deleted at once; the given root is not owned by m_dir, so it
        // outlives this object.
        m_dir.remove();
        m_root = given;
    } else if (!m_dir.isValid()) {
        stopWithout(QStringLiteral("cannot make a temporary folder in %1 (%2)")
                        .arg(QDir::tempPath(), m_dir.errorString()));
    }
    const QString home = m_root + QStringLiteral("/home");
    for (const QString& folder : {home, m_root + QStringLiteral("/tmp"), m_root + QStringLiteral("/share")}) {
        if (!QDir().mkpath(folder))
            stopWithout(QStringLiteral("cannot make the folder %1").arg(folder));
    }
    FileLog::resetForTesting();
    for (const char* var : kVariables) {
        // An unset variable is saved as nullopt, so the destructor unsets it instead of setting it
        // empty.
        m_saved.insert(var, qEnvironmentVariableIsSet(var) ? std::optional<QByteArray>(qgetenv(var))
                                                           : std::nullopt);
    }
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root + QStringLiteral("/share")));
    qputenv("TMPDIR", QFile::encodeName(m_root + QStringLiteral("/tmp")));
    // Stays unset for the object's lifetime; the destructor restores any earlier value.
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
    // When the file cannot be opened nothing is written, yet the path is still returned.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(content);
        f.close();
        // Permissions are applied after writing, so a read-only mode does not block the write.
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
    // Files are read .2, then .1, then the current one; any that cannot be opened adds nothing.
    for (const QString& suffix : {QStringLiteral(".2"), QStringLiteral(".1"), QString()}) {
        QFile f(Paths::logsDir() + QStringLiteral("/Kestrovane-app.log") + suffix);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace vondrel::test
