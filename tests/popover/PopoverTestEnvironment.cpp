/*
 * Sets up and tears down the shared popover fixture, and makes Account and Profile values that
 * each get a fresh random id.
 */
#include "PopoverTestEnvironment.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"

namespace vondrel::test {

// Members are built in header order: home before defaults, defaults before menuBarConfig and
// settings read it, and actions before environment binds to it.
PopoverTestEnvironment::PopoverTestEnvironment()
    : defaults(Paths::defaultsFile()), menuBarConfig(defaults), settings(defaults),
      actions(nullptr, &settings), environment{actions, clock, defaults, menuBarConfig, QTimeZone::utc()}
{
    // L10n reads the language from these defaults, so chooseLanguage takes effect; the destructor
    // clears this pointer before defaults is destroyed.
    L10n::setDefaults(&defaults);
    actions.setQuitHandler([this] { ++quitCount; });
}

PopoverTestEnvironment::~PopoverTestEnvironment()
{
    L10n::setDefaults(nullptr);
}

void PopoverTestEnvironment::chooseLanguage(const QString& code)
{
    defaults.setValue(pref::appLanguage.key, code);
}

Account makeAccount(AIProviderType provider, const QString& email)
{
    Account a;
    // A new random id per call, so accounts sharing an email stay distinct.
    a.id = QUuid::createUuid();
    a.email = email;
    a.displayName = email;
    a.provider = provider;
    return a;
}

Profile makeProfile(const QString& name, const QString& symbol, const std::optional<QString>& colorHex,
                    const QList<QUuid>& members)
{
    Profile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.symbol = symbol;
    p.colorHex = colorHex;
    p.accountIds = members;
    return p;
}

} // namespace vondrel::test
