#pragma once

#include "AppStateFixture.h"

#include "platform/LoginItem.h"
#include "settings/SettingsContext.h"
#include "ui/MenuBarConfig.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace vondrel::test {

// A login item whose status and failures a test sets; counts its calls.
class FakeLoginItem final : public LoginItem {
public:
    Status current = Status::notRegistered;
    bool fail = false;
    int registers = 0;
    int unregisters = 0;

    Status status() const override { return current; }
    bool registerItem(QString* error) override;
    bool unregisterItem(QString* error) override;
};

// The state object over fakes, its menu-bar configuration and a fake login item, for
// building the settings window or one page alone. Seed through `app` before context().
class SettingsFixture {
public:
    AppStateFixture app;
    FakeLoginItem loginItem;

    // Makes the state object (once) and the configuration over the fixture's preferences.
    SettingsContext context();
    UserDefaults& defaults() { return *app.defaults; }
    MenuBarConfig& menuBar();

    // Renders `widget` and saves it under `name` when $VONDREL_TEST_SHOTS is set.
    static void shoot(QWidget& widget, const QString& name);
    // Turns the mouse wheel over `target` by `notches` (up when positive) as the system does:
    // what `target` leaves goes on to its parents, so the scrolling form under it can take it.
    static void turnWheel(QWidget& target, int notches);

private:
    std::unique_ptr<MenuBarConfig> m_menuBar;
};

} // namespace vondrel::test
