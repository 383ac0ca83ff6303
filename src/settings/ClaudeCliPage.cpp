/*
 * Builds a settings page for choosing which CLI binary the app runs and for showing its installed
 * and latest versions. A combo box offers auto-detect (empty data), each detected path (the path
 * as data) and a custom entry (customTag) that reveals a line edit. Picks and committed custom
 * paths are written to the claudeBinaryPath preference, then handed to ToolSetup, followed by a
 * version reload and an AppState refresh. Each non-spontaneous show runs refreshAll; the m_showing
 * and m_versionLoad counters drop results from outdated runs, and m_suppressNextSelection marks a
 * change the page made itself so it is not stored again.
 */
#include "settings/ClaudeCliPage.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/ExecutableFile.h"
#include "platform/UserDefaults.h"
#include "settings/CapsuleTag.h"
#include "settings/ElidedLabel.h"
#include "settings/SettingsForm.h"
#include "settings/ToolPageParts.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "state/AppState.h"
#include "ui/SymbolView.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// Builds a single-line secondary label for a version value.
QLabel* versionValueLabel(QWidget* parent)
{
    QLabel* label = ToolPageParts::secondaryLabel(parent, false);
    label->setWordWrap(false);
    label->setFont(TextStyles::font(TextStyle::Body, std::nullopt, true));
    return label;
}

} // namespace

// The checks run in order and the first failure is returned: empty, then not starting with a
// slash, then not an executable file. Example: "claude" fails the absolute check before any file
// lookup.
std::optional<QString> ClaudeCliPage::customPathError(const QString& trimmed)
{
    // Shown as they stand in every language.
    if (trimmed.isEmpty())
        return QStringLiteral("Path is empty.");
    if (!trimmed.startsWith(QLatin1Char('/')))
        return QStringLiteral("Path must be absolute (start with /).");
    if (!isExecutableFile(trimmed))
        return QStringLiteral("Not found or not executable.");
    return std::nullopt;
}

bool ClaudeCliPage::showsUpdateBadge(const std::optional<QString>& installed,
                                     const std::optional<QString>& latest)
{
    // Any difference counts, not only a lower installed version: installed "2.0" with latest "1.9"
    // still shows the badge. A missing value on either side hides it.
    return installed && latest && *installed != *latest;
}

QString ClaudeCliPage::versionText(const std::optional<QString>& version, bool loading)
{
    if (version)
        return *version;
    // Without a version, the loading flag chooses between a checking text and a dash.
    return loading ? QStringLiteral("Checking…") : QStringLiteral("—");
}

ClaudeCliPage::ClaudeCliPage(SettingsContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_tools(context.state.toolSetup()), m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    // Binary path.
    m_pathGroup = m_form->addGroup();
    QVBoxLayout* path = m_form->groupLayout(m_pathGroup);
    auto* pickerRow = new QHBoxLayout;
    m_pickerLabel = new QLabel(m_pathGroup);
    m_picker = SettingsForm::picker(m_pathGroup);
    m_picker->setMaximumWidth(440);
    pickerRow->addWidget(m_pickerLabel);
    pickerRow->addStretch(1);
    pickerRow->addWidget(m_picker);
    path->addLayout(pickerRow);

    m_customRows = new QWidget(m_pathGroup);
    auto* custom = new QVBoxLayout(m_customRows);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(4);
    m_customField = new QLineEdit(m_customRows);
    custom->addWidget(m_customField);
    m_customErrorRow = new QWidget(m_customRows);
    auto* errorLine = new QHBoxLayout(m_customErrorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(4);
    const QFont caption = TextStyles::font(TextStyle::Caption);
    errorLine->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), SystemColors::red(),
                                        Symbols::sideFor(caption), m_customErrorRow));
    m_customError = new QLabel(m_customErrorRow);
    m_customError->setTextFormat(Qt::PlainText);
    m_customError->setFont(caption);
    QPalette red = m_customError->palette();
    red.setColor(QPalette::WindowText, SystemColors::red().resolve(red));
    m_customError->setPalette(red);
    errorLine->addWidget(m_customError, 1);
    custom->addWidget(m_customErrorRow);
    m_customHint = ToolPageParts::secondaryLabel(m_customRows, true);
    custom->addWidget(m_customHint);
    path->addWidget(m_customRows);

    auto* currentRow = new QHBoxLayout;
    currentRow->setSpacing(6);
    m_currentSymbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), SystemColors::green(),
                                     Symbols::sideFor(caption), m_pathGroup);
    m_currentPath = new ElidedLabel(m_pathGroup);
    m_currentPath->setFont(caption);
    QPalette secondary = m_currentPath->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondary().resolve(secondary));
    m_currentPath->setPalette(secondary);
    currentRow->addWidget(m_currentSymbol, 0, Qt::AlignVCenter);
    currentRow->addWidget(m_currentPath, 1, Qt::AlignVCenter);
    path->addLayout(currentRow);

    // Versions.
    m_versionGroup = m_form->addGroup();
    QVBoxLayout* versions = m_form->groupLayout(m_versionGroup);
    auto* installedRow = new QHBoxLayout;
    m_installedTitle = new QLabel(m_versionGroup);
    m_installedValue = versionValueLabel(m_versionGroup);
    installedRow->addWidget(m_installedTitle);
    installedRow->addStretch(1);
    installedRow->addWidget(m_installedValue);
    versions->addLayout(installedRow);
    auto* latestRow = new QHBoxLayout;
    latestRow->setSpacing(8);
    m_latestTitle = new QLabel(m_versionGroup);
    m_latestValue = versionValueLabel(m_versionGroup);
    m_badge = new CapsuleTag(SystemColors::orange(), 6, 2, m_versionGroup);
    latestRow->addWidget(m_latestTitle);
    latestRow->addStretch(1);
    latestRow->addWidget(m_latestValue);
    latestRow->addWidget(m_badge);
    versions->addLayout(latestRow);

    // Refresh.
    QGroupBox* refreshGroup = m_form->addGroup();
    m_refreshButton = new QPushButton(refreshGroup);
    m_refreshButton->setIcon(
        Symbols::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText), 14));
    auto* refreshRow = new QHBoxLayout;
    refreshRow->addWidget(m_refreshButton);
    refreshRow->addStretch(1);
    m_form->groupLayout(refreshGroup)->addLayout(refreshRow);
    m_form->finish();

    // Index -1 is ignored. Otherwise m_selection takes the item's data: empty for auto-detect, a
    // detected path, or customTag.
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_selection = m_picker->itemData(index).toString();
        handleSelectionChange(m_selection);
    });
    // Only Return commits a custom path; typing just updates the hint and error visibility.
    connect(m_customField, &QLineEdit::returnPressed, this, [this] { commitCustomPath(); });
    connect(m_customField, &QLineEdit::textChanged, this, [this] { updateCustomRows(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { ToolPageParts::detach(refreshAll()); });
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
    });

    // Until the first refreshAll nothing is detected, so the picker holds only the fixed entries.
    rebuildPicker();
    retranslate();
    updateCurrentPath();
}

ClaudeCliPage::~ClaudeCliPage() = default;

QString ClaudeCliPage::preference() const
{
    return pref::get(m_context.defaults, pref::claudeBinaryPath);
}

bool ClaudeCliPage::isDetected(const QString& path) const
{
    for (const DetectedClaudePath& entry : m_detected)
        if (entry.path == path)
            return true;
    return false;
}

void ClaudeCliPage::rebuildPicker()
{
    // Signals are blocked so clearing and refilling the picker does not reach
    // handleSelectionChange and write the preference.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(L10n::text("Auto-detect"), QString());
    m_picker->insertSeparator(m_picker->count());
    for (const DetectedClaudePath& entry : m_detected)
        m_picker->addItem(L10n::text("%1 — %2").arg(entry.label, entry.path), entry.path);
    m_picker->insertSeparator(m_picker->count());
    m_picker->addItem(L10n::text("Custom path…"), customTag);
    // Picks the last item whose data equals m_selection. The isValid check keeps separators, which
    // carry no data, from being taken for the auto-detect entry. If nothing matches, index -1
    // leaves the combo box showing nothing, while m_selection keeps its value.
    int index = -1;
    for (int i = 0; i < m_picker->count(); ++i)
        if (m_picker->itemData(i).isValid() && m_picker->itemData(i).toString() == m_selection)
            index = i;
    m_picker->setCurrentIndex(index);
    // The blocked setCurrentIndex sent no signal, so the custom rows are updated here by hand.
    updateCustomRows();
}

void ClaudeCliPage::selectTag(const QString& tag)
{
    // Does nothing if no item has the tag; the picker and m_selection then keep their current
    // state.
    for (int i = 0; i < m_picker->count(); ++i) {
        if (m_picker->itemData(i).isValid() && m_picker->itemData(i).toString() == tag) {
            m_picker->setCurrentIndex(i); // reaches handleSelectionChange like a pick
            return;
        }
    }
}

void ClaudeCliPage::syncSelectionToPreference()
{
    // Maps the stored preference to a picker tag. Empty means auto-detect; a detected path selects
    // its own entry; anything else selects the custom entry and shows the path in the field.
    const QString stored = preference();
    QString target;
    if (stored.isEmpty()) {
        m_customField->clear();
    } else if (isDetected(stored)) {
        m_customField->clear();
        target = stored;
    } else {
        m_customField->setText(stored);
        target = customTag;
    }
    // The suppression is set before selectTag, so the resulting change updates m_selection without
    // writing back the preference that was just read.
    if (m_selection != target) {
        m_suppressNextSelection = target;
        selectTag(target);
    }
    updateCustomRows();
}

void ClaudeCliPage::handleSelectionChange(const QString& tag)
{
    // A change matching the suppressed tag was made by this page; it is consumed without storing
    // anything.
    if (m_suppressNextSelection == tag) {
        m_suppressNextSelection.reset();
        updateCustomRows();
        return;
    }
    // Any other change clears a leftover suppression, for example one left when selectTag found no
    // matching item and no signal came.
    m_suppressNextSelection.reset();
    // Switching to any entry drops the previous custom-path error.
    m_customMessage.reset();
    if (tag.isEmpty()) {
        applyPreference(QString());
    } else if (tag == customTag) {
        const QString stored = preference();
        if (m_customField->text().isEmpty() && !stored.isEmpty() && !isDetected(stored))
            m_customField->setText(stored);
    } else {
        applyPreference(tag);
    }
    updateCustomRows();
}

void ClaudeCliPage::commitCustomPath()
{
    // The text is trimmed before checking, and on success the field is set to the trimmed text.
    const QString candidate = m_customField->text().trimmed();
    if (const auto error = customPathError(candidate)) {
        m_customMessage = error;
        updateCustomRows();
        return;
    }
    m_customMessage.reset();
    m_customField->setText(candidate);
    applyPreference(candidate);
    // A custom path that matches a detected one moves the picker to that entry. The move is
    // suppressed so the preference is not written twice.
    if (isDetected(candidate) && m_selection != candidate) {
        m_suppressNextSelection = candidate;
        selectTag(candidate);
    }
    updateCustomRows();
}

void ClaudeCliPage::applyPreference(const QString& value)
{
    // The preference is written synchronously first; applyAfterStore then runs detached.
    pref::set(m_context.defaults, pref::claudeBinaryPath, value);
    ToolPageParts::detach(applyAfterStore(value));
}

// value is taken by copy so the coroutine frame owns it after the caller returns.
QCoro::Task<void> ClaudeCliPage::applyAfterStore(QString value)
{
    QPointer<ClaudeCliPage> self(this);
    // Locals hold the ToolSetup and AppState references, so code after the awaits never reaches
    // through a page that may be gone.
    ToolSetup& tools = m_tools;
    AppState& state = m_context.state;
    std::optional<QString> path;
    if (!value.isEmpty())
        path = value;
    co_await tools.setClaudePath(path);
    // Page updates, pathApplied and the version reload happen only while the page still exists.
    if (self) {
        self->updateCurrentPath();
        Q_EMIT self->pathApplied(value);
        co_await self->reloadVersions();
    }
    // The refresh is the state object's and goes on without the page.
    co_await state.refreshAndEvaluateAutoSwitch();
}

QCoro::Task<void> ClaudeCliPage::reloadVersions()
{
    QPointer<ClaudeCliPage> self(this);
    // Each reload takes a new number, and only the newest one writes its result; an older reload
    // that finishes late is dropped.
    const quint64 load = ++m_versionLoad;
    const QString path = m_tools.claudePath();
    // Both start here and run side by side.
    QCoro::Task<std::optional<QString>> installedTask = ToolSetup::claudeVersion(path);
    QCoro::Task<std::optional<QString>> latestTask = m_tools.latestClaudeVersion();
    const std::optional<QString> installed = co_await std::move(installedTask);
    const std::optional<QString> latest = co_await std::move(latestTask);
    if (!self || load != self->m_versionLoad)
        co_return;
    m_installed = installed;
    m_latest = latest;
    updateVersions();
    Q_EMIT versionsShown();
}

QCoro::Task<void> ClaudeCliPage::refreshAll()
{
    QPointer<ClaudeCliPage> self(this);
    const quint64 showing = m_showing;
    // While loading, the refresh button is disabled and unknown versions show the checking text.
    setLoading(true);
    const QList<DetectedClaudePath> detected = co_await m_tools.detectedClaudePaths();
    // Dropped if the page was destroyed or hidden during detection; in the hidden case, hideEvent
    // has already cleared the loading state.
    if (!self || showing != self->m_showing)
        co_return;
    m_detected = detected;
    rebuildPicker();
    // The picker must hold the detected entries before the stored preference can be matched to one
    // of them.
    syncSelectionToPreference();
    updateCurrentPath();
    co_await reloadVersions();
    // A hide during the version reload also ends the run here without clearing loading, since
    // hideEvent already did.
    if (!self || showing != self->m_showing)
        co_return;
    setLoading(false);
    Q_EMIT refreshed();
}

void ClaudeCliPage::setLoading(bool loading)
{
    m_isLoading = loading;
    m_refreshButton->setEnabled(!loading);
    // Doubles each ampersand so the button shows it literally instead of treating it as a mnemonic
    // marker.
    m_refreshButton->setText(loading ? L10n::text("Refreshing…")
                                     : L10n::text("Refresh detected paths & versions")
                                           .replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Re-renders the version texts because their placeholder depends on the loading flag.
    updateVersions();
}

void ClaudeCliPage::updateCustomRows()
{
    // The custom rows show only while the custom entry is selected. The error row shows while a
    // message exists, and the Return hint while there is typed text and no error.
    m_customRows->setVisible(m_selection == customTag);
    m_customErrorRow->setVisible(m_customMessage.has_value());
    if (m_customMessage)
        m_customError->setText(*m_customMessage);
    m_customHint->setVisible(!m_customMessage && !m_customField->text().isEmpty());
}

void ClaudeCliPage::updateVersions()
{
    m_installedValue->setText(versionText(m_installed, m_isLoading));
    m_latestValue->setText(versionText(m_latest, m_isLoading));
    m_badge->setVisible(showsUpdateBadge(m_installed, m_latest));
}

void ClaudeCliPage::updateCurrentPath()
{
    m_currentPath->setFullText(L10n::text("Currently using: %1").arg(m_tools.claudePath()));
}

void ClaudeCliPage::retranslate()
{
    m_pathGroup->setTitle(L10n::text("Binary path"));
    m_pickerLabel->setText(L10n::text("Binary"));
    // Item 0 is the auto-detect entry, since rebuildPicker always adds it first.
    m_picker->setItemText(0, L10n::text("Auto-detect"));
    for (int i = 0; i < m_picker->count(); ++i)
        if (m_picker->itemData(i).toString() == customTag)
            m_picker->setItemText(i, L10n::text("Custom path…"));
    // The detected entries' "%1 — %2" is rebuilt at the next detection.
    m_customField->setPlaceholderText(L10n::text("/absolute/path/to/claude"));
    m_customHint->setText(L10n::text("Press Return to apply."));
    m_versionGroup->setTitle(L10n::text("Version"));
    m_installedTitle->setText(L10n::text("Installed"));
    m_latestTitle->setText(L10n::text("Latest"));
    m_badge->setText(L10n::text("Update available"));
    // Reapplies the current loading state so the button text and the version placeholders are
    // translated too.
    setLoading(m_isLoading);
    updateCurrentPath();
}

void ClaudeCliPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) // a window coming back from the taskbar is no new showing
        ToolPageParts::detach(refreshAll());
}

void ClaudeCliPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Invalidates a running refreshAll and makes sure the button is not left disabled when a
    // refresh is cut short.
    ++m_showing;
    if (m_isLoading)
        setLoading(false);
}

} // namespace vondrel
