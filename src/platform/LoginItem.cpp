/*
 * Writes, reads and removes the XDG autostart entry that starts this executable at login.
 * registerItem builds the Exec value with execValue and writes the whole entry atomically. status
 * reads the entry back with a small key-file reader, recovers the program with programOfExec and
 * compares it with the stored path, so an entry naming another copy counts as not registered.
 * unregisterItem deletes the file, and an absent one counts as success.
 */
#include "platform/LoginItem.h"

#include "platform/BoundedFile.h"
#include "platform/DesktopCommand.h"

#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace vondrel {

namespace {

// Rejects C0 controls and DEL; a newline, for one, would end the one-line Exec value early.
bool hasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}


// The [Desktop Entry] group's raw values (later repeats of a key win; other groups ignored).
QHash<QString, QString> readDesktopEntry(const QString& path, bool* ok)
{
    QHash<QString, QString> values;
    // A failed read reports ok false and no values.
    const BoundedFile::Result file = BoundedFile::read(path, BoundedFile::Limit::config);
    *ok = file.ok();
    if (!*ok)
        return values;
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(file.bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Lines are trimmed first, so indented keys, group headers and comments are still
        // recognised.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no '=' or an empty key (eq 0) is skipped, as is every line outside the
        // group.
        if (!inGroup || eq <= 0)
            continue;
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

} // namespace

QString LoginItem::statusText(Status status)
{
    switch (status) {
    case Status::notRegistered:
        return QStringLiteral("notRegistered");
    case Status::enabled:
        return QStringLiteral("enabled");
    case Status::requiresApproval:
        return QStringLiteral("requiresApproval");
    case Status::notFound:
        return QStringLiteral("notFound");
    }
    return {};
}

AutostartLoginItem::AutostartLoginItem(QString executablePath, QString autostartDir)
    : m_executablePath(std::move(executablePath)),
      m_autostartDir(autostartDir.isEmpty() ? Paths::autostartDir() : std::move(autostartDir))
{
}

QString AutostartLoginItem::entryPath() const
{
    return m_autostartDir + QStringLiteral("/vondrel.desktop");
}

QString AutostartLoginItem::execValue(const QString& path)
{
    // An empty result is how registerItem learns the path cannot be written.
    if (path.isEmpty() || hasControlCharacter(path))
        return {};
    QString quoted;
    for (QChar c : path) {
        // Two layers: the Exec quoting escapes these four characters and doubles %, then the
        // key-file layer doubles every backslash. E.g. /a$b%c becomes "/a\$b%%c", then
        // "/a\\$b%%c".
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        quoted.append(c);
        if (c == QLatin1Char('%'))
            quoted.append(QLatin1Char('%'));
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return quoted;
}

QString AutostartLoginItem::programOfExec(const QString& value)
{
    const QString text = DesktopCommand::unescapeValue(value).trimmed();
    QString program;
    if (text.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                program.append(text.at(++i));
                continue;
            }
            if (c == QLatin1Char('"'))
                break;
            program.append(c);
        }
        if (i >= text.size())
            return {}; // no closing quote
    } else {
        // An unquoted value ends at the first space: "vondrel --hidden" gives "vondrel", with no
        // backslash undone.
        program = text.section(QLatin1Char(' '), 0, 0);
    }
    program.replace(QLatin1String("%%"), QLatin1String("%"));
    return program;
}

LoginItem::Status AutostartLoginItem::status() const
{
    if (m_executablePath.isEmpty())
        return Status::notFound;
    bool ok = false;
    // A missing or unreadable file also reads as not registered.
    const auto entry = readDesktopEntry(entryPath(), &ok);
    // An entry for another copy of the app (moved, replaced) is not ours.
    if (!ok || programOfExec(entry.value(QStringLiteral("Exec"))) != m_executablePath)
        return Status::notRegistered;
    // Either switch turns off an entry that is still ours; case is ignored, so "TRUE" counts.
    if (entry.value(QStringLiteral("Hidden")).toLower() == QLatin1String("true") ||
        entry.value(QStringLiteral("X-GNOME-Autostart-enabled")).toLower() == QLatin1String("false"))
        return Status::requiresApproval;
    return Status::enabled;
}

bool AutostartLoginItem::registerItem(QString* error)
{
    // Checked before any folder or file is made, so a path that cannot be written leaves the disk
    // untouched.
    const QString exec = execValue(m_executablePath);
    if (exec.isEmpty()) {
        if (error)
            *error = QStringLiteral("The program path cannot be written into an autostart entry");
        return false;
    }
    if (!QDir().mkpath(m_autostartDir)) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(m_autostartDir);
        return false;
    }
    // The entry has no Hidden key and sets the GNOME switch to true, so registering again turns
    // back on an entry the user had turned off.
    const QString content = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Vondrel\n"
                                           "Exec=%1\n"
                                           "Icon=vondrel\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(exec);
    PrivateFile::WriteError why;
    // Written through a temporary file and a rename, so status never reads a half-written entry.
    if (!PrivateFile::writeAtomically(entryPath(), content.toUtf8(), &why)) {
        if (error)
            *error = why.reason;
        return false;
    }
    return true;
}

bool AutostartLoginItem::unregisterItem(QString* error)
{
    QFile file(entryPath());
    // A missing entry counts as removed, so unregistering twice succeeds; the file is removed
    // whichever copy it names.
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace vondrel
