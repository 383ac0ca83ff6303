#pragma once

#include <QByteArray>
#include <QString>

namespace vondrel::BoundedFile {

// Size limits per kind of file, generous for what a heavy user keeps there; past them a
// file is refused rather than read into memory.
namespace Limit {
inline constexpr qint64 login = 4LL << 20;         // a tool's login or token file
inline constexpr qint64 config = 4LL << 20;        // a tool's or app's small configuration file
inline constexpr qint64 defaults = 32LL << 20;     // the app's preference and data store
inline constexpr qint64 claudeState = 256LL << 20; // ~/.claude.json: grows with projects and history
// ~/.claude/stats-cache.json: a few hundred bytes a day of history, about 100 KB a year.
// Decoding costs about eight times the file, so this also bounds what a read may take.
inline constexpr qint64 claudeStats = 8LL << 20;
inline constexpr qint64 priceTable = 64LL << 20;   // the downloaded price table
inline constexpr qint64 parseCache = 1024LL << 20; // the session-log parse cache
inline constexpr qint64 widgetFile = 1LL << 20;    // a widget's placement
} // namespace Limit

struct Result {
    enum class Status {
        ok,
        missing,    // nothing at the path (or a link to nothing)
        notRegular, // a folder, FIFO, device or socket, after following links
        tooLarge,   // over the limit for its kind
        unreadable, // permissions or an I/O error
    };
    Status status = Status::missing;
    QByteArray bytes; // the whole content when ok
    QString error;    // names the file; empty when ok

    bool ok() const { return status == Status::ok; }
    bool missing() const { return status == Status::missing; }
};

// Reads a whole file that the app or an outside tool owns, following links. Never blocks on
// a FIFO, reads only regular files and never more than `limit` bytes. `padding` bytes of spare
// capacity are kept behind the content (for parsers that read past the end).
Result read(const QString& path, qint64 limit, qsizetype padding = 0);

// The same checks without the reading, for a file read in pieces: `fd` is open (and closed
// with this) when `result` is ok.
struct Opened {
    Result result;
    int fd = -1;
    qint64 size = 0; // at the open
    Opened() = default;
    Opened(Opened&& other) noexcept;
    Opened& operator=(Opened&&) = delete;
    ~Opened();
};
Opened open(const QString& path, qint64 limit);

} // namespace vondrel::BoundedFile
