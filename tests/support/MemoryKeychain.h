#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QList>
#include <condition_variable>
#include <mutex>

namespace vondrel {

// An in-process keychain for tests, with switches that make it fail like a real one.
class MemoryKeychain : public Keychain {
public:
    KeychainRead read(const KeychainItem& item) override;
    KeychainWrite write(const KeychainItem& item, const QByteArray& secret) override;
    KeychainWrite remove(const KeychainItem& item) override;

    void setUnavailable(bool unavailable); // reads and writes fail
    void setWritesFail(bool fail);         // only writes and removals fail
    // Only the writes at these positions from now on fail (1 = the next write).
    void failWritesAt(const QList<int>& ordinalsFromNow);
    // The writes at these positions from now on land and yet report a failure, as a write whose
    // answer was lost does.
    void landWritesAt(const QList<int>& ordinalsFromNow);
    bool contains(const KeychainItem& item) const;
    QByteArray secret(const KeychainItem& item) const;
    void set(const KeychainItem& item, const QByteArray& secret); // bypasses the switches
    int writeCount() const;
    // Keeps the items in this file from now on, read now and rewritten after each change
    // (through the private-file writer), so a store outlives the process that wrote it.
    void persistTo(const QString& file);
    int readCount(const KeychainItem& item) const; // reads tried, failed ones included
    int readCount() const;                         // of every item
    // Writes wait while held, so a test can act while a store job is surely under way.
    void holdWrites();
    void releaseWrites();
    void releaseOneWrite(); // the write waiting now goes through; later ones stay held
    bool hasHeldWrite() const;
    // Reads wait while held; waitForHeldRead() returns once one is waiting.
    void holdReads();
    void waitForHeldRead();
    bool hasHeldRead() const;
    void releaseReads();

private:
    static QString key(const KeychainItem& item);
    // With m_mutex held: false (nothing changed) when the file could not be written.
    bool commit(const QHash<QString, QByteArray>& items);
    QString m_file;
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_items;
    bool m_unavailable = false;
    bool m_writesFail = false;
    int m_writes = 0;
    QHash<QString, int> m_reads;
    int m_attempts = 0; // writes tried, failed ones included
    QList<int> m_failingAttempts;
    QList<int> m_landingAttempts;
    bool m_held = false;
    int m_passes = 0; // held writes let through by releaseOneWrite()
    bool m_readsHeld = false;
    int m_readsWaiting = 0;
    int m_writesWaiting = 0;
    std::condition_variable m_release;
};

} // namespace vondrel
