#include "state/AccountListGaps.h"

#include "core/Account.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/UserDefaults.h"
#include "state/AccountStore.h"
#include "state/KeptCopiesNoted.h"
#include "state/SignInOutcome.h"
#include "state/StoredCopyRule.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel::state {

namespace {

QString valueText(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

} // namespace

AccountListGaps AccountListGaps::of(const UserDefaults& defaults)
{
    AccountListGaps gaps;
    // No file at this start (none there, a link to nothing, a folder not there yet): the list
    // that holds the stored logins may be back at the next one.
    if (defaults.foundNoFile()) {
        gaps.m_reason =
            QStringLiteral("no settings file was read at this start (%1 is not there, or a link to "
                           "nothing)")
                .arg(defaults.path());
        gaps.m_anyId = true;
        return gaps;
    }
    // The list itself unread at this start: any id may be in it.
    const QJsonValue listed = defaults.value(AccountStore::accountsKey);
    if (defaults.savesSuspended() || (!listed.isUndefined() && !decodeAccounts(listed))) {
        gaps.m_reason = QStringLiteral("the stored accounts could not be read whole");
        gaps.m_anyId = true;
        return gaps;
    }
    const std::optional<QStringList> files = defaults.movedAsideFiles();
    if (!files) {
        gaps.m_reason = QStringLiteral("the folder of the settings file could not be listed");
        gaps.m_anyId = true;
        return gaps;
    }
    QStringList reasons;
    if (!files->isEmpty()) {
        for (const QString& path : *files)
            gaps.m_aside.append({path, {}});
        reasons.append(QStringLiteral("settings moved aside to %1 may hold its account").arg(files->join(", ")));
    }
    // Unreadable accounts a save kept aside: they hold the ids they name.
    const QString keptKey = AccountStore::unreadableKey(AccountStore::accountsKey);
    if (const QJsonValue kept = defaults.value(keptKey); !kept.isUndefined()) {
        gaps.m_aside.append({{}, valueText(kept)});
        reasons.append(QStringLiteral("accounts kept aside as %1 may hold its account").arg(keptKey));
    }
    gaps.m_reason = reasons.join(QStringLiteral("; "));
    return gaps;
}

std::optional<QStringList> AccountListGaps::movedAsideNow(const UserDefaults& defaults)
{
    std::optional<QStringList> files = defaults.movedAsideFiles();
    if (files) {
        for (QString& path : *files)
            path = QFileInfo(path).fileName();
    }
    return files;
}

bool AccountListGaps::mayHold(const QUuid& id, const std::optional<QStringList>& asideSeen) const
{
    if (m_anyId)
        return true;
    const QString idText = id.toString(QUuid::WithoutBraces);
    for (const Aside& aside : m_aside) {
        QString text = aside.value;
        if (!aside.path.isEmpty()) {
            // Moved aside after the note (or when it was written is unknown): it may hold any id.
            // Which files a note saw orders the two, whatever the clock said.
            if (!asideSeen || !asideSeen->contains(QFileInfo(aside.path).fileName()))
                return true;
            const BoundedFile::Result file = BoundedFile::read(aside.path, BoundedFile::Limit::defaults);
            if (!file.ok())
                continue; // it was there before the note: it holds no account added since
            text = QString::fromUtf8(file.bytes);
        }
        if (text.contains(idText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void HeldAccountIds::set(const QList<Account>& accounts)
{
    QSet<QString> ids;
    for (const Account& account : accounts)
        ids.insert(json::uuidText(account.id));
    std::lock_guard lock(m_lock);
    m_ids = std::move(ids);
}

QSet<QString> HeldAccountIds::ids() const
{
    std::lock_guard lock(m_lock);
    return m_ids;
}

LoginHoldersSource loginHolders(std::shared_ptr<const HeldAccountIds> held, const UserDefaults& defaults,
                                std::shared_ptr<KeptCopiesNoted> noted)
{
    return [held = std::move(held), &defaults, noted = std::move(noted)] {
        LoginHolders holders;
        // Stored before it is listed: a login being added is held too. One a flow left noted
        // behind it is not: nobody holds it, and the next start would remove it.
        holders.ids = held->ids() + loginsBeingAdded();
        // Whether a copy nobody holds may go is the rule's, over the list as the file holds it now.
        const auto rule = std::make_shared<const StoredCopyRule>(StoredCopyRule::now(defaults, held->ids()));
        holders.whyKept = [rule](const QString& id, const QString& mark) {
            return rule->whyKept({id, StoredCopyRule::Ask::nobodyHolds, mark, std::nullopt});
        };
        if (noted)
            holders.firstKept = [noted](const QString& id) { return noted->firstTime(id); };
        return holders;
    };
}

} // namespace vondrel::state
