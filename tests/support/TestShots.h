#pragma once

#include <QImage>
#include <QString>

namespace vondrel::test {

// Saves a rendering as <name>.png into $VONDREL_TEST_SHOTS when that is set, for review by
// eye; does nothing otherwise. Returns the file written, or an empty text.
QString saveRendering(const QImage& image, const QString& name);

} // namespace vondrel::test
