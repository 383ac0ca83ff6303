#pragma once

#include <QObject>
#include <QString>

namespace vondrel {

class UserDefaults;

// The in-process request to open the settings window on a tab: the tab is written into
// "settingsSection" first, then `requested` is delivered (queued) to whoever shows the
// window; that receiver closes the popover and raises the settings window.
class OpenSettingsRequest : public QObject {
    Q_OBJECT
public:
    static inline const QString sectionKey = QStringLiteral("settingsSection");

    explicit OpenSettingsRequest(UserDefaults& defaults, QObject* parent = nullptr);

    void openSettings(const QString& section);

Q_SIGNALS:
    void requested(const QString& section);

private:
    UserDefaults& m_defaults;
};

} // namespace vondrel
