/*
 * Implements the helpers the app tests share. They build a live account and a menu-bar state with
 * both usage windows filled in, and they format times as UTC ISO text. They also measure how much
 * of an image area has a given colour and replay the session manager's save request and quit
 * event. None of them keeps state between calls.
 */
#include "AppTestSupport.h"


#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QUuid>
#include <cstdlib>

namespace vondrel::test {

Account liveAccount(const QString& email)
{
    Account account;
    // A new random id on each call, so two accounts made here never share an id.
    account.id = QUuid::createUuid();
    account.email = email;
    account.displayName = email;
    account.isActive = true;
    return account;
}

QString isoText(const QDateTime& time, bool fractional)
{
    // Converts to UTC first, so the text ends in Z whatever zone the input time has.
    return time.toUTC().toString(fractional ? Qt::ISODateWithMs : Qt::ISODate);
}

UsageWindow usageWindow(std::optional<double> utilization, const QDateTime& resetsAt)
{
    UsageWindow window;
    window.utilization = utilization;
    window.resetsAt = isoText(resetsAt);
    return window;
}

MenuBarState stateWithUsage(std::optional<double> session, std::optional<double> weekly, const QDateTime& now)
{
    MenuBarState state;
    state.activeAccount = liveAccount();
    UsageAPIResponse usage;
    // The session window resets two hours after now and the weekly window three days after, so
    // countdowns in tests have fixed values.
    usage.fiveHour = usageWindow(session, now.addSecs(2 * 3600));
    usage.sevenDay = usageWindow(weekly, now.addDays(3));
    state.activeUsage = usage;
    return state;
}

double shareOfColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int hits = 0, total = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Pixels outside the image are neither hits nor counted, so a rect running over the
            // edge is measured only where it overlaps.
            if (!img.rect().contains(x, y))
                continue;
            ++total;
            const QColor c = img.pixelColor(x, y);
            // Each channel may differ by up to tolerance, and alpha must exceed 128, so mostly
            // transparent pixels never count as hits.
            if (std::abs(c.red() - color.red()) <= tolerance &&
                std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance && c.alpha() > 128)
                ++hits;
        }
    }
    // A rect lying wholly outside the image returns 0 instead of dividing by zero.
    return total == 0 ? 0 : double(hits) / total;
}

void sessionSaves()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    Q_ASSERT(gui);
    QSessionManager* manager = gui->findChild<QSessionManager*>();
    Q_ASSERT(manager);
    // Hands the application's own session manager to whatever is connected to commitDataRequest.
    Q_EMIT gui->commitDataRequest(*manager);
}

void sessionDies()
{
    QEvent quit(QEvent::Quit);
    // sendEvent delivers the quit event to the application object at once, without going through
    // the event queue.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

} // namespace vondrel::test
