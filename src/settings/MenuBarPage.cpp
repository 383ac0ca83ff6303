/*
 * Builds the menu bar settings form and binds it both ways to MenuBarConfig: each control writes
 * through a config setter, and each MenuBarConfig::changed refills the controls in sync() under
 * signal blockers so a refill writes nothing back. The three colour wells are built by addWell,
 * each tied to the setter for its colour; the threshold slider works in 5-percent positions; the
 * module editor receives the same context and clock and handles its own part. Language changes in
 * the preferences retranslate the labels, which ends in a sync.
 */
#include "settings/MenuBarPage.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/ColorWell.h"
#include "settings/GeneralPage.h"
#include "settings/ModuleEditor.h"
#include "settings/SettingsForm.h"
#include "ui/MenuBarConfig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace vondrel {

namespace {
// Slider position times this is the stored percentage: position 6 writes 30, position 20 writes
// 100.
constexpr int thresholdStep = 5;
}

QColor MenuBarPage::wellColor(const QString& stored, const QString& fallback)
{
    // Stored text that is not a valid colour falls back to the fallback text; if that fails too
    // the well shows black.
    if (const auto color = colorFromHexRGB(stored))
        return *color;
    return colorFromHexRGB(fallback).value_or(QColor(Qt::black));
}

MenuBarPage::MenuBarPage(SettingsContext context, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_context(context), m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    m_appearanceGroup = m_form->addGroup();
    m_headIcon = new QCheckBox(m_appearanceGroup);
    m_form->groupLayout(m_appearanceGroup)->addWidget(m_headIcon);

    m_barsGroup = m_form->addGroup();
    auto* bars = m_form->groupLayout(m_barsGroup);
    m_customize = new QCheckBox(m_barsGroup);
    bars->addWidget(m_customize);
    m_customRows = new QWidget(m_barsGroup);
    auto* rows = new QVBoxLayout(m_customRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    bars->addWidget(m_customRows);
    // Must follow the creation of the m_customRows layout: addWell appends its row to that layout
    // and assigns each label through its reference parameter.
    m_sessionWell = addWell(m_sessionLabel, &MenuBarConfig::setSessionLimitBarColorHex);
    m_weeklyWell = addWell(m_weeklyLabel, &MenuBarConfig::setWeeklyLimitBarColorHex);
    m_lowWell = addWell(m_lowLabel, &MenuBarConfig::setLowRemainingLimitBarColorHex);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addLayout(SettingsForm::valueRow(m_customRows, m_thresholdLabel, m_thresholdValue));
    // Positions 0-20 are the thresholds 0-100 in steps of 5.
    m_threshold = SettingsForm::slider(m_customRows);
    // 100 / 5 gives positions 0 to 20; page step 1 makes a click on the groove move one position,
    // that is 5 percent.
    m_threshold->setRange(0, 100 / thresholdStep);
    m_threshold->setPageStep(1);
    column->addWidget(m_threshold);
    m_thresholdFootnote = SettingsForm::footnote(m_customRows);
    column->addWidget(m_thresholdFootnote);
    rows->addLayout(column);

    auto* editorGroup = m_form->addGroup();
    m_editor = new ModuleEditor(m_context, clock, editorGroup);
    m_form->groupLayout(editorGroup)->addWidget(m_editor);
    m_form->finish();

    MenuBarConfig& config = m_context.menuBar;
    // The lambdas hold a reference to the config and use this page as context, so each connection
    // ends with the page.
    connect(m_headIcon, &QCheckBox::toggled, this, [&config](bool on) { config.setShowsHeadIcon(on); });
    connect(m_customize, &QCheckBox::toggled, this,
            [&config](bool on) { config.setCustomizesLimitBarColors(on); });
    connect(m_threshold, &QSlider::valueChanged, this,
            [&config](int position) { config.setLowRemainingWarningThreshold(position * thresholdStep); });
    connect(&config, &MenuBarConfig::changed, this, &MenuBarPage::sync);
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
    });

    retranslate();
    sync();
}

ColorWell* MenuBarPage::addWell(QLabel*& label, void (MenuBarConfig::*setter)(const QString&))
{
    auto* row = new QHBoxLayout;
    label = new QLabel(m_customRows);
    auto* well = new ColorWell(m_customRows);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(well);
    // The cast relies on m_customRows already having been given a QVBoxLayout before any well is
    // added.
    static_cast<QVBoxLayout*>(m_customRows->layout())->addLayout(row);
    MenuBarConfig* config = &m_context.menuBar;
    // The setter is a member pointer bound when the well is built, so one handler shape serves all
    // three wells.
    connect(well, &ColorWell::colorPicked, this, [this, config, setter](const QColor& color) {
        if (const auto hex = hexRGB(color))
            std::invoke(setter, *config, *hex);
        else
            sync(); // not expressible: the well goes back to the stored colour
    });
    return well;
}

void MenuBarPage::retranslate()
{
    m_appearanceGroup->setTitle(L10n::text("Appearance"));
    m_headIcon->setText(L10n::text("Show the Vondrel logo in the tray icon"));
    m_barsGroup->setTitle(L10n::text("Limit bars"));
    m_customize->setText(L10n::text("Customize limit bar colors"));
    m_sessionLabel->setText(L10n::text("Session bar color"));
    m_weeklyLabel->setText(L10n::text("Weekly bar color"));
    m_lowLabel->setText(L10n::text("Low remaining color"));
    m_thresholdLabel->setText(L10n::text("Low remaining threshold"));
    m_thresholdFootnote->setText(
        L10n::text("Warns when this much quota or less is left. At 30%, bars turn at 70% used."));
    // sync refills values and also the threshold text, whose percent format goes through L10n.
    sync();
}

void MenuBarPage::sync()
{
    const MenuBarConfig& config = m_context.menuBar;
    {
        const QSignalBlocker blocker(m_headIcon);
        m_headIcon->setChecked(config.showsHeadIcon());
    }
    {
        const QSignalBlocker blocker(m_customize);
        m_customize->setChecked(config.customizesLimitBarColors());
    }
    // The wells and threshold stay hidden while customization is off, but they are still refilled
    // so they are current when shown.
    m_customRows->setVisible(config.customizesLimitBarColors());
    m_sessionWell->setColor(wellColor(config.sessionLimitBarColorHex(), sessionFallback));
    m_weeklyWell->setColor(wellColor(config.weeklyLimitBarColorHex(), weeklyFallback));
    m_lowWell->setColor(wellColor(config.lowRemainingLimitBarColorHex(), lowRemainingFallback));
    const double threshold = config.lowRemainingWarningThreshold();
    m_thresholdValue->setText(GeneralPage::percentText(threshold));
    {
        const QSignalBlocker blocker(m_threshold);
        // The stored percentage is rounded to the nearest position: 32 gives 6.4, so position 6,
        // which writes 30 if the handle is moved back there; 120 rounds to 24 and is clamped to
        // 20; a non-finite value shows position 6. The text above still shows the stored value
        // unchanged.
        const double position = std::isfinite(threshold) ? std::round(threshold / thresholdStep) : 6;
        m_threshold->setValue(int(std::clamp(position, 0.0, double(100 / thresholdStep))));
    }
}

} // namespace vondrel
