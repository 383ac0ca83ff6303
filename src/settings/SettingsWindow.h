#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace vondrel {

class UserDefaults;

// The settings window: one window, made on the first request and kept.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(UserDefaults& defaults, QWidget* parent = nullptr);

    // The tab named by "settingsSection"; a name of no tab is "general".
    static QString sectionFor(const QString& stored);
    QString currentSection() const { return m_section; }

    // Re-reads "settingsSection", shows the window and brings it to the front.
    void openOrRaise();

private:
    UserDefaults& m_defaults;
    QLabel* m_label;
    QString m_section;
};

} // namespace vondrel
