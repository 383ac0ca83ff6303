/*
 * Stores the requested tab, then emits openRequested through a queued call.
 */
#include "ui/OpenSettingsRequest.h"

#include "core/Preferences.h"

namespace vondrel {

OpenSettingsRequest::OpenSettingsRequest(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
}

void OpenSettingsRequest::request(const QString& section)
{
    pref::set(m_defaults, pref::settingsSection, section);
    // Queued, so the signal fires on a later event-loop turn, after the write above and after the
    // caller returns.
    QMetaObject::invokeMethod(this, &OpenSettingsRequest::openRequested, Qt::QueuedConnection);
}

} // namespace vondrel
