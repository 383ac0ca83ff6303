/*
 * Gathers the facts StoredCopyRule judges by and applies them to one copy at a time. now()
 * collects this run's settings identity, the account-list gaps, the ids the settings file on disk
 * lists (read again, and only when there is an identity), and a check of whether other settings a
 * copy names are still there. judge() then runs a fixed order of reasons to keep a copy, handing a
 * user's removal to judgeRemoval(), which decides from the owners the copy's mark records. A
 * verdict whose whyKept is empty lets the copy go.
 */
#include "state/StoredCopyRule.h"

#include "core/Account.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/CopyOwner.h"
#include "platform/UserDefaults.h"
#include "state/AccountListGaps.h"
#include "state/AccountStore.h"
#include "state/SettingsIdentity.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel::state {

namespace {

// The ids the settings file on disk lists; empty `problem` when it was read whole and is this
// run's. A save that did not land leaves the file listing what the list in memory lost.
QSet<QString> idsOnDisk(const UserDefaults& defaults, const QString& settings, QString& problem)
{
    // The file is read from disk each time, not taken from memory, so a save that did not land
    // shows the older list; a read error or a file over the defaults limit sets `problem`.
    const BoundedFile::Result file = BoundedFile::read(defaults.path(), BoundedFile::Limit::defaults);
    if (!file.ok()) {
        problem = QStringLiteral("the settings file %1 could not be read again").arg(defaults.path());
        return {};
    }
    // An empty, truncated or array-shaped file parses to a non-object and counts as not whole.
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes);
    if (!doc.isObject()) {
        problem = QStringLiteral("the settings file %1 is not whole").arg(defaults.path());
        return {};
    }
    const QJsonObject root = doc.object();
    // Another file (a backup put back, one that came back through a link) holds another list.
    if (root.value(SettingsIdentity::key).toString() != settings) {
        problem = QStringLiteral("the settings file %1 is not the one this run keeps").arg(defaults.path());
        return {};
    }
    QSet<QString> ids;
    // A file with no accounts key lists nothing and is no problem; a key that is present but
    // cannot be decoded is one, since that list could name any id.
    if (const QJsonValue listed = root.value(AccountStore::accountsKey); !listed.isUndefined()) {
        const std::optional<QList<Account>> accounts = decodeAccounts(listed);
        if (!accounts) {
            problem = QStringLiteral("the accounts in %1 could not be read").arg(defaults.path());
            return {};
        }
        // Ids are collected as json::uuidText, the same text form Copy::id uses, so contains()
        // compares like with like.
        for (const Account& account : *accounts)
            ids.insert(json::uuidText(account.id));
    }
    return ids;
}

} // namespace

StoredCopyRule StoredCopyRule::now(const UserDefaults& defaults, const QSet<QString>& inMemory)
{
    Facts facts;
    facts.settings = SettingsIdentity::of(defaults);
    facts.inMemory = inMemory;
    // The gaps value is copied into asideMayHold, so the rule keeps its own copy after this call
    // returns.
    const AccountListGaps gaps = AccountListGaps::of(defaults);
    facts.gaps = gaps.reason();
    facts.asideMayHold = [gaps](const QUuid& id, const std::optional<QStringList>& asideSeen) {
        return gaps.mayHold(id, asideSeen);
    };
    // With no identity the file is not read: onDisk and fileProblem stay empty, and judge() keeps
    // every copy except taken-back ones on the missing identity instead.
    if (!facts.settings.isEmpty())
        facts.onDisk = idsOnDisk(defaults, facts.settings, facts.fileProblem);
    // Only the file name is passed on, so stillThere can look for a file of that name in each
    // owner's folder.
    facts.stillThere = [name = QFileInfo(defaults.path()).fileName()](const CopyOwner::Owner& owner) {
        return SettingsIdentity::stillThere(owner, name);
    };
    return StoredCopyRule(std::move(facts));
}

StoredCopyRule::Verdict StoredCopyRule::judge(const Copy& copy) const
{
    const auto kept = [](QString why) { return Verdict{std::move(why), false, {}, {}}; };
    // A taken-back copy is judged before the identity and file checks: only a listing on disk or
    // in memory keeps it. Example: copy X, file unreadable, so onDisk is empty; X not in memory,
    // so the verdict is empty and X goes.
    if (copy.ask == Ask::takenBack) {
        if (m_facts.onDisk.contains(copy.id))
            return kept(QStringLiteral("the settings file lists it: its save went through"));
        if (m_facts.inMemory.contains(copy.id))
            return kept(QStringLiteral("an account holds it"));
        return {};
    }
    // From here the first reason found wins; an unreadable or foreign file keeps every copy, since
    // onDisk cannot be relied on then.
    if (m_facts.settings.isEmpty())
        return kept(QStringLiteral("the settings have no identity in this run"));
    if (!m_facts.fileProblem.isEmpty())
        return kept(m_facts.fileProblem);
    if (m_facts.onDisk.contains(copy.id))
        return kept(QStringLiteral("the settings file still lists it"));
    if (m_facts.inMemory.contains(copy.id))
        return kept(QStringLiteral("an account holds it or is owed a hand-over"));
    switch (copy.ask) {
    case Ask::removed:
        return judgeRemoval(copy.mark);
    // Already answered above; this case only completes the switch.
    case Ask::takenBack:
        return {};
    case Ask::nobodyHolds:
        return kept(QStringLiteral("no record of these settings lets it go"));
    case Ask::signInLeftover:
        // An unset asideMayHold counts as nothing set aside; while a moved-aside part may hold the
        // id, the gaps reason keeps it.
        if (m_facts.asideMayHold && m_facts.asideMayHold(QUuid::fromString(copy.id), copy.asideSeen))
            return kept(m_facts.gaps);
        // Only a leftover noted for this run's identity, with nothing aside, may go.
        if (copy.mark != m_facts.settings)
            return kept(QStringLiteral("it was not noted for these settings"));
        return {};
    }
    // Reached only for an Ask value outside the enum.
    return kept(QStringLiteral("unknown"));
}

StoredCopyRule::Verdict StoredCopyRule::judgeRemoval(const QString& markText) const
{
    // Unmarked (stored before copies were marked): the user's removal anywhere takes it.
    CopyOwner::Mark mark = CopyOwner::read(markText);
    // This run's own identity is dropped first, so its own removal never counts as another holder.
    mark.drop(m_facts.settings);
    QStringList holders;
    QStringList folders;
    // An unknown other holder keeps the copy even when no owner is listed.
    if (mark.othersUnknown)
        holders.append(QStringLiteral("other settings stored it too, and which is not known"));
    // Settings that are gone, or whose folder holds other settings now, leave it to these.
    mark.owners.removeIf([&](const CopyOwner::Owner& owner) {
        // Without a stillThere check every remaining owner counts as there. Example: mark names
        // this run's A and B; A is dropped; stillThere(B) is empty, so B is removed, holders stay
        // empty and the copy goes.
        const QString why = m_facts.stillThere ? m_facts.stillThere(owner)
                                               : QStringLiteral("settings %1 hold it too").arg(owner.identity);
        if (why.isEmpty())
            return true;
        holders.append(why);
        // Each folder is listed once; owners with no known folder add none.
        if (!owner.folder.isEmpty() && !folders.contains(owner.folder))
            folders.append(owner.folder);
        return false;
    });
    if (holders.isEmpty())
        return {};
    // markAfter is the pruned mark, so it names only the holders still there.
    return {holders.join(QStringLiteral("; ")), true, CopyOwner::text(mark), folders};
}

} // namespace vondrel::state
