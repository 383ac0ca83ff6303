/*
 * Keeps one running copy per settings folder through lock files and user-only local sockets.
 * acquire() first tries a lock in the fallback folder named by a hash of where the settings folder
 * leads, then the lock beside the settings; a lock held by another process makes this copy send
 * the show message to that copy's socket and return false. Each lock held gets a server that turns
 * a show line into showRequested(). After acquire(), a timer runs recheck() to retake the lock
 * beside the settings when the file at its path has changed, and to report another copy holding
 * it.
 */
#include "app/SingleInstance.h"

#include "base/FileLog.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <vector>

namespace vondrel {

namespace {

constexpr int connectMilliseconds = 2000;
constexpr int recheckMilliseconds = 5000;

// Where `path` leads, following links as far as they go, also into what is not there yet: a
// link to a volume not mounted leads where the mounted volume will be.
QString ledTo(const QString& path, int hops = 0)
{
    // An existing path resolves at once through canonicalFilePath(); otherwise a dangling link is
    // followed to its target, or the last name is kept and the parent is resolved the same way, so
    // a path under a missing folder still resolves the part that exists.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (const QString canonical = QFileInfo(absolute).canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QFileInfo info(absolute);
    // The bound of 40 hops ends a link cycle; past it the absolute path is returned as it stands.
    if (info.isSymLink() && hops < 40)
        return ledTo(info.symLinkTarget(), hops + 1);
    const QString parent = QFileInfo(absolute).path();
    if (parent == absolute || hops >= 40)
        return absolute;
    return QDir(ledTo(parent, hops + 1)).filePath(info.fileName());
}

// A lock whose file is no longer at its path (a volume mounted over it, another copy's lock
// there now) is never unlocked, as that removes whatever file its path names; its hold ends
// with the process.
void keepUntilExit(std::unique_ptr<QLockFile> lock)
{
    // The vector is never freed and its locks are never unlocked, so each lock handed here stays
    // held until the process exits.
    static auto* const kept = new std::vector<QLockFile*>;
    if (lock)
        kept->push_back(lock.release());
}

bool statOf(const QString& path, dev_t& device, ino_t& inode)
{
    struct stat st {};
    // Device and inode name the file itself, not its path, so recheck() can tell its own lock file
    // from another one now at the same path.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString fallback, QObject* parent)
    : QObject(parent), m_settingsFolder(std::move(folder)), m_fallback(std::move(fallback)),
      m_folder(m_settingsFolder)
{
    // The key is the first 16 hex digits of the SHA-256 of the resolved folder path, so two
    // spellings of one folder, or a link to it, name the same keyed lock and socket.
    m_key = QString::fromLatin1(
        QCryptographicHash::hash(ledTo(m_settingsFolder).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
    m_watch.setInterval(recheckMilliseconds);
    connect(&m_watch, &QTimer::timeout, this, &SingleInstance::recheck);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    return QFileInfo(Paths::defaultsFile()).absolutePath();
}

QString SingleInstance::fallbackFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Used only when the variable is set and the folder exists.
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return Paths::appDataDir();
}

QString SingleInstance::besideFile(const QString& name) const
{
    return m_settingsFolder + QLatin1Char('/') + name;
}

QString SingleInstance::keyedFile(const QString& suffix) const
{
    return m_fallback + QStringLiteral("/vondrel-") + m_key + suffix;
}

QString SingleInstance::socketPath() const
{
    // The socket follows the lock: beside the settings while that lock is held there, otherwise in
    // the fallback folder under the key.
    return m_folder == m_settingsFolder ? besideFile(QStringLiteral("vondrel.sock"))
                                        : keyedFile(QStringLiteral(".sock"));
}

std::unique_ptr<QLockFile> SingleInstance::tryLock(const QString& path, QLockFile::LockError& error)
{
    Paths::ensurePrivateDir(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    // With a stale time of 0 no lock is taken over for its age alone, and tryLock(0) returns at
    // once instead of waiting.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        error = QLockFile::NoError;
        return lock;
    }
    error = lock->error();
    return nullptr;
}

bool SingleInstance::takeBeside(QLockFile::LockError& error)
{
    const QString path = besideFile(QStringLiteral("vondrel.lock"));
    std::unique_ptr<QLockFile> lock = tryLock(path, error);
    if (!lock)
        return false;
    // A lock held before is kept, not unlocked, when the new one replaces it, since its path may
    // now name another copy's file.
    keepUntilExit(std::move(m_beside.lock));
    m_beside.lock = std::move(lock);
    statOf(path, m_beside.device, m_beside.inode);
    // Setting the folder before listening makes socketPath() name the socket beside the settings.
    m_folder = m_settingsFolder;
    listen(m_server, socketPath());
    return true;
}

void SingleInstance::listen(QLocalServer*& server, const QString& path)
{
    if (!server) {
        server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer* const listening = server;
        // The server is captured by value so each slot reads the server it was connected to.
        connect(server, &QLocalServer::newConnection, this, [this, listening] {
            while (QLocalSocket* socket = listening->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    // A partial line is left unread until more bytes arrive.
                    if (!socket->canReadLine()) {
                        if (socket->bytesAvailable() > 64)
                            socket->abort(); // not ours: no message is that long
                        return;
                    }
                    // Any line other than the show message is ignored; the client is disconnected
                    // after one line either way.
                    const QByteArray line = socket->readLine(64).trimmed();
                    if (line == showMessage)
                        Q_EMIT showRequested();
                    socket->disconnectFromServer();
                });
            }
        });
    }
    // Closing first lets the same server listen again, at the same or a new path, each time
    // takeBeside() succeeds.
    server->close();
    // We hold the lock, so a socket file left by a crashed copy is stale.
    QLocalServer::removeServer(path);
    if (!server->listen(path))
        FileLog::warn(QStringLiteral("App"),
                      QStringLiteral("Single-instance socket not available: ") + server->errorString());
}

void SingleInstance::askToShow(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // When no server answers within 2 s nothing is sent, and the caller still reports another
    // copy.
    if (socket.waitForConnected(connectMilliseconds)) {
        // The newline is needed: the server acts only on a whole line.
        socket.write(showMessage + '\n');
        socket.waitForBytesWritten(connectMilliseconds);
        socket.disconnectFromServer();
    }
}

bool SingleInstance::acquire()
{
    // Keyed by where the settings lead, not by the folder itself, so it stands while that
    // folder is not there.
    if (!m_fallback.isEmpty() && m_fallback != m_settingsFolder) {
        QLockFile::LockError error = QLockFile::NoError;
        m_keyed = tryLock(keyedFile(QStringLiteral(".lock")), error);
        // Only LockFailedError, a lock held by another process, counts as another copy; any other
        // error leaves m_keyed null and goes on to the lock beside the settings.
        if (error == QLockFile::LockFailedError) {
            askToShow(keyedFile(QStringLiteral(".sock")));
            return false;
        }
    }
    QLockFile::LockError error = QLockFile::NoError;
    if (!takeBeside(error)) {
        // Beside lock held by another copy: ask it to show and leave. Beside lock failing for
        // another reason: go on only when the keyed lock is held, which then stands in and moves
        // the socket to the fallback folder.
        if (error == QLockFile::LockFailedError || !m_keyed) {
            m_keyed.reset();
            askToShow(besideFile(QStringLiteral("vondrel.sock")));
            return false;
        }
        m_folder = m_fallback;
        FileLog::warn(
            QStringLiteral("App"),
            QStringLiteral("Single-instance lock not available beside the settings in %1; held in %2")
                .arg(m_settingsFolder, m_fallback));
    }
    // The keyed server listens whenever the keyed lock is held, also with the beside lock held, so
    // a later copy stopped at the keyed lock can still reach this one.
    if (m_keyed)
        listen(m_keyedServer, keyedFile(QStringLiteral(".sock")));
    m_watch.start();
    return true;
}

void SingleInstance::recheck()
{
    // Nothing more to do once another copy has been found, or when no lock is held.
    if (m_taken || (!m_keyed && !m_beside.lock))
        return;
    if (m_beside.lock) {
        dev_t device = 0;
        ino_t inode = 0;
        const bool there = statOf(besideFile(QStringLiteral("vondrel.lock")), device, inode);
        if (there && device == m_beside.device && inode == m_beside.inode)
            return;
        // The folder gone for now: the keyed lock stands meanwhile.
        if (!there && !QFileInfo(m_settingsFolder).isDir())
            return;
    }
    // Only the wording of the log line depends on this.
    const bool wasBeside = m_folder == m_settingsFolder;
    QLockFile::LockError error = QLockFile::NoError;
    if (takeBeside(error)) {
        FileLog::info(QStringLiteral("App"),
                      QStringLiteral("Single-instance lock %1 beside the settings in %2")
                          .arg(wasBeside ? QStringLiteral("taken again") : QStringLiteral("now held"),
                               m_settingsFolder));
        return;
    }
    // Any other error leaves everything as it is, and the next tick tries again.
    if (error != QLockFile::LockFailedError)
        return;
    keepUntilExit(std::move(m_beside.lock));
    // The flag ends every later recheck() and the timer stops, so takenElsewhere() is emitted at
    // most once.
    m_taken = true;
    m_watch.stop();
    FileLog::error(
        QStringLiteral("App"),
        QStringLiteral("Another copy of the app holds the settings in %1; this one saves nothing more")
            .arg(m_settingsFolder));
    Q_EMIT takenElsewhere(m_settingsFolder);
}

} // namespace vondrel
