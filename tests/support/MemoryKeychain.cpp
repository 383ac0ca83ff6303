#include "MemoryKeychain.h"

namespace vondrel {

QString MemoryKeychain::key(const KeychainItem& item)
{
    return item.service + QChar(0x1F) + item.accountAttribute + QChar(0x1F) + item.account;
}

KeychainRead MemoryKeychain::read(const KeychainItem& item)
{
    std::lock_guard lock(m_mutex);
    ++m_reads[key(item)];
    if (m_unavailable)
        return {LookupStatus::unavailable, {}, QStringLiteral("keychain unavailable (test)")};
    const auto it = m_items.constFind(key(item));
    if (it == m_items.constEnd())
        return {LookupStatus::notFound, {}, {}};
    return {LookupStatus::found, *it, {}};
}

KeychainWrite MemoryKeychain::write(const KeychainItem& item, const QByteArray& secret)
{
    std::lock_guard lock(m_mutex);
    ++m_attempts;
    if (m_unavailable || m_writesFail || m_failingAttempts.contains(m_attempts))
        return {false, QStringLiteral("keychain write refused (test)")};
    m_items.insert(key(item), secret);
    ++m_writes;
    return {true, {}};
}

KeychainWrite MemoryKeychain::remove(const KeychainItem& item)
{
    std::lock_guard lock(m_mutex);
    if (m_unavailable || m_writesFail)
        return {false, QStringLiteral("keychain delete refused (test)")};
    m_items.remove(key(item));
    ++m_writes;
    return {true, {}};
}

void MemoryKeychain::failWritesAt(const QList<int>& ordinalsFromNow)
{
    std::lock_guard lock(m_mutex);
    m_failingAttempts.clear();
    for (const int ordinal : ordinalsFromNow)
        m_failingAttempts.append(m_attempts + ordinal);
}

void MemoryKeychain::setUnavailable(bool unavailable)
{
    std::lock_guard lock(m_mutex);
    m_unavailable = unavailable;
}

void MemoryKeychain::setWritesFail(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_writesFail = fail;
}

bool MemoryKeychain::contains(const KeychainItem& item) const
{
    std::lock_guard lock(m_mutex);
    return m_items.contains(key(item));
}

QByteArray MemoryKeychain::secret(const KeychainItem& item) const
{
    std::lock_guard lock(m_mutex);
    return m_items.value(key(item));
}

void MemoryKeychain::set(const KeychainItem& item, const QByteArray& secret)
{
    std::lock_guard lock(m_mutex);
    m_items.insert(key(item), secret);
}

int MemoryKeychain::writeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

int MemoryKeychain::readCount(const KeychainItem& item) const
{
    std::lock_guard lock(m_mutex);
    return m_reads.value(key(item));
}

} // namespace vondrel
