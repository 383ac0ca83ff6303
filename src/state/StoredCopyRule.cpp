#include "state/StoredCopyRule.h"

#include "core/Account.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/CopyOwner.h"
#include "platform/UserDefaults.h"
#include "state/AccountListGaps.h"
#include "state/AccountStore.h"
#include "state/SettingsIdentity.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel::state {

namespace {

// The ids the settings file on disk lists; empty `problem` when it was read whole and is this
// run's. A save that did not land leaves the file listing what the list in memory lost.
QSet<QString> idsOnDisk(const UserDefaults& defaults, const QString& settings, QString& problem)
{
    const BoundedFile::Result file = BoundedFile::read(defaults.path(), BoundedFile::Limit::defaults);
    if (!file.ok()) {
        problem = QStringLiteral("the settings file %1 could not be read again").arg(defaults.path());
        return {};
    }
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
    if (const QJsonValue listed = root.value(AccountStore::accountsKey); !listed.isUndefined()) {
        const std::optional<QList<Account>> accounts = decodeAccounts(listed);
        if (!accounts) {
            problem = QStringLiteral("the accounts in %1 could not be read").arg(defaults.path());
            return {};
        }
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
    const AccountListGaps gaps = AccountListGaps::of(defaults);
    facts.gaps = gaps.reason();
    facts.asideMayHold = [gaps](const QUuid& id, const std::optional<QStringList>& asideSeen) {
        return gaps.mayHold(id, asideSeen);
    };
    if (!facts.settings.isEmpty())
        facts.onDisk = idsOnDisk(defaults, facts.settings, facts.fileProblem);
    return StoredCopyRule(std::move(facts));
}

QString StoredCopyRule::whyKept(const Copy& copy) const
{
    if (copy.ask == Ask::takenBack) {
        if (m_facts.onDisk.contains(copy.id))
            return QStringLiteral("the settings file lists it: its save went through");
        if (m_facts.inMemory.contains(copy.id))
            return QStringLiteral("an account holds it");
        return {};
    }
    if (m_facts.settings.isEmpty())
        return QStringLiteral("the settings have no identity in this run");
    if (!m_facts.fileProblem.isEmpty())
        return m_facts.fileProblem;
    if (m_facts.onDisk.contains(copy.id))
        return QStringLiteral("the settings file still lists it");
    if (m_facts.inMemory.contains(copy.id))
        return QStringLiteral("an account holds it or is owed a hand-over");
    switch (copy.ask) {
    case Ask::removed:
        if (!CopyOwner::removableBy(m_facts.settings, copy.mark))
            return QStringLiteral("other settings stored it");
        return {};
    case Ask::takenBack:
        return {};
    case Ask::nobodyHolds:
        return QStringLiteral("no record of these settings lets it go");
    case Ask::signInLeftover:
        if (m_facts.asideMayHold && m_facts.asideMayHold(QUuid::fromString(copy.id), copy.asideSeen))
            return m_facts.gaps;
        if (copy.mark != m_facts.settings)
            return QStringLiteral("it was not noted for these settings");
        return {};
    }
    return QStringLiteral("unknown");
}

} // namespace vondrel::state
