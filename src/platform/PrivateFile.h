#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace vondrel::PrivateFile {

struct Options {
    // Flushes the file and then its folder to disk, so the new content survives a crash. A
    // cache that is only rebuilt when lost may skip it.
    bool durable = true;
    // When `path` is a symbolic link, replaces the file it points to and keeps the link; refused
    // (step "target") unless the link ends at a regular file: a link to nothing makes no file.
    bool throughSymlink = false;
};

// A link on the way to a file that leads to nothing: the file itself, or a folder above it.
struct DanglingLink {
    QString link;
    QString target;       // where it leads, following every link after it
    QString text() const; // "<link> is a link to <target>, which does not exist"
};

// The link that a write of `path` would go through into a place that is not there; none when
// the path is there, or only its last parts are missing below a real folder.
std::optional<DanglingLink> linkToNothing(const QString& path);

struct WriteError {
    QString step;   // "target", "create", "write", "fsync" or "rename"
    QString reason; // the system's description
    QString text() const { return step + QStringLiteral(": ") + reason; }
};

// Replaces `path` whole: a new 0600 file in the same folder, written, then renamed over the
// old one, so a reader sees either the old or the new content. The folder must exist. On
// failure `error` (when given) says why, no temporary file is left and the old file is
// untouched.
bool writeAtomically(const QString& path, const QByteArray& content, WriteError* error = nullptr,
                     Options options = {});

// Takes the next piece of the content; false when it could not be written.
using Sink = std::function<bool(std::string_view)>;
// As above, for content made while it is written rather than held whole: `produce` hands it
// to the sink piece by piece. It returns false to give up, as when a piece was refused; the
// write then fails at step "write" and the old file stays.
bool writeAtomically(const QString& path, const std::function<bool(const Sink&)>& produce,
                     WriteError* error = nullptr, Options options = {});

// Writes all of `bytes` to `fd`, going on after interruptions: 0, or the error it stopped at
// (a write that takes nothing counts as a full disk).
int writeAll(int fd, std::string_view bytes);

// Deletes `path`; one that does not exist counts as deleted.
bool remove(const QString& path, WriteError* error = nullptr);

// The name every temporary file of the app has while it is written: ".<file name>.kestrovane-<UUID>".
bool isTemporaryName(const QString& fileName);
// Deletes the temporary files a crash left in `dir`: regular files whose name is a temporary
// name, never what a link points to. Returns how many went.
int removeStaleTemporaries(const QString& dir);

} // namespace vondrel::PrivateFile
