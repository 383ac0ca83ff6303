/*
 * Computes and draws one strip module from the state, config and time passed to its constructor.
 * Value getters read the active account's five-hour and seven-day usage windows and give nothing,
 * or a dash, when the account, its reading or the field is missing. size() measures the same texts
 * that paint() draws: the account module is one line in the account font; every other module is a
 * caption row over a value row, where a gauge takes the bar's track width.
 */
#include "ui/MenuBarModuleView.h"

#include "core/Colors.h"
#include "core/DateCoding.h"
#include "shared/TextStyles.h"
#include "shared/WholePercent.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vondrel {

namespace {

// Placeholder for any missing value, the same in every language.
const QString dash = QStringLiteral("\u2014");

} // namespace

MenuBarModuleView::MenuBarModuleView(MenuBarModule module, MenuBarState state, MenuBarConfigValues config,
                                     QDateTime now, qreal labelRowHeight, qreal valueRowHeight)
    : m_module(module), m_state(std::move(state)), m_config(std::move(config)), m_now(std::move(now)),
      m_labelRowHeight(labelRowHeight), m_valueRowHeight(valueRowHeight)
{
}

QFont MenuBarModuleView::accountFont()
{
    return TextStyles::systemFont(11, QFont::Medium);
}

QFont MenuBarModuleView::captionFont()
{
    QFont font = TextStyles::systemFont(8, QFont::DemiBold);
    // Fixed 0.2-pixel tracking for the small caption font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return font;
}

QFont MenuBarModuleView::valueFont()
{
    return TextStyles::systemFont(10, QFont::Medium);
}

std::optional<UsageWindow> MenuBarModuleView::sessionWindow() const
{
    // Both the account and its reading are needed; a reading without an active account yields
    // nothing.
    if (!m_state.activeAccount || !m_state.activeUsage)
        return std::nullopt;
    return m_state.activeUsage->fiveHour;
}

std::optional<UsageWindow> MenuBarModuleView::weeklyWindow() const
{
    if (!m_state.activeAccount || !m_state.activeUsage)
        return std::nullopt;
    return m_state.activeUsage->sevenDay;
}

QString MenuBarModuleView::accountText() const
{
    if (!m_state.activeAccount)
        return dash;
    // effectiveDisplayName receives the inverse of showFullEmail.
    const QString name = m_state.activeAccount->effectiveDisplayName(!m_state.showFullEmail);
    // An empty name shows the dash too.
    return name.isEmpty() ? dash : name;
}

std::optional<double> MenuBarModuleView::sessionUtilization() const
{
    const auto window = sessionWindow();
    // A window that is present may still lack a utilization; both cases come out as nullopt.
    return window ? window->utilization : std::nullopt;
}

std::optional<double> MenuBarModuleView::weeklyUtilization() const
{
    const auto window = weeklyWindow();
    return window ? window->utilization : std::nullopt;
}

std::optional<double> MenuBarModuleView::elapsedPercent(const std::optional<QString>& resetsAt,
                                                        qreal windowSeconds, const QDateTime& now)
{
    if (!resetsAt)
        return std::nullopt;
    const auto reset = parseIso8601Strict(*resetsAt);
    if (!reset)
        return std::nullopt;
    // Seconds until the reset, negative once the reset time has passed.
    const double remaining = double(now.msecsTo(*reset)) / 1000.0;
    // Fraction of the window gone. Example: a five-hour window of 18000 s resetting in 4500 s
    // gives 1 − 0.25 = 0.75, returned as 75.
    const double x = 1.0 - remaining / windowSeconds;
    // A reset further off than the window length clamps to 0; a reset in the past gives x above 1,
    // which clamps to 100.
    if (x <= 0)
        return 0.0;
    return std::min(x, 1.0) * 100.0;
}

std::optional<double> MenuBarModuleView::sessionTimeElapsed() const
{
    const auto window = sessionWindow();
    // A window with no reset time, or one that fails strict parsing, gives no marker.
    return window ? elapsedPercent(window->resetsAt, sessionWindowSeconds, m_now) : std::nullopt;
}

std::optional<double> MenuBarModuleView::weeklyTimeElapsed() const
{
    const auto window = weeklyWindow();
    return window ? elapsedPercent(window->resetsAt, weeklyWindowSeconds, m_now) : std::nullopt;
}

QString MenuBarModuleView::dailyCostText() const
{
    // Printf-style on purpose: the same "$1234.50" in every interface language.
    if (m_state.todayCost > 0)
        return QString::asprintf("$%.2f", m_state.todayCost);
    // A cost of exactly 0, or below, shows the dash rather than $0.00.
    return dash;
}

QString MenuBarModuleView::sessionResetText() const
{
    const auto window = sessionWindow();
    // A missing window and a missing countdown string both fall back to the dash.
    const auto text = window ? window->compactResetString(m_now) : std::nullopt;
    return text ? *text : dash;
}

QString MenuBarModuleView::weeklyResetText() const
{
    const auto window = weeklyWindow();
    const auto text = window ? window->compactResetString(m_now) : std::nullopt;
    return text ? *text : dash;
}

QString MenuBarModuleView::caption() const
{
    // Short technical texts, the same in every language, as the bars' "5h" and "7d".
    switch (m_module) {
    case MenuBarModule::account:
        // Empty; size() and summaryText handle the account module separately.
        return {};
    case MenuBarModule::sessionBar:
    case MenuBarModule::sessionBarPlain:
        return QStringLiteral("5H");
    case MenuBarModule::weeklyBar:
    case MenuBarModule::weeklyBarPlain:
        return QStringLiteral("7D");
    case MenuBarModule::dailyCost:
        return QStringLiteral("TODAY");
    case MenuBarModule::sessionReset:
        return QStringLiteral("5H\u21BB");
    case MenuBarModule::weeklyReset:
        return QStringLiteral("7D\u21BB");
    }
    return {};
}

bool MenuBarModuleView::isGauge() const
{
    switch (m_module) {
    case MenuBarModule::sessionBar:
    case MenuBarModule::sessionBarPlain:
    case MenuBarModule::weeklyBar:
    case MenuBarModule::weeklyBarPlain:
        return true;
    default:
        return false;
    }
}

UtilizationBar MenuBarModuleView::bar(const QPalette& palette) const
{
    // Plain and marked variants share the same utilization and colour; only the marked ones get a
    // time marker.
    const bool weekly = m_module == MenuBarModule::weeklyBar || m_module == MenuBarModule::weeklyBarPlain;
    UtilizationBar bar;
    bar.utilization = weekly ? weeklyUtilization() : sessionUtilization();
    // Plain variants leave markerPercent at its default.
    if (m_module == MenuBarModule::sessionBar)
        bar.markerPercent = sessionTimeElapsed();
    else if (m_module == MenuBarModule::weeklyBar)
        bar.markerPercent = weeklyTimeElapsed();
    // The kind and the menu-bar context select the colour rule; a missing utilization is passed on
    // as nullopt.
    bar.fillColor = m_config.limitBarColor(weekly ? LimitBarKind::weekly : LimitBarKind::session,
                                           bar.utilization, LimitBarContext::menuBar, palette);
    return bar;
}

QString MenuBarModuleView::percentText(std::optional<double> utilization)
{
    if (!utilization || !std::isfinite(*utilization))
        return dash;
    // Printed with no decimals after wholePercent, e.g. "42%".
    return QString::number(wholePercent(*utilization), 'f', 0) + QLatin1Char('%');
}

QString MenuBarModuleView::valueText() const
{
    switch (m_module) {
    case MenuBarModule::account:
        return accountText();
    case MenuBarModule::dailyCost:
        return dailyCostText();
    case MenuBarModule::sessionReset:
        return sessionResetText();
    case MenuBarModule::weeklyReset:
        return weeklyResetText();
    case MenuBarModule::sessionBar:
    case MenuBarModule::sessionBarPlain:
        return percentText(sessionUtilization());
    case MenuBarModule::weeklyBar:
    case MenuBarModule::weeklyBarPlain:
        return percentText(weeklyUtilization());
    }
    return {};
}

QString MenuBarModuleView::summaryText() const
{
    if (m_module == MenuBarModule::account)
        return accountText();
    // Caption "5H" and value "42%" give "5H 42%".
    return caption() + QLatin1Char(' ') + valueText();
}

QSizeF MenuBarModuleView::size() const
{
    // The account module has no caption row and is only as tall as its font.
    if (m_module == MenuBarModule::account) {
        const QFontMetricsF metrics(accountFont());
        return {metrics.horizontalAdvance(accountText()), metrics.height()};
    }
    const qreal captionWidth = QFontMetricsF(captionFont()).horizontalAdvance(caption());
    // A gauge is always the default track width, so the module keeps its width as the percentage
    // changes.
    const qreal valueWidth =
        isGauge() ? UtilizationBar().trackWidth : QFontMetricsF(valueFont()).horizontalAdvance(valueText());
    // The wider of caption and value sets the width; paint centres both within it.
    return {std::max(captionWidth, valueWidth), m_labelRowHeight + m_valueRowHeight};
}

void MenuBarModuleView::paint(QPainter& painter, QPointF topLeft, const QPalette& palette) const
{
    const QColor primary = palette.color(QPalette::WindowText);
    const QSizeF box = size();
    // save/restore keep the pen and font changes from reaching the caller's painter; the account
    // branch restores before its early return.
    painter.save();
    painter.setPen(primary);
    if (m_module == MenuBarModule::account) {
        painter.setFont(accountFont());
        painter.drawText(QRectF(topLeft, box), Qt::AlignCenter | Qt::TextSingleLine, accountText());
        painter.restore();
        return;
    }
    painter.setFont(captionFont());
    painter.drawText(QRectF(topLeft.x(), topLeft.y(), box.width(), m_labelRowHeight), Qt::AlignCenter,
                     caption());
    const QRectF valueRow(topLeft.x(), topLeft.y() + m_labelRowHeight, box.width(), m_valueRowHeight);
    if (isGauge()) {
        const UtilizationBar gauge = bar(palette);
        // Top-left corner that puts the track's centre on the value row's centre.
        const QPointF origin(valueRow.center().x() - gauge.trackWidth / 2,
                             valueRow.center().y() - gauge.trackHeight / 2);
        gauge.paint(painter, origin, primary, Colors::brand());
    } else {
        painter.setFont(valueFont());
        painter.drawText(valueRow, Qt::AlignCenter | Qt::TextSingleLine, valueText());
    }
    painter.restore();
}

} // namespace vondrel
