/*
 * Stores each widget's variant and optional position as a compact JSON file named after its id,
 * and builds the id's lock path in the same folder. Every id is checked with isValidId before a
 * path is built, so a bad id gives an empty path and each operation returns nothing or false. load
 * reads at most a bounded size, refuses unknown variants and drops the position unless both
 * coordinates hold. remembered keeps only the ids whose files load.
 */
#include "widget/WidgetPlacements.h"

#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "widget/WidgetCommandLine.h"
#include "widget/WidgetVariant.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel {

namespace {

// No placement file larger than 64 KiB is read.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// Only whole JSON numbers from −1,000,000 to 1,000,000 pass. toInteger returns its default for a
// non-integer, so two different defaults disagree exactly then: 12.5 yields 2^40 and −2^40 and is
// refused, while 300 yields 300 both times.
std::optional<int> coordinate(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const qint64 n = v.toInteger(qint64(1) << 40);
    if (n != v.toInteger(-(qint64(1) << 40)) || n < -1000000 || n > 1000000)
        return std::nullopt;
    return int(n);
}

} // namespace

QString WidgetPlacements::folder()
{
    return Paths::xdgStateHome() + QStringLiteral("/Kestrovane/widgets");
}

QString WidgetPlacements::filePath(const QString& id)
{
    if (!WidgetCommandLine::isValidId(id))
        return {};
    return folder() + QLatin1Char('/') + id + QStringLiteral(".json");
}

QString WidgetPlacements::lockPath(const QString& id)
{
    if (!WidgetCommandLine::isValidId(id))
        return {};
    return folder() + QLatin1Char('/') + id + QStringLiteral(".lock");
}

std::optional<WidgetPlacement> WidgetPlacements::load(const QString& id)
{
    const QString path = filePath(id);
    if (path.isEmpty())
        return std::nullopt;
    const BoundedFile::Result file = BoundedFile::read(path, kMaxFileBytes);
    // A missing file is silent and any other read failure is warned about; both give nothing.
    if (!file.ok()) {
        if (!file.missing())
            qWarning().noquote() << "Widget placement not read:" << file.error;
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    WidgetPlacement p;
    p.widget = o.value(QStringLiteral("widget")).toString();
    // An unknown variant rejects the whole placement.
    if (!WidgetVariant::fromName(p.widget))
        return std::nullopt;
    const auto x = coordinate(o.value(QStringLiteral("x")));
    const auto y = coordinate(o.value(QStringLiteral("y")));
    // One bad coordinate drops the position, but the placement is still returned.
    if (x && y)
        p.position = QPoint(*x, *y);
    return p;
}

bool WidgetPlacements::save(const QString& id, const WidgetPlacement& placement)
{
    const QString path = filePath(id);
    // The folder is made private before any file is written into it.
    if (path.isEmpty() || !Paths::ensurePrivateDir(folder()))
        return false;
    QJsonObject o{{QStringLiteral("widget"), placement.widget}};
    // The position is written only when present, matching what load accepts.
    if (placement.position) {
        o.insert(QStringLiteral("x"), placement.position->x());
        o.insert(QStringLiteral("y"), placement.position->y());
    }
    // Through a link only to a regular file: never over whatever else a link points at.
    PrivateFile::WriteError error;
    if (PrivateFile::writeAtomically(path, QJsonDocument(o).toJson(QJsonDocument::Compact), &error,
                                     {.durable = false, .throughSymlink = true}))
        return true;
    qCritical().noquote() << "Widget placement not saved:" << path << error.text();
    return false;
}

void WidgetPlacements::forget(const QString& id)
{
    const QString path = filePath(id);
    // Only the JSON file is removed, not the lock file, and a failed remove is ignored.
    if (!path.isEmpty())
        QFile::remove(path);
}

QStringList WidgetPlacements::remembered()
{
    QStringList ids;
    const QStringList files = QDir(folder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        // chopped(5) strips ".json". Names whose id fails isValidId give an empty path in load and
        // are left out.
        const QString id = f.chopped(5);
        if (load(id))
            ids << id;
    }
    return ids;
}

} // namespace vondrel
