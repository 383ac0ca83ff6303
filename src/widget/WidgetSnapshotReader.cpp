/*
 * Reads the snapshot through a size-bounded file read and decodes it. An empty path, a failed read
 * or a failed decode all give no data.
 */
#include "widget/WidgetSnapshotReader.h"

#include "platform/BoundedFile.h"

namespace vondrel::WidgetSnapshotReader {

std::optional<WidgetData> loadFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const BoundedFile::Result read = BoundedFile::read(path, kMaxBytes);
    if (!read.ok())
        return std::nullopt;
    return WidgetData::decode(read.bytes);
}

std::optional<WidgetData> load(const WidgetChannel& channel)
{
    return loadFile(channel.filePath());
}

} // namespace vondrel::WidgetSnapshotReader
