#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace vondrel {

enum class WidgetFamily { Small, Medium, Large };

// One widget the host can show: the main widget in one of its families, or the ring widget.
struct WidgetVariant {
    QString name; // the command-line name: "small", "medium", "large", "ring"
    QString kind; // "KestrovaneWidget" or "KestrovaneCircleWidget"
    WidgetFamily family = WidgetFamily::Small;

    bool isRing() const;
    QSize size() const; // in logical pixels
    QString displayName() const;
    QString description() const;

    bool operator==(const WidgetVariant&) const = default;

    static const QList<WidgetVariant>& all();
    static std::optional<WidgetVariant> fromName(const QString& name);
};

// Every widget is drawn inside this margin of its rounded background.
inline constexpr int kWidgetInset = 14;
inline constexpr int kWidgetCornerRadius = 20;

} // namespace vondrel
