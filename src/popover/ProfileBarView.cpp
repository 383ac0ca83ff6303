/*
 * Builds the popover's top row and keeps it in step with each snapshot. `setSnapshot` stores the
 * snapshot, then `syncPills` grows or trims the pill widgets and their Ctrl+digit shortcuts, and
 * `updateLabel` redraws the "Updated …" text on a 30-second timer. Clicks and shortcuts go through
 * `activatePill` and `activate`, which skip the already active choice and hand the rest to
 * `PopoverActions`. Pills scroll sideways in a frameless scroll area whose wheel events this view
 * filters.
 */
#include "popover/ProfileBarView.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "core/LocaleFormat.h"
#include "platform/Clock.h"
#include "popover/PopoverActions.h"
#include "popover/ProfilePill.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"
#include "ui/EscapedToolTip.h"
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <cmath>

namespace vondrel {

namespace {

// The new-profile and refresh buttons are square with the pill height, so the row lines up.
constexpr int kSide = ProfilePill::kHeight;

// The new-profile button: a "plus" in an outlined rounded square.
class NewProfileButton : public QAbstractButton {
public:
    explicit NewProfileButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kSide, kSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Colors::cardBorder().resolve(palette()), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel outline falls on pixel centres and stays sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ProfilePill::kRadius,
                          ProfilePill::kRadius);
        const double s = Symbols::sideFor(TextStyles::font(TextStyle::Caption, QFont::DemiBold));
        Symbols::paint(p, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), QStringLiteral("plus"),
                       Colors::textSecondary().resolve(palette()));
    }
};

// sRGB channel to linear light, as used by the WCAG relative-luminance formula below.
double linear(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

ProfileBarView::ProfileBarView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_pillLayout = new QHBoxLayout(strip);
    m_pillLayout->setContentsMargins(0, 1, 0, 1);
    m_pillLayout->setSpacing(kPillSpacing);
    m_newProfile = new NewProfileButton(strip);
    m_newProfile->setToolTip(escapedToolTip(L10n::text("New profile")));
    // The new-profile button does not create a profile here; it opens the settings at its profiles
    // section.
    connect(m_newProfile, &QAbstractButton::clicked, this,
            [this] { m_environment.actions.openSettings(QStringLiteral("profiles")); });
    m_pillLayout->addWidget(m_newProfile);
    // The stretch after the button keeps pills and button packed to the left when they do not fill
    // the strip.
    m_pillLayout->addStretch(1);
    m_strip->setWidget(strip);
    // Two pixels taller than a pill to hold the layout's 1-pixel top and bottom margins.
    m_strip->setFixedHeight(kSide + 2);
    // Pills that do not fit scroll sideways, also with an ordinary (vertical) wheel.
    m_strip->viewport()->installEventFilter(this);
    row->addWidget(m_strip, 1);

    m_updated = new TextLabel(QString(), this);
    m_updated->setFont(TextStyles::font(TextStyle::Caption));
    m_updated->setColor(Colors::textSecondary());
    m_updated->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_updated->hide();
    row->addWidget(m_updated);

    auto* refresh = new PopoverButton(PopoverButton::Kind::plain, QString(), this);
    refresh->setFont(TextStyles::font(TextStyle::Callout, QFont::Medium));
    refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    refresh->setTint(Colors::textSecondary());
    refresh->setSquare(kSide);
    refresh->setToolTip(escapedToolTip(L10n::text("Refresh")));
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_environment.actions.refresh(); });
    m_refresh = refresh;
    // The spinner is a child of the refresh button, centred in it; while it shows, `setSnapshot`
    // clears the button's symbol so the two never overlap.
    m_spinner = new Spinner(12, refresh);
    m_spinner->move((kSide - 12) / 2, (kSide - 12) / 2);
    m_spinner->hide();
    row->addWidget(refresh);

    // All ten shortcuts exist from the start; `syncPills` enables only those that have a pill.
    // `shortcut(i)` yields a value for every i in 0–9, so the dereference holds.
    for (int i = 0; i < int(m_pillShortcuts.size()); ++i) {
        auto* s = new QShortcut(*shortcut(i), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, i] { activatePill(i); });
        m_pillShortcuts[i] = s;
    }
    m_refreshShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    m_refreshShortcut->setContext(Qt::WindowShortcut);
    // Ctrl+R goes through the button, so it obeys the same enabled state and sends the same
    // refresh request.
    connect(m_refreshShortcut, &QShortcut::activated, this, [this] {
        if (m_refresh->isEnabled())
            m_refresh->click();
    });

    m_labelTimer.setInterval(kLabelRedraw);
    // The timer repeats; its ticks pass `false` so they refresh the text without restarting the
    // schedule.
    connect(&m_labelTimer, &QTimer::timeout, this, [this] { updateLabel(false); });

    syncPills();
    updateLabel(true);
}

// Picks whichever of black or white has the higher WCAG contrast with the tint. Example: pure red
// gives luminance 0.2126, so e = 0.2626; black contrast is 0.2626/0.05 ≈ 5.25 and white contrast
// is 1.05/0.2626 ≈ 4.0, so black wins. An invalid colour yields white.
QColor ProfileBarView::contentColor(const QColor& tint)
{
    if (!tint.isValid())
        return Qt::white;
    const QColor rgb = tint.toRgb();
    const double l =
        0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    const double e = l + 0.05;
    // A strict comparison, so a tie goes to white.
    return e / 0.05 > 1.05 / e ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ProfileBarView::tint(const Profile& profile)
{
    // A hex string that `colorFromHexRGB` cannot parse falls through to the brand colour, as does
    // no string.
    if (profile.colorHex) {
        if (const auto color = colorFromHexRGB(*profile.colorHex))
            return *color;
    }
    return Colors::brand();
}

std::optional<QKeySequence> ProfileBarView::shortcut(int index)
{
    if (index < 0 || index > 9)
        return std::nullopt;
    // Digit key codes are consecutive, so index 3 gives Ctrl+3.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + index));
}

QString ProfileBarView::updatedText(const QDateTime& since, const QDateTime& now, const QTimeZone& zone)
{
    // A refresh time ahead of the clock is clamped to now. Example: since 12:00:05 and now
    // 12:00:00 give zero elapsed, never a future phrase.
    const QDateTime reference = std::min(since, now);
    return L10n::text("Updated %1").arg(LocaleFormat::relativeTime(reference, now, L10n::locale(), zone));
}

bool ProfileBarView::isRefreshing(const PopoverSnapshot& snapshot)
{
    return snapshot.isLoading || snapshot.isSwitchingProfile;
}

QList<ProfilePill*> ProfileBarView::pills() const
{
    return m_pills;
}

QAbstractButton* ProfileBarView::newProfileButton() const
{
    return m_newProfile;
}

QAbstractButton* ProfileBarView::refreshButton() const
{
    return m_refresh;
}

bool ProfileBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Pixel deltas from touchpads as they are; a wheel notch (120) moves 30 pixels.
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // A horizontal component wins over a vertical one; with no pixel delta a wheel notch of
        // 120 becomes 30. A notch downward (angle y −120) gives delta −30, which moves the scroll
        // bar right by 30.
        const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (angle.x() != 0 ? angle.x() : angle.y()) / 4;
        QScrollBar* bar = m_strip->horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        // The event is consumed so the scroll area does not also process it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ProfileBarView::isShortcutEnabled(int index) const
{
    if (index < 0 || index >= int(m_pillShortcuts.size()))
        return false;
    return m_pillShortcuts[index]->isEnabled();
}

void ProfileBarView::setSnapshot(const PopoverSnapshot& snapshot)
{
    m_snapshot = snapshot;
    syncPills();
    const bool refreshing = isRefreshing(snapshot);
    // Refresh is off while usage loads, a profile switch runs or the app quits; the shortcut
    // follows the same rule.
    m_refresh->setEnabled(!refreshing && !snapshot.isQuitting);
    m_refreshShortcut->setEnabled(!refreshing && !snapshot.isQuitting);
    qobject_cast<PopoverButton*>(m_refresh)->setSymbol(refreshing ? QString()
                                                                  : QStringLiteral("arrow.clockwise"));
    m_spinner->setVisible(refreshing);
    // Each new state rebuilds the label, and its 30-s schedule starts from now.
    updateLabel(true);
}

void ProfileBarView::syncPills()
{
    // One pill for "All" plus one per profile.
    const int wanted = 1 + int(m_snapshot.profiles.size());
    while (m_pills.size() < wanted) {
        auto* pill = new ProfilePill(m_strip->widget());
        const int index = int(m_pills.size());
        // The index captured here stays valid because pills are only removed from the end.
        connect(pill, &QAbstractButton::clicked, this, [this, index] { activatePill(index); });
        // Inserted before the new-profile button and the stretch, keeping the button last.
        m_pillLayout->insertWidget(index, pill);
        m_pills << pill;
    }
    while (m_pills.size() > wanted)
        delete m_pills.takeLast();

    const bool enabled = !m_snapshot.isCredentialActionBusy;
    // "All" is selected exactly when no profile is active.
    m_pills[0]->setContent(L10n::text("All"), QStringLiteral("square.grid.2x2"), Colors::brand(),
                           !m_snapshot.activeProfileId.has_value());
    for (int i = 0; i < int(m_snapshot.profiles.size()); ++i) {
        const Profile& profile = m_snapshot.profiles.at(i);
        m_pills[i + 1]->setContent(profile.name, profile.symbol, tint(profile),
                                   m_snapshot.activeProfileId == profile.id);
    }
    for (ProfilePill* pill : m_pills)
        pill->setEnabled(enabled);
    for (int i = 0; i < int(m_pillShortcuts.size()); ++i)
        m_pillShortcuts[i]->setEnabled(enabled && i < m_pills.size());
}

void ProfileBarView::activatePill(int index)
{
    // Shortcuts reach here without a button click, so the pill's enabled state is checked again.
    if (index < 0 || index >= m_pills.size() || !m_pills[index]->isEnabled())
        return;
    if (index == 0)
        activate(std::nullopt);
    else if (index - 1 < m_snapshot.profiles.size())
        activate(m_snapshot.profiles.at(index - 1));
}

void ProfileBarView::activate(const std::optional<Profile>& profile)
{
    const std::optional<QUuid> id = profile ? std::optional<QUuid>(profile->id) : std::nullopt;
    // Choosing the active choice again sends nothing; for "All" with no active profile both ids
    // are empty and compare equal.
    if (id == m_snapshot.activeProfileId)
        return;
    m_environment.actions.activateProfile(profile);
}

void ProfileBarView::updateLabel(bool restart)
{
    // While refreshing, the timer stops, since the fixed text needs no redraw.
    if (isRefreshing(m_snapshot)) {
        m_labelTimer.stop();
        m_updated->setText(L10n::text("Refreshing…"));
        m_updated->show();
    } else if (m_snapshot.lastUsageRefresh) {
        m_updated->setText(
            updatedText(*m_snapshot.lastUsageRefresh, m_environment.clock.now(), m_environment.zone));
        m_updated->show();
        // A snapshot restarts the 30-second schedule; a tick only keeps an already running timer
        // going.
        if (restart || !m_labelTimer.isActive())
            m_labelTimer.start();
    } else {
        m_labelTimer.stop();
        m_updated->hide();
    }
    // The label has a fixed size policy, so the layout must be told its width changed with the
    // text.
    m_updated->updateGeometry();
}

} // namespace vondrel
