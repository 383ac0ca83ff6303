#include "settings/SettingsForm.h"

#include "settings/ToolPageParts.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// Ignores the wheel over an unfocused control; ignored, the wheel goes on to the scroll area.
class FocusedWheel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(14);
    setWidget(m_content);
}

QGroupBox* SettingsForm::addGroup(const QString& title)
{
    auto* group = new QGroupBox(title, m_content);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(8);
    m_layout->addWidget(group);
    return group;
}

QVBoxLayout* SettingsForm::groupLayout(QGroupBox* group) const
{
    return static_cast<QVBoxLayout*>(group->layout());
}

void SettingsForm::finish()
{
    m_layout->addStretch(1);
}

QLabel* SettingsForm::footnote(QWidget* parent)
{
    return ToolPageParts::secondaryLabel(parent, true);
}

void SettingsForm::takeWheelOnlyWithFocus(QWidget* control)
{
    // Wheel focus would hand the focus to the control under the wheel before it sees the wheel.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new FocusedWheel(control));
}

QComboBox* SettingsForm::picker(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // The default keeps the width of the first showing, cutting entries after a change of language.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    takeWheelOnlyWithFocus(combo);
    return combo;
}

QSlider* SettingsForm::slider(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    takeWheelOnlyWithFocus(slider);
    return slider;
}

QHBoxLayout* SettingsForm::valueRow(QWidget* parent, QLabel*& label, QLabel*& value)
{
    auto* row = new QHBoxLayout;
    label = new QLabel(parent);
    value = new QLabel(parent);
    value->setFont(TextStyles::font(TextStyle::Body, std::nullopt, true));
    QPalette secondary = value->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondary().resolve(secondary));
    value->setPalette(secondary);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

} // namespace vondrel
