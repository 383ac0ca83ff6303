/*
 * Stores the cost and activity figures as compact JSON, together with fingerprints of what they
 * were summed from. filesOnDisk fingerprints the cache file and its journal, and logsOnDisk
 * fingerprints the set of logs. A decoded Basis can be compared with freshly taken ones through
 * Basis's operator==. decode is strict: a different version, or any missing or mistyped field,
 * yields nothing.
 */
#include "analytics/KeptFigures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace vondrel::keptfigures {

namespace {

// decode rejects any other version, so figures written under another layout are ignored.
constexpr qint64 Version = 2;

// Device, inode, size, and modification and change times with nanoseconds, colon-separated, for
// example "66305:42:4096:10.5:10.5".
QByteArray statText(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(st.st_ctim.tv_sec)) +
           '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

// The first line names the version, the price stamp, the time of the last whole write and
// the number of records: a rewrite within one tick of the file clock still differs there.
std::optional<QByteArray> cacheOnDisk(const QString& path)
{
    // O_NOFOLLOW refuses a symlink as the last path component, and O_NONBLOCK keeps the open from
    // waiting on a FIFO; the S_ISREG test below then rejects anything that is not a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char head[4096];
    ssize_t n = -1;
    // fstat on the open descriptor makes the stat and the bytes read come from the same file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Reads up to 4096 bytes from offset 0, retrying when a signal interrupts the call.
        do {
            n = ::pread(fd, head, sizeof head, 0);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    // n stays -1 when fstat failed or the file is not regular; an empty file gives 0, so both
    // yield nothing.
    if (n <= 0)
        return std::nullopt;
    const QByteArrayView read(head, n);
    // Only the first line is hashed; when no newline appears in the first 4096 bytes, the whole
    // chunk read is hashed instead.
    const qsizetype lf = read.indexOf('\n');
    const QByteArray hash =
        QCryptographicHash::hash(lf < 0 ? read : read.first(lf), QCryptographicHash::Sha1).toHex();
    // The stat text, a colon, then 40 hex digits of SHA-1.
    return statText(st) + ':' + hash;
}

// Writes a QMap as a JSON object with the same keys; T must convert to QJsonValue.
template <typename T> QJsonObject objectOf(const QMap<QString, T>& values)
{
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Strict reads: a missing or mistyped value fails the whole file through `ok`.
struct Reader {
    // Once false, it stays false; later reads still return default values, so decode can check it
    // once at the end.
    bool ok = true;

    QJsonValue value(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            ok = false;
        return v;
    }
    QString text(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = value(o, key);
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    // isDouble holds for every JSON number, whole or not.
    double number(const QJsonValue& v)
    {
        if (!v.isDouble())
            ok = false;
        return v.toDouble();
    }
    // Fails on anything that is not a whole number that round-trips. For example, 3.0 reads as 3,
    // but for 2.5 toInteger gives 0, which differs from 2.5 and fails.
    qint64 integer(const QJsonValue& v)
    {
        const double d = number(v);
        const qint64 i = v.toInteger();
        if (double(i) != d)
            ok = false;
        return i;
    }
    double number(const QJsonObject& o, const char* key) { return number(value(o, key)); }
    qint64 integer(const QJsonObject& o, const char* key) { return integer(value(o, key)); }
    QJsonObject object(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = value(o, key);
        if (!v.isObject())
            ok = false;
        return v.toObject();
    }
    // Integer-valued entries for qint64 maps, plain numbers otherwise; any bad entry fails the
    // whole read.
    template <typename T> QMap<QString, T> map(const QJsonObject& o, const char* key)
    {
        QMap<QString, T> out;
        const QJsonObject c = object(o, key);
        for (auto it = c.constBegin(); it != c.constEnd(); ++it) {
            if constexpr (std::is_same_v<T, qint64>)
                out.insert(it.key(), integer(it.value()));
            else
                out.insert(it.key(), number(it.value()));
        }
        return out;
    }
};

} // namespace

// The journal is stat'ed without following a symlink. A missing journal is recorded as such, and
// any other error yields nothing, so an unknown state never matches kept figures.
std::optional<QByteArray> filesOnDisk(const QString& cachePath, const QString& journalPath)
{
    std::optional<QByteArray> files = cacheOnDisk(cachePath);
    if (!files)
        return std::nullopt;
    struct stat st {};
    if (::fstatat(AT_FDCWD, QFile::encodeName(journalPath).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        files->append(";journal:" + statText(st));
    else if (errno == ENOENT)
        files->append(";no journal");
    else
        return std::nullopt;
    return files;
}

// Takes the list by value so it can sort its own copy; names compare bytewise.
QByteArray logsOnDisk(std::vector<Log> logs)
{
    // Sorted, as two walks over the same folders need not read them in the same order.
    std::sort(logs.begin(), logs.end(), [](const Log& a, const Log& b) { return a.name < b.name; });
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const Log& log : logs) {
        // A NUL after each name, which no name holds: no two lists hash alike by running on.
        hash.addData(QByteArrayView(log.name.data(), qsizetype(log.name.size())));
        hash.addData(QByteArrayView("", 1));
        // Size and the exact bits of mtime are hashed as 16 raw bytes, so any change to mtime,
        // even below a second, changes the hash.
        const quint64 fields[] = {quint64(log.size), std::bit_cast<quint64>(log.mtime)};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
    }
    // The count, a colon, then the hex SHA-1, for example "3:" followed by 40 hex digits.
    return QByteArray::number(qulonglong(logs.size())) + ':' + hash.result().toHex();
}

// Byte fields are written as JSON strings (Latin-1 for the fingerprints, UTF-8 for the zone), and
// decode converts them back the same way.
QByteArray encode(const Figures& figures)
{
    QJsonArray days;
    for (const DailyCost& day : figures.cost.dailyCosts) {
        days.append(QJsonObject{{QStringLiteral("date"), day.date},
                                {QStringLiteral("totalCost"), day.totalCost},
                                {QStringLiteral("modelBreakdown"), objectOf(day.modelBreakdown)},
                                {QStringLiteral("sessionCount"), day.sessionCount},
                                {QStringLiteral("inputTokens"), day.inputTokens},
                                {QStringLiteral("outputTokens"), day.outputTokens},
                                {QStringLiteral("cacheWriteTokens"), day.cacheWriteTokens},
                                {QStringLiteral("cacheReadTokens"), day.cacheReadTokens}});
    }
    const ActivityStats& a = figures.activity;
    const QJsonObject root{
        {QStringLiteral("version"), Version},
        {QStringLiteral("files"), QString::fromLatin1(figures.basis.files)},
        {QStringLiteral("pricing"), figures.basis.pricing},
        {QStringLiteral("day"), figures.basis.day},
        {QStringLiteral("zone"), QString::fromUtf8(figures.basis.zone)},
        {QStringLiteral("logs"), QString::fromLatin1(figures.basis.logs)},
        {QStringLiteral("todayCost"), figures.cost.todayCost},
        {QStringLiteral("dailyCosts"), days},
        {QStringLiteral("activity"),
         QJsonObject{{QStringLiteral("conversationTurns"), a.conversationTurns},
                     {QStringLiteral("activeCodingMinutes"), a.activeCodingMinutes},
                     {QStringLiteral("toolUsage"), objectOf(a.toolUsage)},
                     {QStringLiteral("linesWritten"), a.linesWritten},
                     {QStringLiteral("modelUsage"), objectOf(a.modelUsage)}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<Figures> decode(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    Reader r;
    // The version is checked before any other field is read.
    if (r.integer(root, "version") != Version || !r.ok)
        return std::nullopt;
    Figures f;
    f.basis.files = r.text(root, "files").toLatin1();
    f.basis.pricing = r.text(root, "pricing");
    f.basis.day = r.text(root, "day");
    f.basis.zone = r.text(root, "zone").toUtf8();
    f.basis.logs = r.text(root, "logs").toLatin1();
    f.cost.todayCost = r.number(root, "todayCost");
    // A dailyCosts value that is not an array, or an element that is not an object, fails at once.
    const QJsonValue days = r.value(root, "dailyCosts");
    if (!days.isArray())
        return std::nullopt;
    for (const QJsonValue& value : days.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        DailyCost day;
        day.date = r.text(o, "date");
        day.totalCost = r.number(o, "totalCost");
        day.modelBreakdown = r.map<double>(o, "modelBreakdown");
        day.sessionCount = r.integer(o, "sessionCount");
        day.inputTokens = r.integer(o, "inputTokens");
        day.outputTokens = r.integer(o, "outputTokens");
        day.cacheWriteTokens = r.integer(o, "cacheWriteTokens");
        day.cacheReadTokens = r.integer(o, "cacheReadTokens");
        f.cost.dailyCosts.append(std::move(day));
    }
    const QJsonObject a = r.object(root, "activity");
    f.activity.conversationTurns = r.integer(a, "conversationTurns");
    f.activity.activeCodingMinutes = r.integer(a, "activeCodingMinutes");
    f.activity.toolUsage = r.map<qint64>(a, "toolUsage");
    f.activity.linesWritten = r.integer(a, "linesWritten");
    f.activity.modelUsage = r.map<qint64>(a, "modelUsage");
    // This single check covers every field read through `r` above.
    if (!r.ok)
        return std::nullopt;
    return f;
}

} // namespace vondrel::keptfigures
