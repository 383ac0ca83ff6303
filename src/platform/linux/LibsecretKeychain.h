#pragma once

#include "platform/Keychain.h"

namespace vondrel {

// Generic passwords in the Secret Service (gnome-keyring, KWallet's bridge, ...).
// Items are matched by the attribute "service" and the item's account attribute only,
// whatever schema name their writer used, so items of other programs are found too.
class LibsecretKeychain : public Keychain {
public:
    KeychainRead read(const KeychainItem& item) override;
    KeychainWrite write(const KeychainItem& item, const QByteArray& secret) override;
    KeychainWrite remove(const KeychainItem& item) override;
};

} // namespace vondrel
