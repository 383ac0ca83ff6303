#pragma once

#include "settings/SettingsContext.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>

class QListWidget;
class QStackedWidget;

namespace vondrel {

class Clock;
class GeneralPage;
class LoginItem;

// The settings window: one window, made on the first request and kept. A section list on
// the left (following pref::settingsSection), the section's page on the right in a fixed
// 680 x 480 area. A plain window: every control applies at once.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageWidth = 680;
    static constexpr int pageHeight = 480;

    // Makes the page of a section the window does not build itself.
    using PageFactory = std::function<QWidget*(SettingsContext context, QWidget* parent)>;
    // Those pages as the app has them (profiles, the Claude CLI and desktop, Codex, Antigravity);
    // a test may hand the window fewer or stand-ins.
    static QHash<QString, PageFactory> appPages();

    SettingsWindow(SettingsContext context, const Clock& clock, LoginItem& loginItem,
                   QHash<QString, PageFactory> pageFactories = {}, QWidget* parent = nullptr);

    // The section tags in list order.
    static const QStringList& sectionIds();
    // The section named by pref::settingsSection: an exact tag, else "general".
    static QString sectionFor(const QString& stored);
    QString currentSection() const;
    QWidget* page(const QString& section) const;
    GeneralPage* generalPage() const { return m_general; }
    QListWidget* sectionList() const { return m_list; }

    // Re-reads pref::settingsSection, shows the window and brings it to the front.
    void openOrRaise();
    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectStoredSection();

    SettingsContext m_context;
    QListWidget* m_list;
    QStackedWidget* m_stack;
    GeneralPage* m_general = nullptr;
};

} // namespace vondrel
