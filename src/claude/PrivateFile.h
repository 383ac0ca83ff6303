#pragma once

#include <QByteArray>
#include <QString>

namespace vondrel::PrivateFile {

// Replaces `path` whole: a new 0600 file in the same folder, flushed to disk, then renamed
// over the old one, so a reader sees either the old or the new content. The folder must
// exist. On failure `error` (when given) says why and the old file is untouched.
bool writeAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);

} // namespace vondrel::PrivateFile
