/*
 * Plays the server side of HTTP inside the test process, so that a client runs against a real TCP
 * connection. Bytes from each connection gather in a buffer of their own, are cut into whole
 * requests, logged, and handed to the handler, which writes its answer to the socket. Connections
 * and data arrive through Qt's event loop, so a test has to keep that loop turning, for example
 * with the spin helpers at the end, before it looks at the log.
 */
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>

/// One request as the loopback server saw it.
struct RecordedHttpRequest {
    QByteArray method;
    QByteArray path;
    /// Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

/// A tiny HTTP/1.1 server on 127.0.0.1 for client tests: records every
/// request and lets the test answer it at once, in pieces, or never.
class LoopbackHttpServer {
public:
    using Handler = std::function<void(const RecordedHttpRequest&, QTcpSocket*)>;

    LoopbackHttpServer()
    {
        // Port 0 lets the system pick a free port, so tests running side by side don't collide;
        // baseUrl() reads the chosen number back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Shared with the lambda below, so a half-received request survives between two
                // readyRead signals and connections don't mix their bytes.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    parse(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<RecordedHttpRequest>& requests() const { return m_requests; }
    /// The socket of the latest request (for answers sent later).
    QTcpSocket* lastSocket() const { return m_lastSocket.data(); }

    // Without a length the client can find the end of the body only when the connection closes, so
    // the caller must close the socket. A length of 0 still writes Content-Length, because the
    // optional is tested and not its number.
    static QByteArray head(int status, const QByteArray& contentType, std::optional<qint64> length)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType + "\r\n";
        if (length)
            out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
        else
            out += "Connection: close\r\n";
        return out + "\r\n";
    }
    static void answer(QTcpSocket* socket, int status, const QByteArray& body,
                       const QByteArray& contentType = "application/json")
    {
        socket->write(head(status, contentType, body.size()) + body);
        socket->flush();
    }
    /// Answers every request with the same status and body.
    void answerAll(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
    {
        setHandler([status, body, contentType](const RecordedHttpRequest&, QTcpSocket* socket) {
            answer(socket, status, body, contentType);
        });
    }

    /// Off: the log keeps no request bodies (long runs with many files).
    void setKeepBodies(bool keep) { m_keepBodies = keep; }

private:
    void parse(QTcpSocket* socket, QByteArray& buffer)
    {
        // One read may hold several requests or just a part of one. An incomplete request stays in
        // the buffer untouched until more bytes come.
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            RecordedHttpRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line's "\r\n\r\n": with end at 100 and a length of 20, the
            // request is whole at 124 bytes.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            // Empties the copy in the log; the handler below still gets the full body.
            if (!m_keepBodies)
                m_requests.last().body.clear();
            m_lastSocket = socket;
            if (m_handler)
                m_handler(request, socket);
            else
                answer(socket, 404, "{}");
        }
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedHttpRequest> m_requests;
    QPointer<QTcpSocket> m_lastSocket;
    bool m_keepBodies = true;
};

/// Runs the event loop until `done` holds (a guard of 20 s stops a hung test).
inline bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer guard(20'000);
    while (!done() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass delivers events still queued once the condition holds, and the condition is
    // then asked again, so a timeout shows as false.
    QCoreApplication::processEvents();
    return done();
}

template <class T>
bool spinUntilFinished(const QFuture<T>& future)
{
    return spinUntil([&future] { return future.isFinished(); });
}
