#pragma once

#include "shared/WidgetData.h"

#include <QString>
#include <optional>

namespace vondrel {

// Reads the app's snapshot; every failure is simply no data.
namespace WidgetSnapshotReader {

// The app writes a few kilobytes; anything larger is not its snapshot.
inline constexpr qint64 kMaxBytes = 1024 * 1024;

std::optional<WidgetData> load(const WidgetChannel& channel);
// Only a regular file of at most kMaxBytes is read, without ever waiting on it.
std::optional<WidgetData> loadFile(const QString& path);

} // namespace WidgetSnapshotReader
} // namespace vondrel
