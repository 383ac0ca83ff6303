#include "platform/ExecutableFile.h"

#include <QFileInfo>

namespace vondrel {

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

} // namespace vondrel
