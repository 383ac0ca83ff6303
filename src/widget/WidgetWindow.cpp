/*
 * Runs one desktop widget window, plus the static helpers the host calls before it creates one.
 * acquireLock takes a per-id lock file; when that fails, it explains why by retracing the
 * filesystem steps. The constructor sets up the translucency or shape mask, the age repaints and a
 * debounced save, then reloads the timeline once. place must run before any position is saved:
 * savePlacement and moveEvent do nothing until place sets m_placed. closeEvent writes out a
 * pending save and releases the lock before it emits the widget's id as closed.
 */
#include "widget/WidgetWindow.h"

#include "platform/Paths.h"
#include "widget/WidgetPlacements.h"
#include "widget/WidgetText.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace vondrel {

namespace {

// Thirty seconds, so the minute-resolution age text never falls more than half a minute behind.
constexpr int kAgeRepaintMsecs = 30 * 1000;
// Moves that come within half a second of each other collapse into one save.
constexpr int kSaveDelayMsecs = 500;
constexpr int kScreenMargin = 24;
constexpr int kWidgetGap = 12;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the folder is not there to write in.
QString folderProblem(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // mkdir is tried only to learn an errno. A plain file in the way reports EEXIST, which is
    // turned into ENOTDIR below.
    if (::mkdir(path.constData(), 0700) != 0) {
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return errnoText(ENOTDIR);
        return errnoText(error);
    }
    // mkdir succeeding here means creating the folder was not the problem.
    return QStringLiteral("its access could not be set");
}

// Why a lock file cannot be made there: the lock's own first steps, retraced.
QString lockProblem(const QString& lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    // With O_CREAT, O_EXCL fails with EEXIST on any existing path. lstat then classifies that path
    // without following a symlink.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::lstat(path.constData(), &st) == 0) {
            // A directory gives EISDIR; a symlink or any other non-regular file gives EINVAL.
            if (!S_ISREG(st.st_mode))
                return errnoText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
            // A lock left by a host that is gone, which the folder does not let go.
            const QByteArray folder = QFile::encodeName(QFileInfo(lockPath).absolutePath());
            if (::access(folder.constData(), W_OK) != 0)
                return errnoText(errno);
            return QStringLiteral("a lock left there cannot be replaced");
        }
        return errnoText(error);
    }
    // The probe file is created, written, synced and removed again, so a failure at this point
    // comes from writing rather than creating.
    const char pidLine[] = "0\n";
    const bool written =
        ::write(fd, pidLine, sizeof pidLine - 1) == ssize_t(sizeof pidLine - 1) && ::fsync(fd) == 0;
    // errno is saved before close and unlink can overwrite it; it is used only when written is
    // false.
    const int error = errno;
    ::close(fd);
    ::unlink(path.constData());
    return written ? QStringLiteral("the lock file could not be taken") : errnoText(error);
}

// Another host shows the widget only while the process that holds the lock lives.
bool heldByLiveProcess(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString app;
    // Unreadable lock info or a missing pid counts as not held, so the caller goes on to report
    // why the lock failed.
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    // Another machine's host (a shared home) cannot be asked: its lock counts.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    // Signal 0 only probes the process. Success means the process exists, and EPERM means it
    // exists under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

WidgetWindow::WidgetWindow(const QString& id, const WidgetVariant& variant, std::unique_ptr<QLockFile> lock,
                           const WidgetChannel& channel, KestrovaneProvider::Now now, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint), m_id(id),
      m_variant(variant), m_lock(std::move(lock)), m_now(now), m_timeline(channel, now)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(variant.size());
    setWindowTitle(variant.displayName());
    // Checked once here; a mask is set only when no compositing manager is found.
    setCompositing(compositingActive());
    connect(&m_timeline, &WidgetTimeline::entryChanged, this, qOverload<>(&QWidget::update));
    // The age in the header of the medium and large widgets moves on between reads.
    if (variant.family != WidgetFamily::Small) {
        m_ageTimer.setInterval(kAgeRepaintMsecs);
        connect(&m_ageTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_ageTimer.start();
    }
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMsecs);
    connect(&m_saveTimer, &QTimer::timeout, this, &WidgetWindow::savePlacement);
    // The first read happens at once, so the entry is filled before the window is first painted;
    // the timeline's own timers take over after that.
    m_timeline.reload();
}

WidgetWindow::~WidgetWindow() = default;

QString WidgetWindow::LockFailure::text() const
{
    return QStringLiteral("the widgets folder %1 cannot be written (%2)").arg(folder, reason);
}

std::unique_ptr<QLockFile> WidgetWindow::acquireLock(const QString& id, std::optional<LockFailure>* failure)
{
    // An empty lock path gives nullptr and leaves failure untouched.
    const QString path = WidgetPlacements::lockPath(id);
    if (path.isEmpty())
        return nullptr;
    const QString folder = WidgetPlacements::folder();
    const auto refuse = [&](const QString& reason) -> std::unique_ptr<QLockFile> {
        if (failure)
            *failure = LockFailure{folder, reason};
        return nullptr;
    };
    if (!Paths::ensurePrivateDir(folder))
        return refuse(folderProblem(folder));
    auto lock = std::make_unique<QLockFile>(path);
    // A lock is stale only when its process is gone, never because it is old.
    lock->setStaleLockTime(0);
    // Zero tries once without waiting.
    if (lock->tryLock(0))
        return lock;
    // A live holder is the ordinary case of the id already being shown elsewhere, so nullptr comes
    // back without a failure. Any other error, or a holder that is not live, is explained to the
    // caller.
    if (lock->error() == QLockFile::LockFailedError && heldByLiveProcess(*lock))
        return nullptr;
    return refuse(lockProblem(path));
}

QPoint WidgetWindow::defaultPosition(const QRect& available, const QSize& size, const QList<QRect>& taken)
{
    const QRect inside = available.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
    // With a 1920×1080 available area at the origin and a 170-wide widget, inside runs from 24 to
    // 1895, so the corner is (1726, 24).
    const QPoint corner(inside.right() + 1 - size.width(), inside.top());
    // Edges to try: the screen's own, and next to each widget already there.
    QList<int> xs{corner.x()};
    QList<int> ys{corner.y()};
    // Each taken rect adds one column to its left and one row below it, each kWidgetGap away.
    for (const QRect& r : taken) {
        xs << r.left() - kWidgetGap - size.width();
        ys << r.bottom() + 1 + kWidgetGap;
    }
    // Columns run right to left in the outer loop and rows top to bottom in the inner one, so the
    // rightmost column is filled first.
    std::sort(xs.begin(), xs.end(), std::greater<>());
    std::sort(ys.begin(), ys.end());
    for (int x : std::as_const(xs)) {
        for (int y : std::as_const(ys)) {
            const QRect candidate(QPoint(x, y), size);
            if (!inside.contains(candidate))
                continue;
            const bool clear = std::none_of(taken.cbegin(), taken.cend(), [&](const QRect& r) {
                // Each taken rect is grown by kWidgetGap−1 on every side, so a candidate must keep
                // at least that many free pixels from every widget. The generated edges keep a
                // full kWidgetGap.
                return r.adjusted(-kWidgetGap + 1, -kWidgetGap + 1, kWidgetGap - 1, kWidgetGap - 1)
                    .intersects(candidate);
            });
            if (clear)
                return candidate.topLeft();
        }
    }
    // When nothing fits, the corner is used even if it covers another widget.
    return corner;
}

QPoint WidgetWindow::onScreen(const QPoint& position, const QSize& size)
{
    const QRect frame(position, size);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* s : screens) {
        // Any overlap with a screen's available area, however small, keeps the position as it is.
        if (s->availableGeometry().intersects(frame))
            return position;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return position;
    const QRect a = primary->availableGeometry();
    // std::max keeps the upper bound no lower than the lower bound when the widget is larger than
    // the screen, as std::clamp requires.
    return {std::clamp(position.x(), a.left(), std::max(a.left(), a.right() + 1 - size.width())),
            std::clamp(position.y(), a.top(), std::max(a.top(), a.bottom() + 1 - size.height()))};
}

bool WidgetWindow::compositingActive()
{
#if QT_CONFIG(xcb)
    // The question is asked only over an X11 connection; every other platform falls through to
    // true.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // A compositing manager owns the selection "_NET_WM_CM_S<screen>".
        xcb_connection_t* connection = x11->connection();
        // When the question cannot be asked, compositing is assumed, which leaves the translucent
        // background without a mask.
        if (!connection)
            return true;
        // Only screen number 0 is queried.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(0);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return true;
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool active = owner && owner->owner != XCB_NONE;
        // xcb replies are allocated for the caller to free, and free of a null owner reply does
        // nothing.
        free(owner);
        free(atom);
        return active;
    }
#endif
    // Wayland always composes; elsewhere the translucent background is taken as working.
    return true;
}

void WidgetWindow::setCompositing(bool compositing)
{
    if (compositing) {
        clearMask();
        return;
    }
    QPainterPath shape;
    // The mask is a polygon approximating the rounded corners, with hard edges and no
    // antialiasing.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size())), kWidgetCornerRadius, kWidgetCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

bool WidgetWindow::placesItself()
{
    // Wayland does not let a client place its windows.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void WidgetWindow::place(const QList<QRect>& taken)
{
    // Loaded even where the window places itself, because whether a record exists decides below
    // whether a placement is written.
    const auto remembered = WidgetPlacements::load(m_id);
    if (!placesItself()) {
        if (remembered && remembered->position) {
            move(onScreen(*remembered->position, size()));
        } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
            move(defaultPosition(primary->availableGeometry(), size(), taken));
        }
    }
    // savePlacement and moveEvent do nothing until this is set.
    m_placed = true;
    // A restored widget's file already says all this; only a new widget or a move by the user
    // is written.
    if (!remembered)
        savePlacement();
}

QMenu* WidgetWindow::contextMenu()
{
    // Built on first use and parented to the window. The QPointer becomes null if the menu is
    // deleted first.
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->addAction(WidgetText::text("Remove Widget"), this, &WidgetWindow::removeWidget);
    }
    return m_menu;
}

void WidgetWindow::removeWidget()
{
    // m_removed stops any later save, including the one in closeEvent, so the forgotten placement
    // is not written back.
    m_removed = true;
    m_saveTimer.stop();
    WidgetPlacements::forget(m_id);
    close();
}

void WidgetWindow::savePlacement()
{
    if (m_removed || !m_placed)
        return;
    WidgetPlacement p{m_variant.name, std::nullopt};
    // Where the window places itself, only the variant name is stored, with no position.
    if (!placesItself())
        p.position = pos();
    WidgetPlacements::save(m_id, p);
}

void WidgetWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The recording is kept for lastRecording.
    m_recording = WidgetRenderer::paint(painter, m_variant, m_timeline.entry(), m_now(), palette());
}

void WidgetWindow::mousePressEvent(QMouseEvent* event)
{
    // Buttons other than the left one get QWidget's default handling.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QWindow* w = windowHandle();
    // When the window system moves the window itself, no drag offset is kept, so mouseMoveEvent
    // does nothing.
    if (w && w->startSystemMove())
        return;
    // Where the window manager cannot move it, follow the pointer.
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Only the fallback drag moves the window, and only while the left button is held.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent*)
{
    // Any button release ends the fallback drag.
    m_dragOffset.reset();
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu()->popup(event->globalPos());
}

void WidgetWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Each move restarts the half-second timer, so a drag is saved once, after it stops.
    if (m_placed)
        m_saveTimer.start();
}

void WidgetWindow::closeEvent(QCloseEvent* event)
{
    // A move still waiting on the timer is written now instead of being dropped.
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        savePlacement();
    }
    // The lock is released before closed is emitted, so the same id can be locked again in this
    // process.
    m_lock.reset();
    QWidget::closeEvent(event);
    emit closed(m_id);
}

} // namespace vondrel
