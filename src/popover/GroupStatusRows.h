#pragma once

#include "core/Account.h"
#include "popover/PopoverSnapshot.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vondrel {

// The colours the tool cards' small rows use, resolved against the palette when painted.
enum class CardTone { secondary, yellow, red, orange, gray, green };
QColor resolveTone(CardTone tone, const QPalette& palette);

// The presentation rules of a tool card's status line and stale-reading hint.
namespace GroupStatusRows {

inline constexpr qint64 kStaleAfterSeconds = 90;

struct StatusLineLook {
    bool waiting = true; // no error: "Waiting for usage data..."
    QString symbol;      // system symbol
    CardTone tone = CardTone::secondary;
    QString text; // shown as is; also the hover tip of an error
    bool showsRelogin = false;
    bool operator==(const StatusLineLook&) const = default;
};

// The status line of `provider`'s account for its usage error (or none).
StatusLineLook statusLine(const std::optional<PopoverSnapshot::UsageErrorState>& error,
                          AIProviderType provider, const QString& expiredText);

// The expiry text of each tool, in the chosen language.
QString expiredText(AIProviderType provider);

// A reading is stale once it is 90 seconds old; a never-sampled account is not.
bool isStale(const std::optional<QDateTime>& sampledAt, const QDateTime& now);
// "Updated … ago", or nothing while the reading is fresh.
std::optional<QString> staleHintText(const std::optional<QDateTime>& sampledAt, const QDateTime& now);

} // namespace GroupStatusRows
} // namespace vondrel
