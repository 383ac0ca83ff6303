#pragma once

#include <QString>
#include <optional>

namespace vondrel {

// Where the `claude` tool keeps its live OAuth credential: a file on Linux, a keychain item
// on macOS. The text is the tool's own JSON and is passed through untouched. Blocking.
class ClaudeLiveCredential {
public:
    virtual ~ClaudeLiveCredential() = default;
    // Trimmed; absent when there is none, it cannot be read, or it is empty.
    virtual std::optional<QString> read() = 0;
    // Replaces the credential; true only when reading it back gives `credential` again. A
    // file that could not be written sets `problem` to the system's reason. With `expected`,
    // only while the credential still is that text, read again where the write takes the
    // tool's lock: a login the tool wrote since stays, and `problem` says it changed.
    virtual bool write(const QString& credential, QString* problem = nullptr,
                       const std::optional<QString>& expected = std::nullopt) = 0;
    // Leaves no credential behind; true when none is left.
    virtual bool remove() = 0;
    // Names the place in log lines ("credentials file", "security CLI").
    virtual QString sourceName() const = 0;
    // Why the last read() found nothing although something is there (a file refused as not
    // regular or too large, or one that may not be read); empty otherwise. Any thread.
    virtual QString readProblem() const { return {}; }
    // The file it is kept in; empty when it is no file of ours to name.
    virtual QString filePath() const { return {}; }
};

} // namespace vondrel
