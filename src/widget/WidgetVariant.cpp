/*
 * Defines the four widgets the host offers, kept in one static list and looked up by name. Three
 * of them are families of the main widget; the ring widget uses the small family's size. For names
 * and descriptions the ring kind is checked first and the family second. Every call looks its text
 * up again in the current widget language.
 */
#include "widget/WidgetVariant.h"

#include "widget/WidgetText.h"

namespace vondrel {

namespace {

const QString kMainKind = QStringLiteral("KestrovaneWidget");
const QString kRingKind = QStringLiteral("KestrovaneCircleWidget");

} // namespace

bool WidgetVariant::isRing() const
{
    // Only the kind decides this; the family is ignored.
    return kind == kRingKind;
}

QSize WidgetVariant::size() const
{
    // Small breaks out to the shared return after the switch, which also catches any value outside
    // the enum.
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
    // The gallery lists every variant: each needs a name and description of its own.
    if (isRing())
        return WidgetText::text("Vondrel Rings");
    // Names are fetched on every call, so they follow a language change made by setLanguage.
    switch (family) {
    case WidgetFamily::Medium:
        return WidgetText::text("Vondrel (medium)");
    case WidgetFamily::Large:
        return WidgetText::text("Vondrel (large)");
    case WidgetFamily::Small:
        break;
    }
    return WidgetText::text("Vondrel (small)");
}

QString WidgetVariant::description() const
{
    if (isRing())
        return WidgetText::text("Session and weekly usage shown as circular progress rings.");
    switch (family) {
    case WidgetFamily::Medium:
        return WidgetText::text("The active Claude Code account's usage and reset times, beside today's cost "
                                "and activity.");
    case WidgetFamily::Large:
        return WidgetText::text("Today's cost and activity, the use of each model family, and a card for every "
                                "Claude Code account.");
    case WidgetFamily::Small:
        break;
    }
    return WidgetText::text("The active Claude Code account's session and weekly usage, and today's cost.");
}

const QList<WidgetVariant>& WidgetVariant::all()
{
    // The list is built once on first use. Its order is the order fromName searches in. The names
    // are distinct, so fromName matches at most one entry.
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
