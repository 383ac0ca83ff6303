/*
 * Declares the menu bar settings page, whose controls mirror MenuBarConfig through sync() and
 * write back through the config's setters. The three static colour texts are what a well shows
 * when the stored text does not parse, and the accessors expose the controls as the user sees
 * them.
 */
#pragma once

#include "settings/SettingsContext.h"

#include <QColor>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;

namespace vondrel {

class Clock;
class ColorWell;
class ModuleEditor;
class SettingsForm;

// The Menu Bar section: the head icon, the limit-bar colours with the low-remaining
// threshold, and the strip's module editor. Everything reads and writes MenuBarConfig.
class MenuBarPage : public QWidget {
    Q_OBJECT
public:
    // Passed by sync to wellColor as the fallback for the session, weekly and low-remaining wells
    // in turn.
    static inline const QString sessionFallback = QStringLiteral("#34C759");
    static inline const QString weeklyFallback = QStringLiteral("#0A84FF");
    static inline const QString lowRemainingFallback = QStringLiteral("#FF3B30");

    MenuBarPage(SettingsContext context, const Clock& clock, QWidget* parent = nullptr);

    // The colour a well shows: the stored text's colour, else the fallback's.
    static QColor wellColor(const QString& stored, const QString& fallback);

    void retranslate();

    QCheckBox* headIconToggle() const { return m_headIcon; }
    QCheckBox* customizeToggle() const { return m_customize; }
    QWidget* customRows() const { return m_customRows; }
    ColorWell* sessionWell() const { return m_sessionWell; }
    ColorWell* weeklyWell() const { return m_weeklyWell; }
    ColorWell* lowRemainingWell() const { return m_lowWell; }
    QSlider* thresholdSlider() const { return m_threshold; }
    QLabel* thresholdText() const { return m_thresholdValue; }
    ModuleEditor* moduleEditor() const { return m_editor; }

private:
    void sync();
    // Appends a label and well row to m_customRows, hands the new label back through the
    // reference, and wires the well's picks to the given setter.
    ColorWell* addWell(QLabel*& label, void (MenuBarConfig::*setter)(const QString&));

    SettingsContext m_context;
    SettingsForm* m_form;
    QGroupBox* m_appearanceGroup;
    QCheckBox* m_headIcon;
    QGroupBox* m_barsGroup;
    QCheckBox* m_customize;
    QWidget* m_customRows;
    // Filled by addWell through its reference parameter during construction.
    QLabel* m_sessionLabel = nullptr;
    QLabel* m_weeklyLabel = nullptr;
    QLabel* m_lowLabel = nullptr;
    ColorWell* m_sessionWell;
    ColorWell* m_weeklyWell;
    ColorWell* m_lowWell;
    QLabel* m_thresholdLabel;
    QLabel* m_thresholdValue;
    QSlider* m_threshold;
    QLabel* m_thresholdFootnote;
    ModuleEditor* m_editor;
};

} // namespace vondrel
