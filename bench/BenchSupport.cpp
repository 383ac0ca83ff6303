#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vondrel::bench {

double procField(const char* file, const QByteArray& key, double scale)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / scale;
    }
    return -1;
}

QStringList collectLogs(const QString& dir)
{
    QStringList out;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            out << collectLogs(e.filePath());
        else if (e.fileName().endsWith(QLatin1String(".jsonl")))
            out << e.filePath();
    }
    return out;
}

qint64 readAll(const QStringList& files)
{
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (const QString& path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += n;
        ::close(fd);
    }
    return total;
}

QString takeHome(const QStringList& args, const char* usage)
{
    const qsizetype at = args.indexOf(QStringLiteral("--home"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return {};
    }
    const QString home = QDir(args[at + 1]).absolutePath();
    qputenv("HOME", QFile::encodeName(home));
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qunsetenv(var);
    return home;
}

} // namespace vondrel::bench
