/*
 * Keeps secrets in a hash keyed by service, account attribute and account, guarded by one mutex,
 * with test switches that refuse or delay reads and writes. Each change builds a new hash and goes
 * through commit(). Once persistTo() has named a file, commit() writes the whole hash there as
 * JSON of base64 values before adopting it. Holds park read() and write() on the shared condition
 * variable m_release until the matching release call. Write positions for failWritesAt() and
 * landWritesAt() are counted by m_attempts, which only write() advances.
 */
#include "MemoryKeychain.h"

#include "platform/PrivateFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel {

// Called with m_mutex held. The file is written before m_items changes, so a failed write leaves
// both file and memory as they were.
bool MemoryKeychain::commit(const QHash<QString, QByteArray>& items)
{
    if (!m_file.isEmpty()) {
        QJsonObject o;
        for (auto it = items.constBegin(); it != items.constEnd(); ++it)
            o.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
        if (!PrivateFile::writeAtomically(m_file, QJsonDocument(o).toJson(QJsonDocument::Compact)))
            return false;
    }
    m_items = items;
    return true;
}

void MemoryKeychain::persistTo(const QString& file)
{
    // m_file is set even when the file cannot be opened; the next change then creates it with the
    // current items, which stay as they are.
    std::lock_guard lock(m_mutex);
    m_file = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Content that is not a JSON object yields an empty object, so the loop below leaves no items
    // at all.
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    m_items.clear();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        m_items.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
}

QString MemoryKeychain::key(const KeychainItem& item)
{
    // The three parts are joined with U+001F, e.g. service "s", attribute "a" and account "x" give
    // s\x1Fa\x1Fx.
    return item.service + QChar(0x1F) + item.accountAttribute + QChar(0x1F) + item.account;
}

KeychainRead MemoryKeychain::read(const KeychainItem& item)
{
    std::unique_lock lock(m_mutex);
    if (m_readsHeld) {
        // Counted and notified before sleeping, so waitForHeldRead(), waiting on the same
        // condition variable, wakes and sees a waiting read.
        ++m_readsWaiting;
        m_release.notify_all();
        m_release.wait(lock, [this] { return !m_readsHeld; });
        --m_readsWaiting;
    }
    // Counted before the availability check, so refused reads count too.
    ++m_reads[key(item)];
    if (m_unavailable)
        return {LookupStatus::unavailable, {}, QStringLiteral("keychain unavailable (test)")};
    const auto it = m_items.constFind(key(item));
    if (it == m_items.constEnd())
        return {LookupStatus::notFound, {}, {}};
    return {LookupStatus::found, *it, {}};
}

void MemoryKeychain::holdWrites()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void MemoryKeychain::releaseWrites()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_passes = 0;
    }
    m_release.notify_all();
}

void MemoryKeychain::releaseOneWrite()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_passes;
    }
    m_release.notify_all();
}

void MemoryKeychain::holdReads()
{
    std::lock_guard lock(m_mutex);
    m_readsHeld = true;
}

void MemoryKeychain::waitForHeldRead()
{
    std::unique_lock lock(m_mutex);
    m_release.wait(lock, [this] { return m_readsWaiting > 0; });
}

bool MemoryKeychain::hasHeldRead() const
{
    std::lock_guard lock(m_mutex);
    return m_readsWaiting > 0;
}

bool MemoryKeychain::hasHeldWrite() const
{
    std::lock_guard lock(m_mutex);
    return m_writesWaiting > 0;
}

void MemoryKeychain::releaseReads()
{
    {
        std::lock_guard lock(m_mutex);
        m_readsHeld = false;
    }
    m_release.notify_all();
}

KeychainWrite MemoryKeychain::write(const KeychainItem& item, const QByteArray& secret)
{
    std::unique_lock lock(m_mutex);
    if (m_held) {
        ++m_writesWaiting;
        // Wakes when writes are released, or while still held once releaseOneWrite() has added a
        // pass. A pass is spent only in the second case, and releaseWrites() zeroes the count.
        m_release.wait(lock, [this] { return !m_held || m_passes > 0; });
        if (m_held)
            --m_passes;
        --m_writesWaiting;
    }
    // Attempts count before any refusal: with m_attempts at 3, failWritesAt({1, 3}) makes attempts
    // 4 and 6 fail.
    ++m_attempts;
    if (m_unavailable || m_writesFail || m_failingAttempts.contains(m_attempts))
        return {false, QStringLiteral("keychain write refused (test)")};
    QHash<QString, QByteArray> next = m_items;
    next.insert(key(item), secret);
    if (!commit(next))
        return {false, QStringLiteral("keychain file not written")};
    ++m_writes;
    // The change is already committed and counted in m_writes here, yet the caller is told it
    // failed.
    if (m_landingAttempts.contains(m_attempts))
        return {false, QStringLiteral("keychain write landed, its answer lost (test)")};
    return {true, {}};
}

KeychainWrite MemoryKeychain::remove(const KeychainItem& item)
{
    // Removals neither wait on holdWrites() nor advance m_attempts, so failWritesAt() and
    // landWritesAt() positions count write() calls only.
    std::lock_guard lock(m_mutex);
    if (m_unavailable || m_writesFail)
        return {false, QStringLiteral("keychain delete refused (test)")};
    QHash<QString, QByteArray> next = m_items;
    next.remove(key(item));
    if (!commit(next))
        return {false, QStringLiteral("keychain file not written")};
    ++m_writes;
    return {true, {}};
}

void MemoryKeychain::failWritesAt(const QList<int>& ordinalsFromNow)
{
    std::lock_guard lock(m_mutex);
    // Each call replaces the earlier positions; they are stored as absolute attempt numbers.
    m_failingAttempts.clear();
    for (const int ordinal : ordinalsFromNow)
        m_failingAttempts.append(m_attempts + ordinal);
}

void MemoryKeychain::landWritesAt(const QList<int>& ordinalsFromNow)
{
    std::lock_guard lock(m_mutex);
    m_landingAttempts.clear();
    for (const int ordinal : ordinalsFromNow)
        m_landingAttempts.append(m_attempts + ordinal);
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
    QHash<QString, QByteArray> next = m_items;
    next.insert(key(item), secret);
    // Skips every switch and hold; if a persist file cannot be written, nothing changes.
    commit(next);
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

int MemoryKeychain::readCount() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const int reads : m_reads)
        total += reads;
    return total;
}

} // namespace vondrel
