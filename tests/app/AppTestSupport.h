#pragma once

#include "TestShots.h"
#include "ui/MenuBarState.h"

#include <QDateTime>
#include <QImage>
#include <QString>

namespace vondrel::test {

// A live Claude account whose display name is its address.
Account liveAccount(const QString& email = QStringLiteral("alexander@example.com"));
UsageWindow usageWindow(std::optional<double> utilization, const QDateTime& resetsAt);
// State with the account live and both windows read.
MenuBarState stateWithUsage(std::optional<double> session, std::optional<double> weekly,
                            const QDateTime& now);
// ISO 8601 text as the usage endpoint writes it (with fractional seconds).
QString isoText(const QDateTime& time, bool fractional = true);
// Share of pixels in `rect` whose colour is within `tolerance` of `color` (alpha ignored).
double shareOfColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 40);

// What Qt does as the session manager asks the application to save its data (before a
// log-out, and for a checkpoint that ends nothing): the commit request with the application's
// own session manager. Returns once it is answered. Needs a QGuiApplication.
void sessionSaves();
// What Qt does at the session manager's "die": the application's quit event.
void sessionDies();

} // namespace vondrel::test
