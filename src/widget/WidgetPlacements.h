#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

namespace vondrel {

// What the host remembers of one widget on the desktop.
struct WidgetPlacement {
    QString widget; // small, medium, large or ring
    std::optional<QPoint> position;

    bool operator==(const WidgetPlacement&) const = default;
};

// The host's own files: one "<id>.json" per widget under ${XDG_STATE_HOME}/Kestrovane/widgets.
class WidgetPlacements {
public:
    static QString folder();
    // Empty for an id that could not name a file safely.
    static QString filePath(const QString& id);
    static QString lockPath(const QString& id);

    static std::optional<WidgetPlacement> load(const QString& id);
    static bool save(const QString& id, const WidgetPlacement& placement);
    static void forget(const QString& id);
    // Ids with a readable placement file, sorted.
    static QStringList remembered();
};

} // namespace vondrel
