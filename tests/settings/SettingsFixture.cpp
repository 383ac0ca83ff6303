#include "SettingsFixture.h"

#include "TestShots.h"

#include <QCoreApplication>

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

} // namespace vondrel::test
