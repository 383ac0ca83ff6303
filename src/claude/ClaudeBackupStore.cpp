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

QCoro::Task<KeychainService::BackupLookup> ClaudeBackupStore::lookup(QUuid accountId)
{
    auto job = QtConcurrent::run(
        &m_pool, [this, id = idText(accountId)] { return m_keychain.lookupAccountBackup(id); });
    co_return co_await job;
}

QCoro::Task<bool> ClaudeBackupStore::save(QString token, QJsonObject oauthAccount, QUuid accountId)
{
    auto job = QtConcurrent::run(&m_pool, [this, token, oauthAccount, id = idText(accountId)] {
        return m_keychain.saveAccountBackup(token, oauthAccount, id);
    });
    co_return co_await job;
}

QCoro::Task<bool> ClaudeBackupStore::remove(QUuid accountId)
{
    auto job = QtConcurrent::run(
        &m_pool, [this, id = idText(accountId)] { return m_keychain.removeAccountBackup(id); });
    co_return co_await job;
}

QCoro::Task<std::optional<QString>> ClaudeBackupStore::readLiveToken()
{
    auto job = QtConcurrent::run(&m_pool, [this] { return m_keychain.readClaudeToken(); });
    co_return co_await job;
}

QCoro::Task<std::optional<QJsonObject>> ClaudeBackupStore::readLiveAccount()
{
    auto job = QtConcurrent::run(&m_pool, [this] { return m_keychain.readOAuthAccount(); });
    co_return co_await job;
}

} // namespace vondrel
