#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QSlider;
class QVBoxLayout;

namespace vondrel {

// The grouped form the General and Menu Bar sections share: titled groups stacked in a
// scroll area that fills the page, and the caption-sized secondary footnotes under controls.
class SettingsForm : public QScrollArea {
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // A new titled group appended to the form; its layout is a QVBoxLayout.
    QGroupBox* addGroup(const QString& title = {});
    QVBoxLayout* groupLayout(QGroupBox* group) const;
    // Stretch after the last group.
    void finish();

    static QLabel* footnote(QWidget* parent);
    // Makes a control whose value the wheel changes (picker, slider, spin box) deaf to the
    // wheel until it has the focus: scrolling the form past it scrolls the form and changes
    // nothing. Every such control on a settings page goes through here.
    static void takeWheelOnlyWithFocus(QWidget* control);
    // A pop-up picker for a form, as wide as its longest entry in the language shown now.
    static QComboBox* picker(QWidget* parent);
    // A horizontal slider for a form.
    static QSlider* slider(QWidget* parent);
    // A slider's caption line: `label` at the left, the bold secondary `value` at the right.
    static QHBoxLayout* valueRow(QWidget* parent, QLabel*& label, QLabel*& value);

private:
    QWidget* m_content;
    QVBoxLayout* m_layout;
};

} // namespace vondrel
