#include "app/SingleInstance.h"

#include "base/FileLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace vondrel {

namespace {

constexpr int connectMilliseconds = 2000;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_lock(m_folder + QStringLiteral("/vondrel.lock"))
{
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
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

bool SingleInstance::acquire()
{
    Paths::ensurePrivateDir(m_folder);
    if (!m_lock.tryLock(0)) {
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
