#pragma once

#include <QByteArray>
#include <QString>

namespace vondrel::PrivateFile {

struct Options {
    // Flushes the file and then its folder to disk, so the new content survives a crash. A
    // cache that is only rebuilt when lost may skip it.
    bool durable = true;
    // When `path` is a symbolic link, replaces the file it points to and keeps the link; refused
    // (step "target") unless the link ends at a regular file or at nothing yet.
    bool throughSymlink = false;
};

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

// Deletes `path`; one that does not exist counts as deleted.
bool remove(const QString& path, WriteError* error = nullptr);

// The name every temporary file of the app has while it is written: ".<file name>.kestrovane-<UUID>".
bool isTemporaryName(const QString& fileName);
// Deletes the temporary files a crash left in `dir`: regular files whose name is a temporary
// name, never what a link points to. Returns how many went.
int removeStaleTemporaries(const QString& dir);

} // namespace vondrel::PrivateFile
