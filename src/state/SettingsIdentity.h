#pragma once

#include "platform/CopyOwner.h"

#include <QString>

namespace vondrel {

class UserDefaults;

namespace state {

// The identity of the settings file whose account list this run keeps, which every stored
// copy of a login carries (CopyOwner). It is held twice: in the settings file
// ("com.kestrovane.settingsIdentity") and beside it ("settings-identity.json", with the folder
// it was made for), so a file moved aside as corrupt keeps it through the one beside, while a
// file that is new (none was read), came from elsewhere, or a folder that was copied gets a
// new one: copies stored for the old one are then never removed for lack of a holder.
class SettingsIdentity {
public:
    static inline const QString key = QStringLiteral("com.kestrovane.settingsIdentity");
    static inline const QString fileName = QStringLiteral("settings-identity.json");

    // Reads both, makes a new identity where they do not agree, and writes it. Empty while the
    // settings file could not be read, or the identity could not be written beside it: copies
    // are then nobody's.
    static QString adopt(UserDefaults& defaults);
    // The identity adopt() chose for this run.
    static QString of(const UserDefaults& defaults);
    // This run's settings as the copies it stores name them: the identity, with the folder as
    // it resolves and its volume. None without an identity.
    static CopyOwner::Owner owner(const UserDefaults& defaults);
    // Why the settings `owner` names still count as there (empty: they are gone, or their
    // folder holds other settings now), their file named `settingsFileName`. A folder that cannot be looked at, or whose volume may
    // only be unmounted, counts as there.
    static QString stillThere(const CopyOwner::Owner& owner, const QString& settingsFileName);
};

} // namespace state
} // namespace vondrel
