/*
 * Keeps one JSON note per tool in the app data folder: begin() writes provider, from and to,
 * pending() reads them back, finish() removes the note, and setAside() renames an unreadable one
 * out of the way. A missing file means no switch is pending, while an unreadable one gives an
 * Entry with empty fields. Failures are logged through FileLog and, when the caller passes a
 * problem pointer, handed back as text.
 */
#include "platform/SwitchJournal.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel::SwitchJournal {

QString path(const QString& provider)
{
    return Paths::appDataDir() + QStringLiteral("/switch-journal-%1.json").arg(provider);
}

bool begin(const Entry& entry, QString* problem)
{
    // The folder is made first because the note is written inside it. If that fails, begin returns
    // before any file is touched.
    if (!Paths::ensurePrivateDir(Paths::appDataDir())) {
        FileLog::error(logcat::kSwitchJournal, QStringLiteral("cannot create ") + Paths::appDataDir());
        if (problem)
            *problem = QStringLiteral("cannot create ") + Paths::appDataDir();
        return false;
    }
    const QJsonObject o{{QStringLiteral("provider"), entry.provider},
                        {QStringLiteral("from"), entry.from},
                        {QStringLiteral("to"), entry.to}};
    PrivateFile::WriteError why;
    // The note is compact JSON such as {"provider":"codex","from":"","to":"<id>"}, where an empty
    // "from" means nothing was live.
    if (!PrivateFile::writeAtomically(path(entry.provider), QJsonDocument(o).toJson(QJsonDocument::Compact), &why)) {
        FileLog::error(logcat::kSwitchJournal,
                       QStringLiteral("cannot write the switch journal: ") + why.text());
        if (problem)
            *problem = why.reason;
        return false;
    }
    return true;
}

std::optional<Entry> pending(const QString& provider, QString* unreadable)
{
    // The reason goes either to the caller or to the log, never both. The returned default Entry
    // has an empty provider, which is the mark of an unreadable note.
    const auto skipped = [unreadable](const QString& why) {
        if (unreadable)
            *unreadable = why;
        else
            FileLog::warn(logcat::kSwitchJournal, QStringLiteral("skipped: ") + why);
        return Entry{};
    };
    const BoundedFile::Result file = BoundedFile::read(path(provider), BoundedFile::Limit::config);
    if (file.missing())
        return std::nullopt;
    // Any failed read other than a missing file is treated as unreadable, not as no switch
    // pending.
    if (!file.ok())
        return skipped(file.error);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    // Valid JSON that is not an object, such as an array, leaves the parse error at NoError, so
    // the reason becomes "not an object".
    if (!document.isObject())
        return skipped(QStringLiteral("%1 is not a switch journal (%2)")
                           .arg(path(provider), error.error == QJsonParseError::NoError
                                                    ? QStringLiteral("not an object")
                                                    : error.errorString()));
    const QJsonObject o = document.object();
    // Missing or non-string keys read as empty strings. The stored provider is returned as written
    // and is not compared with `provider`.
    return Entry{o.value(QStringLiteral("provider")).toString(), o.value(QStringLiteral("from")).toString(),
                 o.value(QStringLiteral("to")).toString()};
}

bool finish(const QString& provider)
{
    PrivateFile::WriteError why;
    if (PrivateFile::remove(path(provider), &why))
        return true;
    FileLog::error(logcat::kSwitchJournal, QStringLiteral("cannot remove the switch journal: ") + why.text());
    return false;
}

std::optional<QString> setAside(const QString& provider, qint64 stamp, QString* problem)
{
    const QString from = path(provider);
    const QString aside = from + QStringLiteral(".unreadable-") + QString::number(stamp);
    // QFile never renames over another file: one already there under that name stays.
    QFile note(from);
    // If the file cannot be renamed, it stays where it is and the caller gets QFile's error text.
    if (note.rename(aside))
        return aside;
    if (problem)
        *problem = note.errorString();
    return std::nullopt;
}

} // namespace vondrel::SwitchJournal
