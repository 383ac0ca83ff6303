/*
 * A small HTTP/1.1 server over QTcpServer for tests. Each socket's bytes are buffered until the
 * headers and the Content-Length body are complete. The request is then recorded and answered by
 * the next queued response, else the handler, else a 500. An answer can be withheld, aborted,
 * delayed, or held behind an HttpGate that the test releases from any thread. The mutexes guard
 * what both the test's thread and the server's own thread touch; the socket buffers are used only
 * on the server's thread.
 */
#include "LoopbackHttpServer.h"

#include <QMutexLocker>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <optional>
#include <pthread.h>

namespace vondrel::test {

HttpResponse HttpResponse::json(const QByteArray& body, int status)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

HttpResponse HttpResponse::text(const QByteArray& body, int status)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    return r;
}

bool HttpGate::reached() const
{
    QMutexLocker lock(&m_mutex);
    return m_reached;
}

bool HttpGate::released() const
{
    QMutexLocker lock(&m_mutex);
    return m_released;
}

void HttpGate::release()
{
    {
        QMutexLocker lock(&m_mutex);
        // A second release does nothing, so wasReleased is emitted at most once.
        if (m_released)
            return;
        m_released = true;
    }
    // Emitted after the non-recursive mutex is unlocked, so slots that call released() do not
    // deadlock.
    emit wasReleased();
}

void HttpGate::markReached()
{
    {
        QMutexLocker lock(&m_mutex);
        m_reached = true;
    }
    emit wasReached();
}

HttpResponse HttpResponse::heldBy(std::shared_ptr<HttpGate>& out) const
{
    // The copy keeps the status, headers, body and options; only the gate is new.
    HttpResponse held = *this;
    held.gate = std::make_shared<HttpGate>();
    out = held.gate;
    return held;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (!m_thread)
        return;
    // Back to the creator's thread, so the sockets and the listener end where they are deleted.
    QThread* home = QThread::currentThread();
    // moveToThread() has to run on the object's current thread, so the move is done on the server
    // thread while this thread blocks; only then is that thread stopped.
    QMetaObject::invokeMethod(
        this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void LoopbackHttpServer::runOnOwnThread()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("loopback-http"));
    m_thread->start();
    // Children move too, so the listener and the sockets parented to this object go along.
    moveToThread(m_thread.get());
    // The CPU clock id has to be read on the server thread itself; blocking makes sure
    // m_threadClock is set before this returns.
    QMetaObject::invokeMethod(
        this, [this] { pthread_getcpuclockid(pthread_self(), &m_threadClock); },
        Qt::BlockingQueuedConnection);
}

double LoopbackHttpServer::ownThreadCpuMs() const
{
    if (!m_thread)
        return 0;
    timespec t{};
    if (clock_gettime(m_threadClock, &t) != 0)
        return 0;
    // 1 s and 500000000 ns give 1500 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QList<HttpRequest> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int LoopbackHttpServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

QUrl LoopbackHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackHttpServer::enqueue(const HttpResponse& response)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(response);
}

void LoopbackHttpServer::setHandler(std::function<HttpResponse(const HttpRequest&)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

void LoopbackHttpServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Sockets parented here move and are deleted with the server.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { tryHandle(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::tryHandle(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Without the blank line ending the headers, the bytes stay buffered for the next readyRead.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    HttpRequest request;
    // Lines are split on '\n' and trimmed, which drops the '\r' of each CRLF.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length counts as 0. If the headers end at offset 100 with length 5, 109
    // bytes are needed.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Bytes past the body are dropped with the buffer; answer() closes the connection after one
    // request anyway.
    buffer.clear();

    // The handler runs unlocked: it may look at the requests itself.
    std::optional<HttpResponse> queued;
    std::function<HttpResponse(const HttpRequest&)> handler;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        if (!m_queue.isEmpty())
            queued = m_queue.takeFirst();
        else
            handler = m_handler;
    }
    HttpResponse response;
    if (queued)
        response = *queued;
    else if (handler)
        response = handler(request);
    else
        response = HttpResponse::text("no response scripted", 500);

    // No answer is sent and the socket stays open until the client closes it.
    if (response.neverReply)
        return;
    if (response.gate) {
        // The gate may be released from the test's thread while the server runs on its own.
        QPointer<QTcpSocket> target(socket);
        // The flag stops a second send when the release signal and the call below both arrive.
        auto sent = std::make_shared<bool>(false);
        const auto send = [this, target, response, sent] {
            if (target && !*sent) {
                *sent = true;
                answer(target, response);
            }
        };
        // With the socket as context, the connection ends when the socket is deleted; the QPointer
        // covers calls already queued.
        connect(response.gate.get(), &HttpGate::wasReleased, socket, send, Qt::QueuedConnection);
        response.gate->markReached();
        // A gate released before it was reached emitted its signal before this connection existed,
        // so the send is queued directly.
        if (response.gate->released())
            QMetaObject::invokeMethod(socket, send, Qt::QueuedConnection);
        return;
    }
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, [this, socket, response] { answer(socket, response); });
    else
        answer(socket, response);
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const HttpResponse& response)
{
    if (response.hangUp) {
        socket->abort();
        return;
    }
    // The reason phrase is always "Status"; clients go by the code.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    bool framed = false;
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        framed = framed || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
                 name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    // A script that frames its body itself (a short body, a chunked one) keeps its framing.
    if (!framed)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // disconnectFromHost() waits for pending writes before closing, so the whole answer is sent.
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

} // namespace vondrel::test
