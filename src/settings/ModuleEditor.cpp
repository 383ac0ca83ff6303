/*
 * Edits which menu-bar modules are shown and in what order, and shows a preview of the strip that
 * updates as the rows change. The rows are built from the stored module list by rowsFor() in
 * load(). Each check or move reaches persistIfChanged(), which stores the enabled modules in row
 * order through MenuBarConfig::set(). The row delegate and ModulePreview call back into
 * moduleView(), which builds each module's drawing from m_state, the config values and m_tick.
 * showEvent reloads the rows and starts a one-minute tick that advances m_tick, and hideEvent
 * stops it.
 */
#include "settings/ModuleEditor.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "settings/ModulePreview.h"
#include "settings/ModuleRowDelegate.h"
#include "settings/SettingsForm.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "state/AppState.h"
#include "ui/MenuBarConfig.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vondrel {

namespace {

} // namespace

// Example: if configured is [C, A] and the declared modules are A, B, C, the rows are (C, on), (A,
// on), (B, off). A configured module appears as many times as it is listed.
QList<std::pair<MenuBarModule, bool>> ModuleEditor::rowsFor(const QList<MenuBarModule>& configured)
{
    QList<std::pair<MenuBarModule, bool>> rows;
    for (MenuBarModule module : configured)
        rows.append({module, true});
    for (MenuBarModule module : allMenuBarModules)
        if (!configured.contains(module))
            rows.append({module, false});
    return rows;
}

// m_tick starts at the clock's current time so that the first drawing has a time to use. The timer
// is set up here but only starts in showEvent.
ModuleEditor::ModuleEditor(SettingsContext context, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_context(context), m_clock(clock), m_tick(clock.now())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_title = new QLabel(this);
    m_title->setFont(TextStyles::font(TextStyle::Subheadline, QFont::DemiBold));
    layout->addWidget(m_title);
    m_hint = SettingsForm::footnote(this);
    layout->addWidget(m_hint);

    m_list = new QListWidget(this);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumHeight(220);
    m_list->setIconSize(QSize(14, 14));
    // The delegate keeps a reference to this editor and calls moduleView() for every row it paints
    // or measures.
    m_list->setItemDelegate(new ModuleRowDelegate(*this, m_list));
    layout->addWidget(m_list);

    auto* infoRow = new QHBoxLayout;
    infoRow->setContentsMargins(0, 2, 0, 0);
    m_infoIcon = new QLabel(this);
    m_info = SettingsForm::footnote(this);
    infoRow->addWidget(m_infoIcon, 0, Qt::AlignTop);
    infoRow->addWidget(m_info, 1);
    layout->addLayout(infoRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(0, 2, 0, 0);
    previewRow->setSpacing(8);
    m_previewLabel = SettingsForm::footnote(this);
    m_previewLabel->setFont(TextStyles::font(TextStyle::Caption, QFont::DemiBold));
    m_previewLabel->setWordWrap(false);
    m_preview = new ModulePreview(*this, this);
    previewRow->addWidget(m_previewLabel);
    previewRow->addWidget(m_preview);
    previewRow->addStretch(1);
    layout->addLayout(previewRow);

    // While the timer runs it fires once a minute, and each timeout moves m_tick forward so that
    // time-based drawings stay current.
    m_timer.setInterval(tickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &ModuleEditor::onTick);

    // A check or a completed move changes the sequence of rows; each change is stored at once.
    QAbstractItemModel* model = m_list->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &ModuleEditor::persistIfChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ModuleEditor::persistIfChanged);
    // A drop made as removal plus insertion is only complete after both: look once it settled.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        // Because the call is queued, persistIfChanged runs only after the code that emitted
        // rowsInserted has finished its remaining steps.
        QMetaObject::invokeMethod(this, &ModuleEditor::persistIfChanged, Qt::QueuedConnection);
    });

    connect(&m_context.menuBar, &MenuBarConfig::changed, this, &ModuleEditor::redraw);
    // Any change to the app state rebuilds m_state before the rows and the preview are repainted.
    connect(&m_context.state, &AppState::changed, this, [this] {
        readState();
        redraw();
    });
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
        // MenuBarState::from reads the defaults, so the full-email setting needs a new state
        // before the repaint.
        if (key == pref::showFullEmail.key) {
            readState();
            redraw();
        }
    });

    // readState runs before load(), so the first size hints and paints use a real state rather
    // than a default-constructed one.
    readState();
    retranslate();
    // Filled once here too, so the list has its full height before the first layout.
    load();
}

// An item whose stored raw value maps to no module is skipped, so the result can be shorter than
// the list.
QList<std::pair<MenuBarModule, bool>> ModuleEditor::rows() const
{
    QList<std::pair<MenuBarModule, bool>> out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        const auto module = menuBarModuleFromRawValue(item->data(Qt::UserRole).toString());
        if (module)
            out.append({*module, item->checkState() == Qt::Checked});
    }
    return out;
}

QList<MenuBarModule> ModuleEditor::enabledModules() const
{
    QList<MenuBarModule> out;
    for (const auto& [module, enabled] : rows())
        if (enabled)
            out.append(module);
    return out;
}

// A new view is built on every call, so painting always uses the latest state, config values and
// tick.
MenuBarModuleView ModuleEditor::moduleView(MenuBarModule module) const
{
    return MenuBarModuleView(module, m_state, configValues(), m_tick, labelRowHeight, valueRowHeight);
}

const MenuBarConfigValues& ModuleEditor::configValues() const
{
    return m_context.menuBar.values();
}

void ModuleEditor::load()
{
    // While this flag is set, persistIfChanged ignores the model signals that clear() and
    // addItem() emit. Without it, a half-filled list could be stored.
    m_loading = true;
    m_list->clear();
    const QIcon handle =
        Symbols::icon(QStringLiteral("line.3.horizontal"), SystemColors::tertiary().resolve(palette()), 14);
    for (const auto& [module, enabled] : rowsFor(m_context.menuBar.modules())) {
        auto* item = new QListWidgetItem(handle, localizedDisplayName(module));
        item->setData(Qt::UserRole, rawValue(module));
        item->setFont(TextStyles::font(TextStyle::Callout));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
        m_list->addItem(item);
    }
    m_loading = false;
    // Tall enough for every row, so the list does not scroll inside the scrolling page.
    int rowsHeight = 2 * m_list->frameWidth() + 2 * m_list->spacing();
    for (int i = 0; i < m_list->count(); ++i)
        rowsHeight += m_list->sizeHintForRow(i) + 2 * m_list->spacing();
    m_list->setMinimumHeight(std::max(220, rowsHeight));
    // The fill is a change of the sequence too; set() stores nothing when the list is the same.
    m_lastRows.clear();
    persistIfChanged();
}

// Every path repaints. Storing happens only when a complete set of rows differs from the last one
// stored.
void ModuleEditor::persistIfChanged()
{
    if (m_loading)
        return;
    const auto current = rows();
    // The row count is below the number of known modules while a drop is half done, for example
    // after the removal but before the insertion. That state is repainted but not stored.
    if (current.size() != int(allMenuBarModules.size()) || current == m_lastRows) {
        redraw();
        return;
    }
    // Only the enabled modules go to the config. The order of the disabled rows is not kept; the
    // next load() rebuilds it from declaration order.
    m_lastRows = current;
    m_context.menuBar.set(enabledModules());
    redraw();
}

void ModuleEditor::retranslate()
{
    m_title->setText(L10n::text("Tray modules"));
    m_hint->setText(L10n::text("Drag to reorder, toggle to enable. Disabled modules sit at the bottom."));
    m_info->setText(L10n::text("The vertical line marks time elapsed in the window; fill past it means "
                               "you're using faster than the clock."));
    const int side = Symbols::sideFor(m_info->font());
    m_infoIcon->setPixmap(Symbols::pixmap(QStringLiteral("info.circle"),
                                          SystemColors::secondary().resolve(palette()), QSize(side, side),
                                          devicePixelRatioF()));
    m_previewLabel->setText(L10n::text("Preview"));
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (const auto module = menuBarModuleFromRawValue(item->data(Qt::UserRole).toString())) {
            // The blocker keeps setText's dataChanged signal from reaching persistIfChanged, so a
            // language change never stores anything.
            const QSignalBlocker blocker(m_list->model());
            item->setText(localizedDisplayName(*module));
        }
    }
    m_list->viewport()->update();
}

void ModuleEditor::readState()
{
    m_state = MenuBarState::from(m_context.state, m_context.defaults);
}

void ModuleEditor::redraw()
{
    m_list->viewport()->update();
    // The preview has a fixed size policy, so it is resized to its new sizeHint whenever the
    // enabled modules change its width.
    m_preview->updateGeometry();
    m_preview->adjustSize();
    m_preview->update();
}

void ModuleEditor::onTick()
{
    m_tick = m_clock.now();
    redraw();
}

// Each time the editor is shown, the rows are rebuilt from the stored config and the state is read
// again. Any unsaved row arrangement is dropped, and the minute tick starts.
void ModuleEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_tick = m_clock.now();
    readState();
    load();
    m_timer.start();
}

void ModuleEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No ticks run while the editor is hidden. The next show reads the clock again.
    m_timer.stop();
}

} // namespace vondrel
