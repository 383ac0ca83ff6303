#include "state/AccountListGaps.h"

#include "core/Account.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/UserDefaults.h"
#include "state/AccountStore.h"
#include "state/SignInOutcome.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace vondrel::state {

namespace {

// When a file was moved aside: the time its name carries ("….corrupt-<UTC time>[-<n>]"),
// else when it was last written, which is no earlier than anything it can hold.
std::optional<QDateTime> movedAsideAt(const QString& path)
{
    static const QRegularExpression stamp(QStringLiteral("\\.corrupt-(\\d{14})(-\\d+)?$"));
    if (const QRegularExpressionMatch m = stamp.match(path); m.hasMatch()) {
        const QDateTime local = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
        const QDateTime at(local.date(), local.time(), QTimeZone::utc());
        if (at.isValid())
            return at.addSecs(1); // the name keeps whole seconds
    }
    const QDateTime written = QFileInfo(path).lastModified();
    return written.isValid() ? std::optional(written.toUTC()) : std::nullopt;
}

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
            gaps.m_aside.append({path, {}, movedAsideAt(path)});
        reasons.append(QStringLiteral("settings moved aside to %1 may hold its account").arg(files->join(", ")));
    }
    // Unreadable accounts a save kept aside: they hold the ids they name.
    const QString keptKey = AccountStore::unreadableKey(AccountStore::accountsKey);
    if (const QJsonValue kept = defaults.value(keptKey); !kept.isUndefined()) {
        gaps.m_aside.append({{}, valueText(kept), std::nullopt});
        reasons.append(QStringLiteral("accounts kept aside as %1 may hold its account").arg(keptKey));
    }
    gaps.m_reason = reasons.join(QStringLiteral("; "));
    return gaps;
}

bool AccountListGaps::mayHold(const QUuid& id, const std::optional<QDateTime>& notedAt) const
{
    if (m_anyId)
        return true;
    const QString idText = id.toString(QUuid::WithoutBraces);
    for (const Aside& aside : m_aside) {
        if (aside.at && (!notedAt || *notedAt <= *aside.at))
            return true;
        QString text = aside.value;
        if (!aside.path.isEmpty()) {
            const BoundedFile::Result file = BoundedFile::read(aside.path, BoundedFile::Limit::defaults);
            // Unread, it may name any id it is old enough to hold.
            if (!file.ok()) {
                if (!aside.at)
                    return true;
                continue;
            }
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

LoginHoldersSource loginHolders(std::shared_ptr<const HeldAccountIds> held, const UserDefaults& defaults)
{
    return [held = std::move(held), &defaults] {
        LoginHolders holders;
        // Stored before it is listed: a login being added is held too. One a flow left noted
        // behind it is not: nobody holds it, and the next start would remove it.
        holders.ids = held->ids() + loginsBeingAdded();
        holders.listWhole = AccountListGaps::of(defaults).whole();
        return holders;
    };
}

} // namespace vondrel::state
