/*
 * Keeps the host's widget windows and its gallery. Each widget is opened under an id only after
 * taking that id's lock. Windows and the gallery are delete-on-close and tracked through QPointer,
 * so closed ones drop out. allClosed is emitted once no visible widget and no gallery are left.
 * restore reopens remembered placements, and sweepTemporaries removes leftover temporary files for
 * ids that no host has locked.
 */
#include "widget/WidgetHost.h"

#include "platform/PrivateFile.h"
#include "widget/WidgetCommandLine.h"
#include "widget/WidgetGallery.h"
#include "widget/WidgetPlacements.h"
#include "widget/WidgetSnapshotReader.h"
#include "widget/WidgetText.h"
#include "widget/WidgetWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel {

WidgetHost::WidgetHost(WidgetChannel channel, KestrovaneProvider::Now now, QObject* parent)
    : QObject(parent), m_channel(std::move(channel)), m_now(std::move(now))
{
}

WidgetHost::~WidgetHost()
{
    // Windows already deleted appear as null pointers, and deleting null does nothing.
    for (const QPointer<WidgetWindow>& w : std::as_const(m_windows))
        delete w.data();
    if (m_gallery) {
        // Nothing is "all closed" while the host itself goes.
        disconnect(m_gallery, nullptr, this, nullptr);
        delete m_gallery.data();
    }
}

QList<WidgetWindow*> WidgetHost::windows() const
{
    QList<WidgetWindow*> list;
    // Pointers to windows that were deleted on close are skipped.
    for (const QPointer<WidgetWindow>& w : m_windows) {
        if (w)
            list << w.data();
    }
    return list;
}

// The first candidate is the widget name itself, then "name-2", "name-3" and so on. The first one
// that is not open here and has no placement file wins. For example, if "small" is open and
// "small-2" has a file, the result is "small-3".
QString WidgetHost::freshId(const QString& widget) const
{
    for (int n = 1;; ++n) {
        const QString id = n == 1 ? widget : QStringLiteral("%1-%2").arg(widget).arg(n);
        bool open = false;
        for (WidgetWindow* w : windows())
            open = open || w->id() == id;
        if (!open && !QFileInfo::exists(WidgetPlacements::filePath(id)))
            return id;
    }
}

WidgetWindow* WidgetHost::open(const QString& widget, const QString& requestedId)
{
    const auto variant = WidgetVariant::fromName(widget);
    const QString id = requestedId.isEmpty() ? freshId(widget) : requestedId;
    // The id is checked after it is chosen, so a requested id that is invalid is refused here.
    if (!variant || !WidgetCommandLine::isValidId(id))
        return nullptr;
    std::optional<WidgetWindow::LockFailure> failure;
    auto lock = WidgetWindow::acquireLock(id, &failure);
    if (!lock) {
        // When another host holds the lock, failure stays empty and nothing is reported.
        if (failure) {
            // This keeps the last such text; a later successful open leaves it unchanged.
            m_failure = failure->text();
            qCritical().noquote() << "Widget" << id << "not shown:" << m_failure;
            if (m_gallery)
                m_gallery->showProblem(
                    WidgetText::text("The widget cannot be added: the folder %1 cannot be written (%2).")
                        .arg(failure->folder, failure->reason));
        }
        return nullptr;
    }
    // These are the frames of the windows already open, collected before the new one exists and
    // passed to place().
    QList<QRect> taken;
    for (const WidgetWindow* other : windows())
        taken << other->frameGeometry();
    // The lock moves into the window.
    auto* window = new WidgetWindow(id, *variant, std::move(lock), m_channel, m_now);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The check is queued to the event loop instead of running inside the window's signal. It
    // looks at visibility, so a window that still exists but is hidden counts as closed.
    connect(window, &WidgetWindow::closed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { checkAllClosed(); }, Qt::QueuedConnection);
    });
    m_windows.append(window);
    window->place(taken);
    window->show();
    return window;
}

int WidgetHost::sweepTemporaries()
{
    const QString folder = WidgetPlacements::folder();
    static const QString marker = QStringLiteral(".json.");
    int removed = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const qsizetype at = name.indexOf(marker);
        // A marker at index 2 or later leaves at least one id character between the first
        // character and ".json.".
        if (!PrivateFile::isTemporaryName(name) || at < 2)
            continue;
        // Only while no host shows that widget: a live one may be writing it right now.
        const auto lock = WidgetWindow::acquireLock(name.mid(1, at - 1));
        if (!lock)
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat st {};
        // lstat with S_ISREG limits removal to regular files, so links and directories are left
        // alone. Only successful unlinks are counted.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

// Ids come sorted. open refuses any id that another host has locked.
int WidgetHost::restore()
{
    int opened = 0;
    for (const QString& id : WidgetPlacements::remembered()) {
        const auto placement = WidgetPlacements::load(id);
        if (placement && open(placement->widget, id))
            ++opened;
    }
    return opened;
}

WidgetGallery* WidgetHost::showGallery()
{
    // The gallery is built once and is only shown and raised again while it is alive.
    if (!m_gallery) {
        // The gallery's texts speak the app's language before any widget has drawn.
        if (const auto data = WidgetSnapshotReader::load(m_channel); data && !data->language.isEmpty())
            WidgetText::setLanguage(data->language);
        // A local provider is enough, since the gallery reads its snapshot only in its
        // constructor.
        KestrovaneProvider provider(m_channel, m_now);
        m_gallery = new WidgetGallery(provider);
        m_gallery->setAttribute(Qt::WA_DeleteOnClose);
        // A request from the gallery always opens the widget under a fresh id.
        connect(m_gallery, &WidgetGallery::addRequested, this,
                [this](const QString& widget) { open(widget); });
        // A widget emits destroyed() before its guarded pointers are cleared: clear it here so
        // the check sees the gallery gone (and never casts the half-destroyed object).
        connect(m_gallery, &QObject::destroyed, this, [this] {
            m_gallery.clear();
            checkAllClosed();
        });
    }
    m_gallery->show();
    m_gallery->raise();
    return m_gallery;
}

void WidgetHost::checkAllClosed()
{
    // This drops the pointers of deleted windows, so the list does not grow as widgets close.
    m_windows.removeAll(nullptr);
    bool anyVisible = false;
    for (WidgetWindow* w : windows())
        anyVisible = anyVisible || w->isVisible();
    if (!anyVisible && !m_gallery)
        emit allClosed();
}

} // namespace vondrel
