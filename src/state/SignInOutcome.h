#pragma once

#include "core/Account.h"
#include "state/BannerHooks.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>

namespace vondrel {

class UserDefaults;

namespace state {

// Why the stored settings and accounts are not what the app holds now; empty while they are.
TextRender storageProblem(const UserDefaults& defaults);
// Why a change was not saved, said without what follows from it: a sign-in's banner tells that
// itself ("… was not added: <why>").
TextRender unsavedReason(const UserDefaults& defaults);

// The banners of a sign-in whose new account was stored but not made live, and of one whose
// account was not stored at all. Every tool's sign-in words them here, with the address
// masked as the settings say.
TextRender addedButNotLiveMessage(const UserDefaults& defaults, const QString& email, TextRender reason);
TextRender notAddedMessage(const UserDefaults& defaults, const QString& email, TextRender reason);
// The banner of an account the app made on its own from the tool's live login and could not
// keep: the settings' own problem when there is one, as no one asked for the account.
TextRender notKeptOnItsOwnMessage(const UserDefaults& defaults, const QString& email, TextRender reason);

// Each tool's name in the sign-in journal: its sign-in notes under it, the next start reads it.
QString signInJournalName(AIProviderType provider);

// How one flow stores a new account's login, and takes it back when the account cannot be
// saved. Every flow that adds an account with a stored login (the sign-ins, Claude's add of the
// live login, the imports) keeps it through keepNewAccountLogin, with its tool's steps here.
struct NewAccountLogin {
    // How the store under the new account's id ended.
    struct Stored {
        enum class Kind {
            stored,
            // Nothing kept for the new account (the flow says why).
            failed,
            // The login belongs to an account another flow stored meanwhile: the flow goes on
            // with that one, and no new account is saved.
            storedElsewhere,
        };
        Kind kind = Kind::failed;
        // Not stored for the new account, yet a copy may stay under its id: its note stays,
        // and the next start removes it.
        bool leftOver = false;
    };

    AIProviderType provider = AIProviderType::claudeCode;
    // The new account: its id is the one the login is stored under, its address the banner's.
    Account account;
    // Where its log lines go: "<tag> Not added: <why>".
    QString logCategory;
    QString logTag;
    std::function<QCoro::Task<Stored>()> store;
    // What the store left under the account's id, removed; true when nothing stays.
    std::function<QCoro::Task<bool>()> takeBack;
    // The stored list with the account in it, as the list is once the store ended.
    std::function<QList<Account>()> listWithAccount;
    // The list saved; empty when the file holds it, else why not, with the list from before back.
    std::function<TextRender(QList<Account>)> saveWithNewAccount;
    std::function<void(TextRender)> setBanner;
    // Made by the app from the tool's live login, not asked for by the user.
    bool onItsOwn = false;
};

enum class NewAccountKept {
    kept,
    // Not noted, or the list could not be saved: the banner says it was not added, and why.
    notAdded,
    notStored,
    storedElsewhere,
};

// The ids of the new accounts whose logins keepNewAccountLogin is keeping right now: stored, or
// about to be, for an account the list is about to hold. Safe from any thread.
QSet<QString> loginsBeingAdded();

// The login noted, stored, the list with its account saved, the note forgotten. When the save
// fails the login is taken back (the note stays while it cannot be) and the banner says the
// account was not added: no account is ever called added that a restart would not find.
QCoro::Task<NewAccountKept> keepNewAccountLogin(NewAccountLogin login, const UserDefaults& defaults);

} // namespace state
} // namespace vondrel
