/*
 * Builds the general settings form from SettingsForm groups and keeps it bound both ways to the
 * preferences store. User edits reach the store through signal handlers, and the refresh interval
 * is also handed to the state object; store changes come back through UserDefaults::changed and
 * refill the controls in sync() under signal blockers, so a refill never writes back.
 * retranslate() relabels everything and ends in sync(); rebuildAccounts() recreates one inclusion
 * checkbox per claudeCode account whenever the accounts or the e-mail display preference change.
 * The launch-at-login preferences are written only after the login item accepts the change.
 */
#include "settings/GeneralPage.h"

#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsForm.h"
#include "settings/ToolAccountList.h"
#include "state/AppState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vondrel {

namespace {

// A picker row "Label ........ [picker]".
QWidget* pickerRow(QLabel* label, QComboBox* picker, QWidget* parent)
{
    // Zero margins leave spacing to the group layout; the stretch pushes the picker to the right
    // edge.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(picker);
    return row;
}

} // namespace

QList<std::pair<QString, int>> GeneralPage::refreshEntries()
{
    // The keys are English and double as the lookup texts retranslate passes to L10n; the number
    // is the interval in seconds kept as item data.
    return {{QStringLiteral("15 seconds"), 15},
            {QStringLiteral("30 seconds"), 30},
            {QStringLiteral("1 minute"), 60},
            {QStringLiteral("5 minutes"), 300},
            {QStringLiteral("10 minutes"), 600}};
}

// "auto" is the value applyLanguage treats as removing the platform language list; every other
// value is passed on as given.
QList<std::pair<QString, QString>> GeneralPage::languageEntries()
{
    // Each language by its own name.
    return {{QStringLiteral("Automatic"), QStringLiteral("auto")},
            {QStringLiteral("English"), QStringLiteral("en")},
            {QStringLiteral("中文（简体）"), QStringLiteral("zh-Hans")},
            {QStringLiteral("日本語"), QStringLiteral("ja")},
            {QStringLiteral("Deutsch"), QStringLiteral("de")},
            {QStringLiteral("Français"), QStringLiteral("fr")}};
}

QString GeneralPage::percentText(double value)
{
    // Infinities, NaN and magnitudes beyond 1e15 all read as a dash, which keeps the qint64
    // conversion in range; 89.7 gives "89%" and -3.2 gives "-3%".
    if (!std::isfinite(value) || std::abs(value) > 1e15)
        return QStringLiteral("—");
    return L10n::text("%1%").arg(qint64(std::trunc(value)));
}

QString GeneralPage::inclusionLabel(const Account& account, bool showFullEmail)
{
    // When the detail text comes back empty the label is the name alone, otherwise name and detail
    // on two lines.
    const QString name = ToolAccountList::nameText(account, showFullEmail);
    const QString email = ToolAccountList::detailText(account, showFullEmail, false);
    return email.isEmpty() ? name : name + QLatin1Char('\n') + email;
}

void GeneralPage::applyLanguage(UserDefaults& defaults, const QString& language)
{
    // "auto" removes the platform language list; any other code replaces it with a one-element
    // list holding that code.
    if (language == QLatin1String("auto"))
        pref::remove(defaults, pref::appleLanguages);
    else
        pref::set(defaults, pref::appleLanguages, QJsonArray{language});
}

GeneralPage::GeneralPage(SettingsContext context, LoginItem& loginItem, QString applicationPath,
                         QWidget* parent)
    : QWidget(parent), m_context(context), m_loginItem(loginItem),
      m_applicationPath(std::move(applicationPath)), m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    // Refresh
    m_refreshGroup = m_form->addGroup();
    m_refreshLabel = new QLabel(m_refreshGroup);
    m_refresh = SettingsForm::picker(m_refreshGroup);
    // Each item carries its seconds as data; sync matches the stored preference against that data,
    // not against the item's position.
    for (const auto& [key, seconds] : refreshEntries())
        m_refresh->addItem(key, seconds);
    m_form->groupLayout(m_refreshGroup)->addWidget(pickerRow(m_refreshLabel, m_refresh, m_refreshGroup));

    // Auto-switch
    m_autoGroup = m_form->addGroup();
    auto* autoLayout = m_form->groupLayout(m_autoGroup);
    m_autoSwitch = new QCheckBox(m_autoGroup);
    autoLayout->addWidget(m_autoSwitch);
    m_thresholdRows = new QWidget(m_autoGroup);
    auto* rows = new QVBoxLayout(m_thresholdRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addLayout(SettingsForm::valueRow(m_thresholdRows, m_thresholdLabel, m_thresholdValue));
    m_threshold = SettingsForm::slider(m_thresholdRows);
    // Range 50 to 99 percent; the page step is 1 as well, so a click on the groove moves one
    // percent.
    m_threshold->setRange(50, 99);
    m_threshold->setSingleStep(1);
    m_threshold->setPageStep(1);
    rows->addWidget(m_threshold);
    m_autoFootnote = SettingsForm::footnote(m_thresholdRows);
    rows->addWidget(m_autoFootnote);
    autoLayout->addWidget(m_thresholdRows);

    // Accounts used by auto-switch
    m_accountsGroup = m_form->addGroup();
    auto* accountsOuter = m_form->groupLayout(m_accountsGroup);
    // A bare layout nested in the group's layout, so rebuildAccounts can swap the toggles while
    // the footnote stays below them.
    m_accountsLayout = new QVBoxLayout;
    m_accountsLayout->setSpacing(6);
    accountsOuter->addLayout(m_accountsLayout);
    m_accountsFooter = SettingsForm::footnote(m_accountsGroup);
    accountsOuter->addWidget(m_accountsFooter);

    // Account display
    m_displayGroup = m_form->addGroup();
    m_fullEmail = new QCheckBox(m_displayGroup);
    m_form->groupLayout(m_displayGroup)->addWidget(m_fullEmail);

    // Appearance
    m_appearanceGroup = m_form->addGroup();
    m_languageLabel = new QLabel(m_appearanceGroup);
    m_language = SettingsForm::picker(m_appearanceGroup);
    const auto languages = languageEntries();
    for (int i = 0; i < languages.size(); ++i) {
        m_language->addItem(languages[i].first, languages[i].second);
        // The separator goes in at index 1, right after "Automatic", so each later language sits
        // one index past its place in languageEntries; items are therefore found by their data,
        // never by position.
        if (i == 0)
            m_language->insertSeparator(1);
    }
    m_form->groupLayout(m_appearanceGroup)
        ->addWidget(pickerRow(m_languageLabel, m_language, m_appearanceGroup));

    // System
    m_systemGroup = m_form->addGroup();
    m_launchAtLogin = new QCheckBox(m_systemGroup);
    m_form->groupLayout(m_systemGroup)->addWidget(m_launchAtLogin);
    m_form->finish();

    // User picks only: every value from the preferences is set under a signal blocker.
    connect(m_refresh, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 carries no item data and writes nothing.
        if (index < 0)
            return;
        const int seconds = m_refresh->itemData(index).toInt();
        pref::set(m_context.defaults, pref::refreshInterval, seconds);
        // Besides being stored, the new interval goes to the state object's startAutoRefresh at
        // once.
        m_context.state.startAutoRefresh(seconds);
    });
    connect(m_autoSwitch, &QCheckBox::toggled, this,
            [this](bool on) { pref::set(m_context.defaults, pref::autoSwitchEnabled, on); });
    connect(m_threshold, &QSlider::valueChanged, this,
            [this](int value) { pref::set(m_context.defaults, pref::autoSwitchThreshold, value); });
    connect(m_fullEmail, &QCheckBox::toggled, this,
            [this](bool on) { pref::set(m_context.defaults, pref::showFullEmail, on); });
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString code = m_language->itemData(index).toString();
        // The separator has no data, so an index on it, or -1, gives an empty code and changes
        // nothing.
        if (index < 0 || code.isEmpty())
            return;
        pref::set(m_context.defaults, pref::appLanguage, code);
        // Two stores are written: the app's own language preference, which the changed handler
        // below answers with retranslate, and the platform language list through applyLanguage.
        applyLanguage(m_context.defaults, code);
    });
    connect(m_launchAtLogin, &QCheckBox::toggled, this, &GeneralPage::toggleLaunchAtLogin);

    // Only the keys this page shows refill it; an appLanguage change both retranslates, which
    // itself syncs, and syncs, and a showFullEmail change also rebuilds the toggles so their
    // labels switch between full and masked addresses.
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
        if (key == pref::refreshInterval.key || key == pref::autoSwitchEnabled.key ||
            key == pref::autoSwitchThreshold.key || key == pref::showFullEmail.key ||
            key == pref::appLanguage.key)
            sync();
        if (key == pref::showFullEmail.key)
            rebuildAccounts();
    });
    // An exclusion written by one of the toggles can land here, rebuilding the list from inside
    // that toggle's own handler.
    connect(&m_context.state, &AppState::accountsChanged, this, &GeneralPage::rebuildAccounts);

    retranslate();
    sync();
    rebuildAccounts();
}

void GeneralPage::retranslate()
{
    m_refreshGroup->setTitle(L10n::text("Refresh"));
    m_refreshLabel->setText(L10n::text("Auto-refresh interval"));
    const auto refresh = refreshEntries();
    // Relabelling by position holds because the refresh picker contains exactly refreshEntries in
    // that order.
    for (int i = 0; i < refresh.size(); ++i)
        m_refresh->setItemText(i, L10n::text(refresh[i].first));
    m_autoGroup->setTitle(L10n::text("Auto-switch"));
    m_autoSwitch->setText(L10n::text("Switch account before hitting the limit"));
    m_thresholdLabel->setText(L10n::text("Switch at"));
    m_autoFootnote->setText(
        L10n::text("When the active account's 5-hour or weekly usage reaches this level, Vondrel switches "
                   "to the account with the most quota left. Checked on every refresh; a 5-minute "
                   "cooldown prevents rapid flip-flopping."));
    m_accountsGroup->setTitle(L10n::text("Accounts used by auto-switch"));
    m_accountsFooter->setText(L10n::text("Excluded accounts are never switched to automatically, and "
                                         "auto-switch stays off while one of them is active."));
    m_displayGroup->setTitle(L10n::text("Account display"));
    m_fullEmail->setText(L10n::text("Show full email address"));
    m_appearanceGroup->setTitle(L10n::text("Appearance"));
    m_languageLabel->setText(L10n::text("Language"));
    // Matched by stored code because the separator shifts positions; the separator has no code and
    // keeps its text.
    for (int i = 0; i < m_language->count(); ++i) {
        const QString code = m_language->itemData(i).toString();
        for (const auto& [key, value] : languageEntries())
            if (value == code)
                m_language->setItemText(i, L10n::text(key));
    }
    m_systemGroup->setTitle(L10n::text("System"));
    m_launchAtLogin->setText(L10n::text("Launch at login"));
    // sync also rewrites the threshold text, whose "%1%" format is itself looked up through L10n.
    sync();
}

void GeneralPage::sync()
{
    const UserDefaults& defaults = m_context.defaults;
    {
        const QSignalBlocker blocker(m_refresh);
        const double stored = pref::get(defaults, pref::refreshInterval);
        // The last item whose seconds equal the stored value wins; an unlisted value such as 45
        // leaves -1 and a blank picker, and the blocker keeps that from writing anything back.
        int index = -1;
        for (int i = 0; i < m_refresh->count(); ++i)
            if (m_refresh->itemData(i).toDouble() == stored)
                index = i;
        m_refresh->setCurrentIndex(index);
    }
    const bool autoSwitch = pref::get(defaults, pref::autoSwitchEnabled);
    {
        const QSignalBlocker blocker(m_autoSwitch);
        m_autoSwitch->setChecked(autoSwitch);
    }
    // The threshold rows, and the accounts group below, show only while auto-switch is on.
    m_thresholdRows->setVisible(autoSwitch);
    // The stored value as the state reads a number; shown as stored, so 0 reads "0%".
    const double threshold = pref::get(defaults, pref::autoSwitchThreshold);
    m_thresholdValue->setText(percentText(threshold));
    {
        // The slider clamps an outside value; under the blocker that clamp writes nothing.
        const QSignalBlocker blocker(m_threshold);
        // 99.9 truncates to 99, a stored 30 puts the handle at 50, and NaN or infinity puts it at
        // 90.
        m_threshold->setValue(std::isfinite(threshold) ? int(std::clamp(threshold, 50.0, 99.0)) : 90);
    }
    // Also hidden with no account to list, since the group would hold only its footer.
    m_accountsGroup->setVisible(autoSwitch && !m_accountToggles.isEmpty());
    {
        const QSignalBlocker blocker(m_fullEmail);
        m_fullEmail->setChecked(pref::get(defaults, pref::showFullEmail));
    }
    {
        const QSignalBlocker blocker(m_language);
        const QString language = pref::get(defaults, pref::appLanguage);
        // findData gives -1 for a code missing from the list, which leaves the picker blank.
        m_language->setCurrentIndex(m_language->findData(language));
    }
}

void GeneralPage::rebuildAccounts()
{
    // Later deletion: the list may be rebuilt from inside one of its own toggles' signals.
    for (QCheckBox* toggle : std::as_const(m_accountToggles)) {
        // Taken out of the layout and hidden now, so the old boxes vanish at once even though they
        // are freed later.
        m_accountsLayout->removeWidget(toggle);
        toggle->hide();
        toggle->deleteLater();
    }
    m_accountToggles.clear();
    const bool full = pref::get(m_context.defaults, pref::showFullEmail);
    // Only accounts of provider type claudeCode get a toggle; a box is checked unless the account
    // is excluded, and a missing flag counts as included.
    for (const Account& account : m_context.state.accounts(AIProviderType::claudeCode)) {
        auto* toggle = new QCheckBox(inclusionLabel(account, full), m_accountsGroup);
        toggle->setChecked(!account.excludedFromAutoSwitch.value_or(false));
        // The id is captured rather than the account, and the handler looks the account up again
        // among all stored accounts when toggled, so it passes the current record; an id no longer
        // stored makes the toggle do nothing.
        const QUuid id = account.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool included) {
            for (const Account& stored : m_context.state.accounts())
                if (stored.id == id) {
                    m_context.state.setExcludedFromAutoSwitch(stored, !included);
                    return;
                }
        });
        m_accountsLayout->addWidget(toggle);
        m_accountToggles.append(toggle);
    }
    // Same visibility rule as in sync, checked again because the number of toggles just changed.
    m_accountsGroup->setVisible(pref::get(m_context.defaults, pref::autoSwitchEnabled) &&
                                !m_accountToggles.isEmpty());
}

void GeneralPage::refreshLaunchAtLogin()
{
    const QSignalBlocker blocker(m_launchAtLogin);
    // Checked only for the enabled status; every other status shows unchecked.
    m_launchAtLogin->setChecked(m_loginItem.status() == LoginItem::Status::enabled);
}

void GeneralPage::toggleLaunchAtLogin(bool on)
{
    QString error;
    const bool ok = on ? m_loginItem.registerItem(&error) : m_loginItem.unregisterItem(&error);
    if (!ok) {
        // Back to where it was, without a second call; the error is dropped.
        const QSignalBlocker blocker(m_launchAtLogin);
        m_launchAtLogin->setChecked(!on);
        return;
    }
    // Reached only after the login item succeeded: the intent records the choice either way, while
    // the application path is recorded only when registering, so turning off keeps the last
    // recorded path.
    pref::set(m_context.defaults, pref::launchAtLoginIntent, on);
    if (on)
        pref::set(m_context.defaults, pref::launchAtLoginRegisteredPath, m_applicationPath);
}

} // namespace vondrel
