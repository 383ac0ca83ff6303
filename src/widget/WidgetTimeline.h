#pragma once

#include "widget/KestrovaneEntry.h"
#include "widget/KestrovaneProvider.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace vondrel {

// Keeps one widget's entry current: read anew on start, 15 minutes after each read, and
// shortly after the snapshot's folder changes (the app replaces the file by a rename, which
// would drop a watch on the file itself).
class WidgetTimeline : public QObject {
    Q_OBJECT
public:
    WidgetTimeline(WidgetChannel channel, KestrovaneProvider::Now now, QObject* parent = nullptr);

    const KestrovaneEntry& entry() const { return m_entry; }
    // The folder being watched: the snapshot's, or the nearest existing one above it.
    QStringList watchedPaths() const;
    // Milliseconds until the next scheduled read; -1 when none is scheduled.
    int msecsToReload() const;

    static constexpr int kQuietMsecs = 300;
    // The longest a read waits while changes keep coming.
    static constexpr int kMaxWaitMsecs = 2000;

public slots:
    void reload();

signals:
    void entryChanged();

private:
    void snapshotChanged();
    void watch();

    WidgetChannel m_channel;
    KestrovaneProvider m_provider;
    KestrovaneProvider::Now m_now;
    KestrovaneEntry m_entry;
    QFileSystemWatcher m_watcher;
    QTimer m_reloadTimer;
    QTimer m_quietTimer;
    QTimer m_maxWaitTimer;
};

} // namespace vondrel
