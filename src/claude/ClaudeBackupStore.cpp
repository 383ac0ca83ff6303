#include "claude/ClaudeBackupStore.h"

#include "core/JsonCoding.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vondrel {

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
        auto job = QtConcurrent::run(m_pool.pool(), [this, id] { return m_keychain.lookupAccountBackup(id); });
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

QCoro::Task<bool> ClaudeBackupStore::save(QString token, QJsonObject oauthAccount, QUuid accountId)
{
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
    m_shared.reset();
    auto job = QtConcurrent::run(
        m_pool.pool(), [this, id = idText(accountId)] { return m_keychain.removeAccountBackup(id); });
    const bool removed = co_await job;
    m_shared.reset();
    co_return removed;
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

} // namespace vondrel
