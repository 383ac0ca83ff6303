#pragma once

#include "settings/SettingsContext.h"

#include <QWidget>

class QLabel;

namespace vondrel {

// The About section: icon, name, version, what the app does and the credits.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(SettingsContext context, QWidget* parent = nullptr);

    // The application's version, "1.0.0" when it has none.
    static QString versionText(const QString& applicationVersion);

    void retranslate();

    QLabel* versionLabel() const { return m_version; }
    QLabel* taglineLabel() const { return m_tagline; }

private:
    SettingsContext m_context;
    QLabel* m_subtitle;
    QLabel* m_version;
    QLabel* m_tagline;
    QLabel* m_creditQt;
    QLabel* m_creditPrices;
    QLabel* m_closing1;
    QLabel* m_closing2;
};

} // namespace vondrel
