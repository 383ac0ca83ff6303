#include "widget/WidgetVariant.h"

#include "widget/WidgetText.h"

namespace vondrel {

namespace {

const QString kMainKind = QStringLiteral("KestrovaneWidget");
const QString kRingKind = QStringLiteral("KestrovaneCircleWidget");

} // namespace

bool WidgetVariant::isRing() const
{
    return kind == kRingKind;
}

QSize WidgetVariant::size() const
{
    switch (family) {
    case WidgetFamily::Medium:
        return {364, 170};
    case WidgetFamily::Large:
        return {364, 382};
    case WidgetFamily::Small:
        break;
    }
    return {170, 170};
}

QString WidgetVariant::displayName() const
{
    return isRing() ? WidgetText::text("Vondrel Rings") : WidgetText::text("Vondrel");
}

QString WidgetVariant::description() const
{
    return isRing() ? WidgetText::text("Session and weekly usage shown as circular progress rings.")
                    : WidgetText::text("Monitor your Claude Code account usage, costs, and activity.");
}

const QList<WidgetVariant>& WidgetVariant::all()
{
    static const QList<WidgetVariant> list{
        {QStringLiteral("small"), kMainKind, WidgetFamily::Small},
        {QStringLiteral("medium"), kMainKind, WidgetFamily::Medium},
        {QStringLiteral("large"), kMainKind, WidgetFamily::Large},
        {QStringLiteral("ring"), kRingKind, WidgetFamily::Small},
    };
    return list;
}

std::optional<WidgetVariant> WidgetVariant::fromName(const QString& name)
{
    for (const WidgetVariant& v : all()) {
        if (v.name == name)
            return v;
    }
    return std::nullopt;
}

} // namespace vondrel
