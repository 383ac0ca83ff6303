/*
 * Shows one section list on the left and a stack of pages on the right, both built from sections()
 * in the same order, so a list row, a stack index and a position in sectionIds() always name the
 * same section. Picking a row shows its page and stores its tag in pref::settingsSection.
 * selectStoredSection() reads that tag back with the list's signals blocked, so it never writes
 * it. The general, menuBar and about pages are built here; the other sections come from the given
 * factories or get an empty page. A change of pref::appLanguage re-runs retranslate().
 */
#include "settings/SettingsWindow.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/AboutPage.h"
#include "settings/ClaudeCliPage.h"
#include "settings/ClaudeDesktopPage.h"
#include "settings/GeneralPage.h"
#include "settings/MenuBarPage.h"
#include "settings/ProfilesPage.h"
#include "settings/ToolLoginPage.h"
#include "shared/Symbols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace vondrel {

namespace {

// `label` is untranslated source text passed to L10n::text at each retranslate(); `tag` is what
// pref::settingsSection stores and what each page gets as its object name.
struct Section {
    QString tag;
    const char* label;
    QString symbol;
};

// The order of this list fixes the list rows, the stack indices and sectionIds().
const QList<Section>& sections()
{
    static const QList<Section> list{
        {QStringLiteral("general"), "General", QStringLiteral("gear")},
        {QStringLiteral("profiles"), "Profiles", QStringLiteral("person.2.crop.square.stack")},
        {QStringLiteral("menuBar"), "System Tray", QStringLiteral("menubar.rectangle")},
        {QStringLiteral("claudeCLI"), "Claude CLI", QStringLiteral("terminal")},
        {QStringLiteral("claudeDesktop"), "Claude Desktop", QStringLiteral("macwindow")},
        {QStringLiteral("codex"), "Codex", QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("antigravity"), "Antigravity", QStringLiteral("sparkles")},
        {QStringLiteral("about"), "About", QStringLiteral("info.circle")},
    };
    return list;
}

} // namespace

const QStringList& SettingsWindow::sectionIds()
{
    // Built once from sections(), so index i here is list row i and stack index i.
    static const QStringList ids = [] {
        QStringList out;
        for (const Section& section : sections())
            out << section.tag;
        return out;
    }();
    return ids;
}

QString SettingsWindow::sectionFor(const QString& stored)
{
    // The match is exact: a stored "codex" comes back as is, while "Codex" or an empty text gives
    // "general".
    return sectionIds().contains(stored) ? stored : QStringLiteral("general");
}

// There are no entries for general, menuBar or about: the constructor tests those tags first, so a
// factory under them would never be called.
QHash<QString, SettingsWindow::PageFactory> SettingsWindow::appPages()
{
    return {
        {QStringLiteral("profiles"),
         [](SettingsContext context, QWidget* parent) -> QWidget* {
             return new ProfilesPage(context, parent);
         }},
        {QStringLiteral("claudeCLI"),
         [](SettingsContext context, QWidget* parent) -> QWidget* {
             return new ClaudeCliPage(context, parent);
         }},
        {QStringLiteral("claudeDesktop"),
         [](SettingsContext context, QWidget* parent) -> QWidget* {
             return new ClaudeDesktopPage(context, parent);
         }},
        {QStringLiteral("codex"),
         [](SettingsContext context, QWidget* parent) -> QWidget* {
             return new ToolLoginPage(context, AIProviderType::codex, parent);
         }},
        {QStringLiteral("antigravity"),
         [](SettingsContext context, QWidget* parent) -> QWidget* {
             return new ToolLoginPage(context, AIProviderType::antigravity, parent);
         }},
    };
}

SettingsWindow::SettingsWindow(SettingsContext context, const Clock& clock, LoginItem& loginItem,
                               QHash<QString, PageFactory> pageFactories, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_list(new QListWidget(this)),
      m_stack(new QStackedWidget(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list->setFixedWidth(190);
    m_list->setIconSize(QSize(18, 18));
    m_list->setSpacing(2);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The stack's fixed size, together with the list's fixed width, is what sizeHint() reports
    // when the constructor fixes the window size at its end.
    m_stack->setFixedSize(pageWidth, pageHeight);
    layout->addWidget(m_list);
    layout->addWidget(m_stack);

    // Adds one item and one page per section, in sections() order, which keeps row i and stack
    // index i on the same section.
    for (const Section& section : sections()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, section.tag);
        QWidget* page = nullptr;
        // m_general is kept because showEvent() refreshes the general page.
        if (section.tag == QLatin1String("general"))
            page = m_general =
                new GeneralPage(m_context, loginItem, QCoreApplication::applicationFilePath(), m_stack);
        else if (section.tag == QLatin1String("menuBar"))
            page = new MenuBarPage(m_context, clock, m_stack);
        else if (section.tag == QLatin1String("about"))
            page = new AboutPage(m_context, m_stack);
        else if (const auto factory = pageFactories.value(section.tag))
            page = factory(m_context, m_stack);
        // Reached when no factory exists for the tag or the factory returns null; the empty widget
        // keeps the stack indices in step with the rows.
        if (!page)
            page = new QWidget(m_stack); // a section whose page is not built yet
        page->setObjectName(section.tag);
        m_stack->addWidget(page);
    }

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means no selection; it has no section to show or store.
        if (row < 0)
            return;
        m_stack->setCurrentIndex(row);
        // This write happens only when the signal is not blocked, which rules out
        // selectStoredSection().
        pref::set(m_context.defaults, pref::settingsSection, sectionIds().at(row));
    });
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
    });

    // Gives the items their text and icon before a row is selected.
    retranslate();
    selectStoredSection();
    setFixedSize(sizeHint());
}

QString SettingsWindow::currentSection() const
{
    // value() gives an empty string when the stack has no current page (index -1).
    return sectionIds().value(m_stack->currentIndex());
}

QWidget* SettingsWindow::page(const QString& section) const
{
    const int index = sectionIds().indexOf(section);
    // Unknown tags give null rather than a page.
    return index < 0 ? nullptr : m_stack->widget(index);
}

void SettingsWindow::selectStoredSection()
{
    // The stored text is followed, never corrected: only a pick by the user writes it.
    const QString section = sectionFor(pref::get(m_context.defaults, pref::settingsSection));
    const int row = sectionIds().indexOf(section);
    // The blocker stops currentRowChanged, so the lambda neither runs nor rewrites the preference;
    // the stack is therefore switched here by hand.
    const QSignalBlocker blocker(m_list);
    m_list->setCurrentRow(row);
    m_stack->setCurrentIndex(row);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(L10n::text("Vondrel Settings"));
    // Icons are tinted with the current text colour each time, so they follow a palette that has
    // changed since the last call.
    const QColor iconColor = palette().color(QPalette::WindowText);
    for (int i = 0; i < sections().size(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setText(L10n::text(sections()[i].label));
        item->setIcon(Symbols::icon(sections()[i].symbol, iconColor, 18));
    }
}

void SettingsWindow::openOrRaise()
{
    // Re-reading the stored section on every open follows a preference changed elsewhere while the
    // window was closed.
    selectStoredSection();
    show();
    raise();
    activateWindow();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (such as restoring a minimized window);
    // only a show() from the application refreshes the login-item state.
    if (!event->spontaneous())
        m_general->refreshLaunchAtLogin();
}

} // namespace vondrel
