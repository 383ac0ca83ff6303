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

QString path();
// False when it could not be written: the switch must then not start.
bool begin(const Entry& entry);
// The switch left unfinished, if any. An unreadable journal reads as an entry with an empty
// provider, which no tool claims.
std::optional<Entry> pending();
bool finish();

} // namespace vondrel::SwitchJournal
