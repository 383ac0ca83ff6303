#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <ctime>
#include <functional>
#include <memory>

class QThread;

namespace vondrel::test {

// An answer held until the test lets it go, so a test orders a request's end against its own
// steps without a delay. Shared by the response that names it; thread-safe.
class HttpGate : public QObject {
    Q_OBJECT
public:
    // True once a request has taken the response that holds this gate.
    bool reached() const;
    bool released() const;
    // Sends the held answer (at once for a request that reaches the gate later).
    void release();

signals:
    void wasReached();
    void wasReleased();

private:
    friend class LoopbackHttpServer;
    void markReached();
    mutable QMutex m_mutex;
    bool m_reached = false;
    bool m_released = false;
};

struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;         // wait before answering
    bool hangUp = false;     // close the connection without an answer
    bool neverReply = false; // keep the connection open and silent (time-outs)
    std::shared_ptr<HttpGate> gate; // answer only once the gate is released

    // The same answer, held behind a new gate; the gate is the test's handle on it.
    HttpResponse heldBy(std::shared_ptr<HttpGate>& out) const;

    static HttpResponse json(const QByteArray& body, int status = 200);
    static HttpResponse text(const QByteArray& body, int status = 200);
};

// A scripted HTTP/1.1 server on 127.0.0.1 for tests: answers each request with the next
// queued response (or the handler's), records every request, closes after each answer.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    QUrl url() const; // http://127.0.0.1:<port>
    void enqueue(const HttpResponse& response);
    void setHandler(std::function<HttpResponse(const HttpRequest&)> handler);
    QList<HttpRequest> requests() const;
    int requestCount() const;

    // From now on the server answers on a thread of its own (call it once, before any request,
    // on a server without a parent), so a benchmark can tell the server's CPU time from the
    // client's. The handler then runs on that thread.
    void runOnOwnThread();
    // CPU time the server's own thread has used, in ms; 0 when it runs on its creator's thread.
    double ownThreadCpuMs() const;

private:
    void onConnection();
    void tryHandle(class QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpResponse& response);

    QTcpServer m_server{this}; // a child, so that it moves with the server to its thread
    std::unique_ptr<QThread> m_thread;
    clockid_t m_threadClock{};
    mutable QMutex m_mutex; // the queue, handler and requests, reached from both threads
    QList<HttpResponse> m_queue;
    std::function<HttpResponse(const HttpRequest&)> m_handler;
    QList<HttpRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace vondrel::test
