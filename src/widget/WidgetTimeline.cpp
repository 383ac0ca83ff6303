#include "widget/WidgetTimeline.h"

#include <QDir>
#include <QFileInfo>

namespace vondrel {

WidgetTimeline::WidgetTimeline(WidgetChannel channel, KestrovaneProvider::Now now, QObject* parent)
    : QObject(parent), m_channel(channel), m_provider(channel, now), m_now(now)
{
    m_reloadTimer.setSingleShot(true);
    // A coarse timer may report (and fire) up to 5 % past its interval.
    m_reloadTimer.setTimerType(Qt::PreciseTimer);
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setInterval(kQuietMsecs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &WidgetTimeline::reload);
    connect(&m_quietTimer, &QTimer::timeout, this, &WidgetTimeline::reload);
    m_maxWaitTimer.setSingleShot(true);
    m_maxWaitTimer.setInterval(kMaxWaitMsecs);
    connect(&m_maxWaitTimer, &QTimer::timeout, this, &WidgetTimeline::reload);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WidgetTimeline::snapshotChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &WidgetTimeline::snapshotChanged);
}

void WidgetTimeline::snapshotChanged()
{
    // Each change re-arms the quiet timer, so a burst of writes gives one read; the first
    // change of a burst also starts a deadline, so writes that never pause still show.
    m_quietTimer.start();
    if (!m_maxWaitTimer.isActive())
        m_maxWaitTimer.start();
}

QStringList WidgetTimeline::watchedPaths() const
{
    return m_watcher.directories() + m_watcher.files();
}

int WidgetTimeline::msecsToReload() const
{
    return m_reloadTimer.isActive() ? m_reloadTimer.remainingTime() : -1;
}

void WidgetTimeline::reload()
{
    m_quietTimer.stop();
    m_maxWaitTimer.stop();
    const KestrovaneTimeline timeline = m_provider.timeline(WidgetContext{false});
    KestrovaneEntry next = timeline.entries.value(0);
    // A snapshot there but unreadable (torn, mangled, too big) is one being written or broken:
    // the last sound figures stay until a readable one comes. Gone, it shows as gone.
    if (!next.data && m_entry.data && QFileInfo::exists(m_channel.filePath()))
        next.data = m_entry.data;
    m_entry = next;
    const qint64 wait = std::clamp<qint64>(m_now().msecsTo(timeline.reloadDate), 0,
                                           qint64(KestrovaneProvider::kReloadMinutes) * 60 * 1000);
    m_reloadTimer.start(int(wait));
    watch();
    emit entryChanged();
}

void WidgetTimeline::watch()
{
    const QStringList old = watchedPaths();
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    const QString file = m_channel.filePath();
    if (file.isEmpty())
        return;
    // While the folder is missing, watch the nearest folder above it that exists, so its
    // creation is seen.
    QString dir = QFileInfo(file).absolutePath();
    while (!QFileInfo(dir).isDir()) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            return;
        dir = up;
    }
    m_watcher.addPath(dir);
    if (QFileInfo(file).isFile())
        m_watcher.addPath(file);
}

} // namespace vondrel
