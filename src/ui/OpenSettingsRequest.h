#pragma once

#include <QObject>

namespace vondrel {

class UserDefaults;

// The in-process request to show the settings window on a tab: the tab is written to
// the settings-section preference first, then the receiver is told on the next event-loop turn.
class OpenSettingsRequest : public QObject {
    Q_OBJECT
public:
    explicit OpenSettingsRequest(UserDefaults& defaults, QObject* parent = nullptr);

public Q_SLOTS:
    void request(const QString& section);

Q_SIGNALS:
    void openRequested();

private:
    UserDefaults& m_defaults;
};

} // namespace vondrel
