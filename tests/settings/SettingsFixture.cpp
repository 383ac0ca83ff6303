#include "SettingsFixture.h"

#include "TestShots.h"

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

namespace vondrel::test {

bool FakeLoginItem::registerItem(QString* error)
{
    ++registers;
    if (fail) {
        if (error)
            *error = QStringLiteral("refused");
        return false;
    }
    current = Status::enabled;
    return true;
}

bool FakeLoginItem::unregisterItem(QString* error)
{
    ++unregisters;
    if (fail) {
        if (error)
            *error = QStringLiteral("refused");
        return false;
    }
    current = Status::notRegistered;
    return true;
}

MenuBarConfig& SettingsFixture::menuBar()
{
    if (!m_menuBar)
        m_menuBar = std::make_unique<MenuBarConfig>(*app.defaults);
    return *m_menuBar;
}

SettingsContext SettingsFixture::context()
{
    AppState& state = app.state ? *app.state : app.makeState();
    return SettingsContext{state, menuBar(), *app.defaults};
}

void SettingsFixture::shoot(QWidget& widget, const QString& name)
{
    // Text changes relayout on the next turn of the event loop; the shot shows them laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    saveRendering(widget.grab().toImage(), name);
}

void SettingsFixture::turnWheel(QWidget& target, int notches)
{
    const QPointF at = QRectF(target.rect()).center();
    QWheelEvent wheel(at, target.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only a wheel from the system travels on to the parents; sendEvent would mark it as the app's own.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(&target, &wheel);
}

} // namespace vondrel::test
