#pragma once

#include "platform/CopyOwner.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace vondrel {

class UserDefaults;

namespace state {

// Whether a stored copy of a login may be deleted or taken over. Every path that deletes or
// takes over a copy asks this, and nothing else decides it: a login lost is lost for good,
// while a copy kept too long only waits. A copy goes only on a record these settings made for
// it (the user's removal here, a hand-over it owes, a flow of theirs whose list did not save);
// one no list names and no record lets go stays, as another list may name it.
class StoredCopyRule {
public:
    enum class Ask {
        // The copy of an account the user removed here, carrying `mark`: it goes unless other
        // settings that are still there stored it too (theirs then, once these drop out).
        removed,
        // The copy a flow stored for a new account whose list did not save: only this run's
        // save can have listed it, so only a file that lists it now keeps it.
        takenBack,
        // A copy under an id no account holds (the start's look, the take-over after a store):
        // no record lets it go, so it stays.
        nobodyHolds,
        // What a sign-in that did not end stored, noted for the settings `mark`, and whose note
        // saw `asideSeen` moved aside.
        signInLeftover,
    };
    struct Copy {
        QString id; // upper-case UUID text, as the stores file logins
        Ask ask = Ask::removed;
        QString mark;
        std::optional<QStringList> asideSeen;
    };

    struct Facts {
        // This run's settings identity (SettingsIdentity); empty: the copies are nobody's.
        QString settings;
        // The settings file on disk, read now: whole, and naming `settings`. Empty when it
        // is, else why not.
        QString fileProblem;
        // Ids the file on disk lists.
        QSet<QString> onDisk;
        // Ids the list in memory holds, with those owed a hand-over.
        QSet<QString> inMemory;
        // Why the account list may lack an id (AccountListGaps); empty when it is whole.
        QString gaps;
        // Whether a part of the list set aside may hold the id, for a note that saw `asideSeen`.
        std::function<bool(const QUuid&, const std::optional<QStringList>&)> asideMayHold;
        // Why other settings a copy names are still there; empty when they are gone (unset: all
        // are there).
        std::function<QString(const CopyOwner::Owner&)> stillThere;
    };

    struct Verdict {
        QString whyKept; // empty: the copy may go
        // Kept for good by this removal: other settings that are there hold it, and it carries
        // `markAfter` from now on (these settings and those gone dropped).
        bool othersHold = false;
        QString markAfter;
        QStringList holderFolders; // where those settings are kept, where known
    };

    explicit StoredCopyRule(Facts facts) : m_facts(std::move(facts)) {}
    // The facts as they are now: the settings file read again from disk, beside the list and
    // the hand-overs owed in memory (`inMemory`). Safe from any thread.
    static StoredCopyRule now(const UserDefaults& defaults, const QSet<QString>& inMemory);

    Verdict judge(const Copy& copy) const;
    // Empty when the copy may go, else why it stays (for the log).
    QString whyKept(const Copy& copy) const { return judge(copy).whyKept; }
    bool mayGo(const Copy& copy) const { return whyKept(copy).isEmpty(); }
    // The settings file lists the account now.
    bool listedOnDisk(const QString& id) const { return m_facts.onDisk.contains(id); }
    const Facts& facts() const { return m_facts; }

private:
    Verdict judgeRemoval(const QString& markText) const;
    Facts m_facts;
};

} // namespace state
} // namespace vondrel
