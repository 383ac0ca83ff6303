#pragma once

#include "core/Account.h"
#include "state/BannerHooks.h"

#include <QString>
#include <QUuid>

namespace vondrel {

class UserDefaults;

namespace state {

// Why the stored settings and accounts are not what the app holds now; empty while they are.
TextRender storageProblem(const UserDefaults& defaults);

// The banners of a sign-in whose new account was stored but not made live, and of one whose
// account was not stored at all. Every tool's sign-in words them here, with the address
// masked as the settings say.
TextRender addedButNotLiveMessage(const UserDefaults& defaults, const QString& email, TextRender reason);
TextRender notAddedMessage(const UserDefaults& defaults, const QString& email, TextRender reason);

// Each tool's name in the sign-in journal: its sign-in notes under it, the next start reads it.
QString signInJournalName(AIProviderType provider);

// A new account's login, noted before it is stored (SignInJournal): empty when noted, else why
// it could not be, and then nothing may be stored.
TextRender noteUnsavedLogin(const QString& provider, const QUuid& id);

} // namespace state
} // namespace vondrel
