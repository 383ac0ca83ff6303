/*
 * Lays out the popover's content as a vertical stack: profile bar, a row of scroll areas holding
 * the accounts and statistics views, an optional error banner and quit notice, and the footer
 * buttons. The two column views are built once and moved between the single scroll area and the
 * left/right pair when resizeEvent crosses the breakpoint. Snapshots arrive through the actions
 * object's snapshotChanged signal. While hidden, only a pending flag is set, and showEvent applies
 * the latest snapshot. setSnapshot passes each snapshot to the child views and builds or removes
 * the banner and notice.
 */
#include "popover/MainMenuView.h"

#include "core/L10n.h"
#include "popover/AccountsColumnView.h"
#include "popover/PopoverActions.h"
#include "popover/ProfileBarView.h"
#include "popover/StatsColumnView.h"
#include "ui/PopoverButton.h"
#include "ui/PopoverErrorBanner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace vondrel {

// Takes off both paddings and one gap, then gives the left column 60% of the rest. At 800:
// available is 800 − 28 − 12 = 760, left is 456 and right is 304. At exactly 680 it is already two
// columns, 384 and 256. At 600 one column gets 572.
MainMenuView::Columns MainMenuView::columnWidths(double width)
{
    const double available = width - 2 * kPadding - kSpacing;
    if (width < kBreakpoint)
        return {false, width - 2 * kPadding, 0};
    // std::round rounds halves away from zero.
    const double left = std::round(available * kLeftShare);
    return {true, left, available - left};
}

MainMenuView::MainMenuView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    // Children (tips, details) inherit the interface language's locale; a language change
    // builds a new view.
    setLocale(L10n::locale());
    m_main = new QVBoxLayout(this);
    m_main->setContentsMargins(int(kPadding), int(kPadding), int(kPadding), int(kPadding));
    m_main->setSpacing(int(kSpacing));

    m_profileBar = new ProfileBarView(environment, this);
    m_main->addWidget(m_profileBar);

    m_columns = new QWidget(this);
    m_columnsLayout = new QHBoxLayout(m_columns);
    m_columnsLayout->setContentsMargins(0, 0, 0, 0);
    m_columnsLayout->setSpacing(int(kSpacing));
    // makeColumn parents each area to m_columns, so that widget must exist first.
    m_single = makeColumn(&m_singleContent);
    m_left = makeColumn(&m_leftContent);
    m_right = makeColumn(&m_rightContent);
    // The left area has stretch 0 and gets a fixed width in applyWidths, while the right area's
    // stretch 1 takes the remaining width.
    m_columnsLayout->addWidget(m_single, 1);
    m_columnsLayout->addWidget(m_left, 0);
    m_columnsLayout->addWidget(m_right, 1);
    m_main->addWidget(m_columns, 1);

    // Created without a parent; arrange's insertWidget reparents them into a scroll area's
    // content.
    m_accounts = new AccountsColumnView(environment);
    m_stats = new StatsColumnView(environment);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(int(kSpacing));
    m_settingsButton = new PopoverButton(PopoverButton::Kind::panel, L10n::text("Settings"), this);
    m_settingsButton->setSymbol(QStringLiteral("gearshape"));
    m_quitButton = new PopoverButton(PopoverButton::Kind::panel, L10n::text("Quit"), this);
    m_quitButton->setSymbol(QStringLiteral("power"));
    footer->addWidget(m_settingsButton);
    footer->addWidget(m_quitButton);
    m_main->addLayout(footer);

    connect(m_settingsButton, &QAbstractButton::clicked, this,
            [this] { m_environment.actions.openSettings(QStringLiteral("general")); });
    connect(m_quitButton, &QAbstractButton::clicked, this, [this] { m_environment.actions.quit(); });
    // Both shortcuts click the buttons, so keyboard and mouse follow one path.
    auto* settingsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settingsShortcut->setContext(Qt::WindowShortcut);
    connect(settingsShortcut, &QShortcut::activated, m_settingsButton, &QAbstractButton::click);
    auto* quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quitShortcut->setContext(Qt::WindowShortcut);
    connect(quitShortcut, &QShortcut::activated, m_quitButton, &QAbstractButton::click);

    m_twoColumns = true; // so that the first arrangement below places the columns
    // Both views start in the single column. The first resize switches to two columns through
    // applyWidths when the width allows.
    arrange(false);

    // A closed popover redrawing its rows on every change of the state was most of a refresh
    // cycle's own work.
    connect(&environment.actions, &PopoverActions::snapshotChanged, this,
            [this](const PopoverSnapshot& next) {
                if (!isVisible()) {
                    // Only a flag is kept, not `next`; showEvent reads the latest snapshot
                    // instead.
                    m_snapshotPending = true;
                    return;
                }
                setSnapshot(next);
            });
    // Without an app state, nothing is drawn until setSnapshot is called directly.
    if (environment.actions.state())
        setSnapshot(environment.actions.snapshot());
}

// Returns the area and hands its content layout back through `content`. The trailing stretch keeps
// the views at the top, and arrange inserts them ahead of it. With horizontal scrolling off,
// widgetResizable makes the content follow the viewport's width.
QScrollArea* MainMenuView::makeColumn(QVBoxLayout** content)
{
    auto* area = new QScrollArea(m_columns);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(kSpacing));
    layout->addStretch(1);
    area->setWidget(inner);
    *content = layout;
    return area;
}

QList<QScrollArea*> MainMenuView::scrollAreas() const
{
    if (m_twoColumns)
        return {m_left, m_right};
    return {m_single};
}

// Returns early while the mode is unchanged, so resizes within one mode cost nothing. Moving a
// view into another layout reparents it, and a reparented widget is hidden. That is why both views
// are shown again at the end.
void MainMenuView::arrange(bool twoColumns)
{
    if (twoColumns == m_twoColumns)
        return;
    m_twoColumns = twoColumns;
    // The column views move between scroll areas; they are never rebuilt.
    if (twoColumns) {
        m_leftContent->insertWidget(0, m_accounts);
        m_rightContent->insertWidget(0, m_stats);
    } else {
        m_singleContent->insertWidget(0, m_accounts);
        m_singleContent->insertWidget(1, m_stats);
    }
    m_single->setVisible(!twoColumns);
    m_left->setVisible(twoColumns);
    m_right->setVisible(twoColumns);
    m_accounts->show();
    m_stats->show();
}

void MainMenuView::applyWidths()
{
    const Columns columns = columnWidths(width());
    arrange(columns.twoColumns);
    if (columns.twoColumns)
        m_left->setFixedWidth(int(columns.left));
}

void MainMenuView::resizeEvent(QResizeEvent* event)
{
    applyWidths();
    QWidget::resizeEvent(event);
}

// Hidden areas are reset too, so a later switch of arrangement also starts at the top.
void MainMenuView::scrollToTop()
{
    for (QScrollArea* area : {m_single, m_left, m_right})
        area->verticalScrollBar()->setValue(0);
}

void MainMenuView::showEvent(QShowEvent* event)
{
    // std::exchange reads and clears the flag in one step.
    if (std::exchange(m_snapshotPending, false))
        setSnapshot(m_environment.actions.snapshot());
    QWidget::showEvent(event);
}

void MainMenuView::setSnapshot(const PopoverSnapshot& snapshot)
{
    // Compared before m_snapshot is overwritten, so the very first snapshot never scrolls.
    const bool profileChanged = m_hasSnapshot && snapshot.activeProfileId != m_snapshot.activeProfileId;
    m_snapshot = snapshot;
    m_hasSnapshot = true;

    m_profileBar->setSnapshot(snapshot);
    m_accounts->setSnapshot(snapshot);
    m_stats->setSnapshot(snapshot);

    if (snapshot.errorMessage) {
        if (!m_banner) {
            m_banner = new PopoverErrorBanner(*snapshot.errorMessage, this);
            connect(m_banner, &PopoverErrorBanner::dismissRequested, this,
                    [this] { m_environment.actions.dismissError(); });
            // Between the columns and the footer.
            m_main->insertWidget(m_main->indexOf(m_columns) + 1, m_banner);
            m_banner->show();
        } else {
            m_banner->setMessage(*snapshot.errorMessage);
        }
    } else if (m_banner) {
        m_main->removeWidget(m_banner);
        m_banner->hide();
        // Hidden at once and deleted later by the event loop. Clearing the pointer makes the next
        // error build a new banner.
        m_banner->deleteLater();
        m_banner = nullptr;
    }

    if (snapshot.isQuitting || snapshot.isSessionSaving) {
        if (!m_quitNotice) {
            m_quitNotice = new QuitNotice(this);
            // Above the footer.
            m_main->insertWidget(m_main->count() - 1, m_quitNotice);
            m_quitNotice->show();
        }
        // Saving mode applies while only the session is being saved.
        m_quitNotice->setSaving(!snapshot.isQuitting);
        m_quitNotice->setWaitsFor(snapshot.quitWaitsFor);
    } else if (m_quitNotice) {
        // The save answered and no end of the session came with it.
        m_main->removeWidget(m_quitNotice);
        m_quitNotice->hide();
        m_quitNotice->deleteLater();
        m_quitNotice = nullptr;
    }
    // This also silences Ctrl+Q, since click() does nothing on a disabled button.
    m_quitButton->setEnabled(!snapshot.isQuitting);

    if (profileChanged)
        scrollToTop();
}

// The scroll areas' viewports are unfilled, so this window colour shows through them.
void MainMenuView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace vondrel
