#include "app/SingleInstance.h"

#include "base/FileLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace vondrel {

namespace {

constexpr int connectMilliseconds = 2000;

} // namespace

SingleInstance::SingleInstance(QString folder, QString fallback, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_fallback(std::move(fallback))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    return QFileInfo(Paths::defaultsFile()).absolutePath();
}

QString SingleInstance::fallbackFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return Paths::appDataDir();
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/vondrel.sock");
}

bool SingleInstance::lockIn(const QString& folder)
{
    m_folder = folder;
    Paths::ensurePrivateDir(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/vondrel.lock"));
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

bool SingleInstance::acquire()
{
    bool locked = lockIn(m_folder);
    if (!locked && m_lock->error() != QLockFile::LockFailedError && !m_fallback.isEmpty() &&
        m_fallback != m_folder) {
        FileLog::warn(
            QStringLiteral("App"),
            QStringLiteral("Single-instance lock not available beside the settings in %1; held in %2")
                .arg(m_folder, m_fallback));
        locked = lockIn(m_fallback);
    }
    if (!locked) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(connectMilliseconds)) {
            socket.write(showMessage + '\n');
            socket.waitForBytesWritten(connectMilliseconds);
            socket.disconnectFromServer();
        }
        return false;
    }
    // We hold the lock, so a socket file left by a crashed copy is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        FileLog::warn(QStringLiteral("App"),
                      QStringLiteral("Single-instance socket not available: ") + m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort(); // not ours: no message is that long
                return;
            }
            const QByteArray line = socket->readLine(64).trimmed();
            if (line == showMessage)
                Q_EMIT showRequested();
            socket->disconnectFromServer();
        });
    }
}

} // namespace vondrel
