#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vondrel {

// The live login an add question named, handed back with the user's yes: the adoption stores
// it only while it is still the tool's live login. `email`: none when the question found no
// login with an account identity. `key`: what the tool matches accounts by (Codex: the account
// key); none for a tool that matches by e-mail, or where it was not known.
struct AskedLogin {
    std::optional<QString> email;
    std::optional<QString> key;
    bool operator==(const AskedLogin&) const = default;
};

// The Claude add confirmation's question: each opening reads the tool's live login afresh,
// and an add that finds another login than the one named asks again.
struct AddLoginQuestion {
    // One more for each read; a view waits for a round newer than the one it opened at.
    quint64 round = 0;
    bool reading = false;
    // What the round's read found: the logged-in address, none for no account identity.
    std::optional<QString> email;
    // The round was started by an add that found the live login changed: ask again.
    bool askAgain = false;
    // The read got no answer (the tool failed, hung or is missing): which login is live is not
    // known, so there is nothing to add.
    bool unread = false;
    bool operator==(const AddLoginQuestion&) const = default;
};

} // namespace vondrel
