#include "app/OpenSettingsRequest.h"

#include "platform/UserDefaults.h"

#include <QMetaObject>

namespace vondrel {

OpenSettingsRequest::OpenSettingsRequest(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
}

void OpenSettingsRequest::openSettings(const QString& section)
{
    m_defaults.setValue(sectionKey, section);
    // Queued: the popover's click handler finishes before its window is closed.
    QMetaObject::invokeMethod(
        this, [this, section] { Q_EMIT requested(section); }, Qt::QueuedConnection);
}

} // namespace vondrel
