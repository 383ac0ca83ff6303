#include "settings/SettingsForm.h"

#include "settings/ToolPageParts.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// Ignores the wheel over an unfocused picker; ignored, the wheel goes on to the scroll area.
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

QComboBox* SettingsForm::picker(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // The default keeps the width of the first showing, cutting entries after a change of language.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->installEventFilter(new FocusedWheel(combo));
    return combo;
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
