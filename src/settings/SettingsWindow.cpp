#include "settings/SettingsWindow.h"

#include "core/L10n.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vondrel {

SettingsWindow::SettingsWindow(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent, Qt::Window), m_defaults(defaults), m_label(new QLabel(this))
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    resize(680, 480);
}

QString SettingsWindow::sectionFor(const QString& stored)
{
    static const QStringList tabs{QStringLiteral("general"),       QStringLiteral("profiles"),
                                  QStringLiteral("menuBar"),       QStringLiteral("claudeCLI"),
                                  QStringLiteral("claudeDesktop"), QStringLiteral("codex"),
                                  QStringLiteral("antigravity"),   QStringLiteral("about")};
    return tabs.contains(stored) ? stored : QStringLiteral("general");
}

void SettingsWindow::openOrRaise()
{
    m_section = sectionFor(m_defaults.string(QStringLiteral("settingsSection")));
    setWindowTitle(L10n::text("Settings"));
    m_label->setText(m_section);
    show();
    raise();
    activateWindow();
}

} // namespace vondrel
