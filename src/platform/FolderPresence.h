#pragma once

#include <QString>

namespace vondrel::FolderPresence {

// The volume a path is on (st_dev), 0 when it cannot be told.
quint64 deviceOf(const QString& path);

enum class State {
    there,
    gone,    // its volume is there and the folder is not
    unknown, // not there, but it may be on a volume that is not mounted now
};

// Where a folder recorded on `device` stands now: gone only when the nearest folder above it
// that is there is on that same volume; a volume that is not mounted leaves its mount point
// (or nothing) on another one.
State of(const QString& folder, quint64 device);

} // namespace vondrel::FolderPresence
