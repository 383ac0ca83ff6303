#include "ui/OpenSettingsRequest.h"

#include "platform/UserDefaults.h"

namespace vondrel {

OpenSettingsRequest::OpenSettingsRequest(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
}

void OpenSettingsRequest::request(const QString& section)
{
    m_defaults.setValue(sectionKey, section);
    QMetaObject::invokeMethod(this, &OpenSettingsRequest::openRequested, Qt::QueuedConnection);
}

} // namespace vondrel
