#include "claude/ClaudeBackupStore.h"

#include "core/JsonCoding.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vondrel {

namespace {
// One login: the same text, or the refresh token that outlives its access tokens.
bool isSameStoredLogin(const QString& a, const QString& b)
{
    if (a.trimmed() == b.trimmed())
        return true;
    const QString refresh = KeychainService::refreshTokenOf(a);
    return !refresh.isEmpty() && refresh == KeychainService::refreshTokenOf(b);
}
} // namespace

ClaudeBackupStore::ClaudeBackupStore(KeychainService& keychain) : m_keychain(keychain) {}

ClaudeBackupStore::~ClaudeBackupStore()
{
    m_pool.waitForDone();
}

QString ClaudeBackupStore::idText(const QUuid& accountId)
{
    return json::uuidText(accountId);
}

void ClaudeBackupStore::shareReads()
{
    m_sharing = true;
}

void ClaudeBackupStore::endSharedReads()
{
    m_sharing = false;
    m_shared.reset();
}

QCoro::Task<KeychainService::BackupLookup> ClaudeBackupStore::lookup(QUuid accountId)
{
    const QString id = idText(accountId);
    if (!m_sharing) {
        auto job =
            QtConcurrent::run(m_pool.pool(), [this, id] { return m_keychain.lookupAccountBackup(id); });
        co_return co_await job;
    }
    // Any write of the store (also one made past this object, as a switch or capture does)
    // makes the kept read stale.
    if (m_shared && m_sharedAt == m_keychain.backupStoreWrites()) {
        const KeychainService::BackupLookup found = KeychainService::lookupIn(*m_shared, id);
        co_return found;
    }
    m_shared.reset();
    const quint64 writes = m_keychain.backupStoreWrites();
    auto job = QtConcurrent::run(m_pool.pool(), [this] { return m_keychain.readBackupStore(); });
    const KeychainService::BackupStoreLoad load = co_await job;
    // An unreadable store is asked again next time; a read that a write overtook is stale.
    if (m_sharing && writes == m_keychain.backupStoreWrites() &&
        load.state != KeychainService::LoadState::unreadable) {
        m_shared = load;
        m_sharedAt = writes;
    }
    const KeychainService::BackupLookup found = KeychainService::lookupIn(load, id);
    co_return found;
}

bool ClaudeBackupStore::wasRemoved(const QUuid& accountId)
{
    std::lock_guard lock(m_removedLock);
    return m_removed.contains(accountId);
}

QCoro::Task<bool> ClaudeBackupStore::save(QString token, QJsonObject oauthAccount, QUuid accountId)
{
    {
        std::lock_guard lock(m_removedLock);
        m_removed.remove(accountId);
    }
    m_shared.reset();
    auto job = QtConcurrent::run(m_pool.pool(), [this, token, oauthAccount, id = idText(accountId)] {
        return m_keychain.saveAccountBackup(token, oauthAccount, id);
    });
    const bool saved = co_await job;
    m_shared.reset();
    co_return saved;
}

QCoro::Task<bool> ClaudeBackupStore::remove(QUuid accountId)
{
    {
        // Noted before the job: a renewal saving after it must find the mark.
        std::lock_guard lock(m_removedLock);
        m_removed.insert(accountId);
    }
    m_shared.reset();
    auto job = QtConcurrent::run(
        m_pool.pool(), [this, id = idText(accountId)] { return m_keychain.removeAccountBackup(id); });
    const bool removed = co_await job;
    m_shared.reset();
    co_return removed;
}

QCoro::Task<CopyRemoval> ClaudeBackupStore::removeIf(QUuid accountId, CopyMayGo mayGo)
{
    {
        std::lock_guard lock(m_removedLock);
        m_removed.insert(accountId);
    }
    m_shared.reset();
    auto job = QtConcurrent::run(m_pool.pool(), [this, id = idText(accountId), mayGo] {
        return m_keychain.removeBackupIf(id, mayGo);
    });
    const CopyRemoval removal = co_await job;
    m_shared.reset();
    co_return removal;
}

QCoro::Task<ClaudeBackupStore::RenewalStart> ClaudeBackupStore::beginRenewal(QUuid accountId,
                                                                             std::optional<QString> expected)
{
    m_shared.reset();
    auto job = QtConcurrent::run(m_pool.pool(), [this, accountId, expected]() -> RenewalStart {
        const auto hold = m_keychain.holdLiveLogin();
        if (wasRemoved(accountId))
            return {RenewalCheck::removed, std::nullopt};
        const QString id = idText(accountId);
        const KeychainService::BackupLookup lookup = m_keychain.lookupAccountBackup(id);
        if (lookup.status == KeychainService::BackupLookupStatus::notFound)
            return {RenewalCheck::notFound, std::nullopt};
        if (lookup.status == KeychainService::BackupLookupStatus::unavailable)
            return {RenewalCheck::unavailable, std::nullopt};
        if (expected && !isSameStoredLogin(*expected, lookup.backup->token))
            return {RenewalCheck::newerStored, lookup.backup};
        // The refresh token is spent only once the store has shown that it takes a write.
        if (!m_keychain.saveAccountBackup(lookup.backup->token, lookup.backup->oauthAccount, id))
            return {RenewalCheck::notWritable, std::nullopt};
        return {RenewalCheck::ready, lookup.backup};
    });
    const RenewalStart start = co_await job;
    m_shared.reset();
    co_return start;
}

QCoro::Task<ClaudeBackupStore::RenewalEnd>
ClaudeBackupStore::saveRenewal(QUuid accountId, AccountBackup spent, QString renewed)
{
    m_shared.reset();
    auto job = QtConcurrent::run(m_pool.pool(), [this, accountId, spent, renewed]() -> RenewalEnd {
        const auto hold = m_keychain.holdLiveLogin();
        if (wasRemoved(accountId))
            return {RenewalSave::removed, std::nullopt, false, false};
        const QString id = idText(accountId);
        const KeychainService::BackupLookup lookup = m_keychain.lookupAccountBackup(id);
        if (lookup.status == KeychainService::BackupLookupStatus::notFound)
            return {RenewalSave::removed, std::nullopt, false, false};
        if (lookup.status == KeychainService::BackupLookupStatus::found &&
            !isSameStoredLogin(lookup.backup->token, spent.token))
            return {RenewalSave::newerStored, lookup.backup, false, false};
        RenewalEnd end;
        end.save = lookup.status == KeychainService::BackupLookupStatus::found &&
                           m_keychain.saveRenewedBackup(renewed, spent.token, spent.oauthAccount, id)
                       ? RenewalSave::saved
                       : RenewalSave::refused;
        if (end.save == RenewalSave::saved) {
            const RenewalLive live = m_keychain.putRenewalLive();
            end.madeLive = live == RenewalLive::written;
            end.liveWriteFailed = live == RenewalLive::failed;
            return end;
        }
        // Live with the spent refresh token, the tool would be signed out at its next renewal;
        // the renewed login goes live even when the store refused it.
        const QString spentRefresh = KeychainService::refreshTokenOf(spent.token);
        const std::optional<QString> live = m_keychain.readClaudeToken();
        if (live && !spentRefresh.isEmpty() && KeychainService::refreshTokenOf(*live) == spentRefresh) {
            end.madeLive = m_keychain.writeClaudeToken(renewed, nullptr, *live);
            end.liveWriteFailed = !end.madeLive;
        }
        return end;
    });
    const RenewalEnd end = co_await job;
    m_shared.reset();
    co_return end;
}

QCoro::Task<RenewalLive> ClaudeBackupStore::putRenewalLive()
{
    // Within shared reads the store is not read again for this.
    std::optional<KeychainService::BackupStoreLoad> shared;
    if (m_sharing && m_shared && m_sharedAt == m_keychain.backupStoreWrites())
        shared = m_shared;
    auto job = QtConcurrent::run(m_pool.pool(), [this, shared, sharedAt = m_sharedAt] {
        const auto hold = m_keychain.holdLiveLogin();
        return m_keychain.putRenewalLive(shared ? &*shared : nullptr, sharedAt);
    });
    co_return co_await job;
}

QCoro::Task<QString> ClaudeBackupStore::liveCredentialHolder()
{
    auto job = QtConcurrent::run(m_pool.pool(), [this] {
        const auto hold = m_keychain.holdLiveLogin();
        const std::optional<QString> live = m_keychain.readClaudeToken();
        return live ? m_keychain.holderOf(*live) : QString();
    });
    co_return co_await job;
}

QCoro::Task<std::optional<QString>> ClaudeBackupStore::readLiveToken()
{
    auto job = QtConcurrent::run(m_pool.pool(), [this] { return m_keychain.readClaudeToken(); });
    co_return co_await job;
}

QCoro::Task<std::optional<QJsonObject>> ClaudeBackupStore::readLiveAccount()
{
    auto job = QtConcurrent::run(m_pool.pool(), [this] { return m_keychain.readOAuthAccount(); });
    co_return co_await job;
}

QCoro::Task<ClaudeBackupStore::LiveLogin> ClaudeBackupStore::readLiveLogin()
{
    auto job = QtConcurrent::run(m_pool.pool(), [this] {
        const auto hold = m_keychain.holdLiveLogin();
        LiveLogin live;
        live.token = m_keychain.readClaudeToken();
        live.account = m_keychain.readOAuthAccount();
        return live;
    });
    co_return co_await job;
}

} // namespace vondrel
