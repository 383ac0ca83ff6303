#pragma once

#include <QString>
#include <optional>

namespace vondrel::SwitchJournal {

// A switch in progress: written before the first change to a tool's live login and removed
// after the last, so a switch cut short (a crash, a full disk) is finished or undone at the
// next start, before anything is captured from the half-changed live login.
struct Entry {
    QString provider; // "claude", "codex" or "antigravity"
    QString from;     // account id text; empty when nothing was live
    QString to;
    bool operator==(const Entry&) const = default;
};

// One note per tool, so one tool's switch never overwrites or clears another's unfinished one.
QString path(const QString& provider);
// False when it could not be written (`problem` then says why): the switch must then not start.
bool begin(const Entry& entry, QString* problem = nullptr);
// The tool's switch left unfinished, if any. An unreadable note reads as an entry with an
// empty provider, which no tool claims; it is warned of, unless `unreadable` is given to take
// the reason for the caller's own line.
std::optional<Entry> pending(const QString& provider, QString* unreadable = nullptr);
bool finish(const QString& provider);
// Moves the tool's note beside itself, to its name followed by ".unreadable-" and `stamp`,
// where nothing reads it and it is kept for a look. The new path, or nothing when it stays
// (`problem` then says why).
std::optional<QString> setAside(const QString& provider, qint64 stamp, QString* problem = nullptr);

} // namespace vondrel::SwitchJournal
