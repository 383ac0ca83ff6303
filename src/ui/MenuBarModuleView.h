#pragma once

#include "ui/LimitBarColors.h"
#include "ui/MenuBarModule.h"
#include "ui/MenuBarState.h"
#include "ui/UtilizationBar.h"

#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <QSizeF>

class QPainter;

namespace vondrel {

// One module of the menu-bar strip: a line with the live account's name, or a caption
// ("5H") above a gauge, today's cost or a reset countdown. Drawn from plain copies and the
// time it is given, so every value is computed anew on each paint.
class MenuBarModuleView {
public:
    static constexpr qreal defaultLabelRowHeight = 9;
    static constexpr qreal defaultValueRowHeight = 13;
    static constexpr qreal sessionWindowSeconds = 18000;
    static constexpr qreal weeklyWindowSeconds = 604800;

    MenuBarModuleView(MenuBarModule module, MenuBarState state, MenuBarConfigValues config, QDateTime now,
                      qreal labelRowHeight = defaultLabelRowHeight,
                      qreal valueRowHeight = defaultValueRowHeight);

    MenuBarModule module() const { return m_module; }

    QString accountText() const;
    std::optional<double> sessionUtilization() const;
    std::optional<double> weeklyUtilization() const;
    std::optional<double> sessionTimeElapsed() const;
    std::optional<double> weeklyTimeElapsed() const;
    QString dailyCostText() const;
    QString sessionResetText() const;
    QString weeklyResetText() const;

    // Not localised: short technical captions. Empty for the account module.
    QString caption() const;
    bool isGauge() const;
    // The gauge of a bar module, coloured for the menu bar with `palette`'s foreground.
    UtilizationBar bar(const QPalette& palette) const;
    // One line as the strip shows it, for the tray tooltip ("5H 42%", "TODAY $3.10").
    QString summaryText() const;

    QSizeF size() const;
    void paint(QPainter& painter, QPointF topLeft, const QPalette& palette) const;

    static QFont accountFont();
    static QFont captionFont();
    static QFont valueFont();
    // The whole part of a percentage, "—" for a missing or non-finite value.
    static QString percentText(std::optional<double> utilization);
    // A reset time `resetsAt` seen against a window of `windowSeconds`: 0 to 100.
    static std::optional<double> elapsedPercent(const std::optional<QString>& resetsAt, qreal windowSeconds,
                                                const QDateTime& now);

private:
    std::optional<UsageWindow> sessionWindow() const;
    std::optional<UsageWindow> weeklyWindow() const;
    QString valueText() const;

    MenuBarModule m_module;
    MenuBarState m_state;
    MenuBarConfigValues m_config;
    QDateTime m_now;
    qreal m_labelRowHeight;
    qreal m_valueRowHeight;
};

} // namespace vondrel
