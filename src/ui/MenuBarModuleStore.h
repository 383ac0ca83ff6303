#pragma once

#include "ui/MenuBarModule.h"

#include <QJsonArray>
#include <QJsonValue>

namespace vondrel {

class UserDefaults;

// The stored module list (a JSON array of raw values) and its one-time seeding from the older
// switch that showed the account name.
namespace MenuBarModuleStore {

// Anything but an array of texts is an empty list; unknown names are dropped, repeats kept.
QList<MenuBarModule> decode(const QJsonValue& stored);
QJsonArray encode(const QList<MenuBarModule>& modules);
void migrateIfNeeded(UserDefaults& defaults);

} // namespace MenuBarModuleStore
} // namespace vondrel
