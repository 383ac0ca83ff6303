#include "TestShots.h"

#include <QDir>
#include <QRegularExpression>

namespace vondrel::test {

QString saveRendering(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("VONDREL_TEST_SHOTS");
    if (dir.isEmpty() || image.isNull())
        return {};
    QDir().mkpath(dir);
    // Test data names carry blanks and slashes; keep the file name plain.
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    const QString path = QDir(dir).filePath(file + QStringLiteral(".png"));
    return image.save(path) ? path : QString();
}

} // namespace vondrel::test
