#pragma once

#include "core/Account.h"
#include "settings/SettingsContext.h"

#include <QList>
#include <QWidget>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace vondrel {

class LoginItem;
class SettingsForm;

// The General section: refresh interval, automatic switching with its threshold and the
// Claude accounts it may use, e-mail display, interface language and launch at login.
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    // `applicationPath` is what a successful registration records.
    GeneralPage(SettingsContext context, LoginItem& loginItem, QString applicationPath,
                QWidget* parent = nullptr);

    // (English key, seconds) in picker order.
    static QList<std::pair<QString, int>> refreshEntries();
    // (English key, stored value) in picker order; the divider follows the first.
    static QList<std::pair<QString, QString>> languageEntries();
    // "90%": the whole part, truncated towards zero; a value that is not finite shows "—".
    static QString percentText(double value);
    // The two lines of an account's inclusion toggle, shown as they are.
    static QString inclusionLabel(const Account& account, bool showFullEmail);
    // The platform's language list after a language choice: removed for "auto", else a list
    // of the code.
    static void applyLanguage(UserDefaults& defaults, const QString& language);

    // The launch-at-login box from the login item's status; registers nothing.
    void refreshLaunchAtLogin();
    void retranslate();

    // For tests: the controls as the user sees them.
    QComboBox* refreshPicker() const { return m_refresh; }
    QComboBox* languagePicker() const { return m_language; }
    QCheckBox* autoSwitchToggle() const { return m_autoSwitch; }
    QWidget* thresholdRows() const { return m_thresholdRows; }
    QLabel* thresholdText() const { return m_thresholdValue; }
    QSlider* thresholdSlider() const { return m_threshold; }
    QGroupBox* accountsGroup() const { return m_accountsGroup; }
    QList<QCheckBox*> accountToggles() const { return m_accountToggles; }
    QCheckBox* fullEmailToggle() const { return m_fullEmail; }
    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }

private:
    void sync();
    void rebuildAccounts();
    void toggleLaunchAtLogin(bool on);

    SettingsContext m_context;
    LoginItem& m_loginItem;
    QString m_applicationPath;

    SettingsForm* m_form;
    QGroupBox* m_refreshGroup;
    QLabel* m_refreshLabel;
    QComboBox* m_refresh;
    QGroupBox* m_autoGroup;
    QCheckBox* m_autoSwitch;
    QWidget* m_thresholdRows;
    QLabel* m_thresholdLabel;
    QLabel* m_thresholdValue;
    QSlider* m_threshold;
    QLabel* m_autoFootnote;
    QGroupBox* m_accountsGroup;
    QVBoxLayout* m_accountsLayout;
    QLabel* m_accountsFooter;
    QList<QCheckBox*> m_accountToggles;
    QGroupBox* m_displayGroup;
    QCheckBox* m_fullEmail;
    QGroupBox* m_appearanceGroup;
    QLabel* m_languageLabel;
    QComboBox* m_language;
    QGroupBox* m_systemGroup;
    QCheckBox* m_launchAtLogin;
};

} // namespace vondrel
