#pragma once

#include "loopback_http.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

/// A resumable upload endpoint (tus 1.0.0) on 127.0.0.1 for client tests:
/// creation (POST), chunks (PATCH) and offset queries (HEAD) below one path,
/// with faults on demand. Runs on its own LoopbackHttpServer or is mounted
/// into another fake through handle(); on the loopback backend:
///
///     tus.setBaseUrl(backend.baseUrl());
///     backend.mount([&](const RecordedHttpRequest& r, QTcpSocket* s) { return tus.handle(r, s); });
///     tus.onComplete([&](const LoopbackTus::Upload& u) { backend.putObject(…from u.metadata…, u.bytes); });
class LoopbackTus {
public:
    /// How the creation answer names the upload URL: on this server, as a
    /// path alone, not at all, on a plain-http host elsewhere, on this
    /// machine under another name, or on this machine's other port.
    enum class Location { absolute, barePath, missing, foreignHttp, otherHost, otherPort };

    /// What the fake does to one chunk request instead of taking it whole.
    struct ChunkFault {
        enum class Kind {
            /// Takes the chunk as usual.
            pass,
            /// Answers `status` with `body`; nothing is stored.
            status,
            /// Stores only the first `accept` bytes and confirms that offset.
            partial,
            /// Closes the connection without an answer; nothing is stored.
            drop,
            /// Stores nothing and never answers.
            stall,
        };
        Kind kind = Kind::status;
        int status = 409;
        QByteArray body = "offset mismatch";
        qint64 accept = 0;
    };

    /// One upload as the fake holds it.
    struct Upload {
        qint64 length = 0;
        /// The metadata pairs, values decoded from Base64.
        QMap<QByteArray, QByteArray> metadata;
        qint64 offset = 0;
        /// The stored bytes (only while keepBytes() is on).
        QByteArray bytes;
        /// SHA-256 over everything stored, in order.
        QByteArray sha256;
        bool complete() const { return offset == length; }
    };

    explicit LoopbackTus(QByteArray endpointPath = "/storage/v1/upload/resumable")
        : m_endpoint(std::move(endpointPath))
    {
    }

    /// Serves on `server` alone (other paths answer 404).
    void attach(LoopbackHttpServer& server)
    {
        m_base = server.baseUrl();
        server.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) {
            if (!handle(request, socket))
                LoopbackHttpServer::answer(socket, 404, "{}");
        });
    }
    /// The scheme and host absolute locations name (set by attach()).
    void setBaseUrl(const QUrl& base) { m_base = base; }
    QByteArray endpointPath() const { return m_endpoint; }

    // --- behaviour ---
    void setCreationStatus(int status) { m_creationStatus = status; }
    void setLocation(Location location) { m_location = location; }
    /// Off: uploads keep only their hash (large files).
    void setKeepBytes(bool keep) { m_keepBytes = keep; }
    /// The next chunk requests meet these faults, one each, in order.
    void queueChunkFaults(std::initializer_list<ChunkFault> faults) { m_faults.insert(m_faults.end(), faults); }
    /// Once `after` chunk requests have been taken, every chunk request is
    /// dropped until the next offset query arrives (a client's own
    /// transparent resend is dropped as well).
    void dropChunksUntilHead(int after = 0)
    {
        m_dropUntilHead = true;
        m_dropAfter = after;
    }
    /// Every chunk request is dropped (a connection that never comes back).
    void dropAllChunks(bool on = true) { m_dropAll = on; }
    /// The next `count` offset queries are dropped without an answer.
    void dropHeads(int count) { m_headDrops = count; }
    /// Called once an upload has all its bytes (only with keepBytes()).
    void onComplete(std::function<void(const Upload&)> done) { m_onComplete = std::move(done); }

    // --- what happened ---
    const QList<Upload>& uploads() const { return m_uploads; }
    /// Requests of this endpoint, in order of arrival.
    const QList<RecordedHttpRequest>& requests() const { return m_requests; }
    int count(const QByteArray& method) const
    {
        int n = 0;
        for (const RecordedHttpRequest& r : m_requests)
            n += r.method == method ? 1 : 0;
        return n;
    }
    /// The "Upload-Offset" of each chunk request, in order.
    QList<qint64> chunkOffsets() const
    {
        QList<qint64> out;
        for (const RecordedHttpRequest& r : m_requests)
            if (r.method == "PATCH")
                out.append(r.headers.value("upload-offset").toLongLong());
        return out;
    }
    /// The socket of a stalled chunk (to close it from the test), if any.
    QTcpSocket* stalledSocket() const { return m_stalled.data(); }

    /// Answers the request when it belongs to this endpoint.
    bool handle(const RecordedHttpRequest& request, QTcpSocket* socket)
    {
        const QByteArray path = request.path.left(request.path.indexOf('?') < 0 ? request.path.size()
                                                                                   : request.path.indexOf('?'));
        if (path != m_endpoint && !path.startsWith(QByteArray(m_endpoint + '/')))
            return false;
        RecordedHttpRequest kept = request;
        if (!m_keepBytes)
            kept.body = QByteArray::number(request.body.size()) + " bytes";
        m_requests.append(kept);
        if (request.headers.value("tus-resumable") != "1.0.0") {
            reply(socket, 412, {}, "Tus-Resumable 1.0.0 required");
            return true;
        }
        if (request.method == "POST" && path == m_endpoint)
            create(request, socket);
        else if (request.method == "PATCH")
            patch(path, request, socket);
        else if (request.method == "HEAD")
            head(path, socket);
        else
            reply(socket, 405, {}, {});
        return true;
    }

private:
    static void reply(QTcpSocket* socket, int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                      const QByteArray& body, bool headOnly = false)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nTus-Resumable: 1.0.0\r\n";
        for (const auto& [name, value] : headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(headOnly ? 0 : body.size()) + "\r\n\r\n";
        if (!headOnly)
            out += body;
        socket->write(out);
        socket->flush();
    }

    /// The upload a request path names; none for an unknown one.
    Upload* uploadAt(const QByteArray& path)
    {
        bool ok = false;
        const int index = path.mid(m_endpoint.size() + 1).toInt(&ok);
        return ok && index >= 0 && index < m_uploads.size() ? &m_uploads[index] : nullptr;
    }

    void create(const RecordedHttpRequest& request, QTcpSocket* socket)
    {
        if (m_creationStatus != 201) {
            reply(socket, m_creationStatus, {}, "creation refused");
            return;
        }
        Upload upload;
        upload.length = request.headers.value("upload-length").toLongLong();
        for (const QByteArray& pair : request.headers.value("upload-metadata").split(',')) {
            const QList<QByteArray> parts = pair.trimmed().split(' ');
            upload.metadata.insert(parts.value(0), QByteArray::fromBase64(parts.value(1)));
        }
        m_uploads.append(upload);
        m_hashes.push_back(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256));
        const QByteArray path = m_endpoint + '/' + QByteArray::number(m_uploads.size() - 1);
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (m_location == Location::absolute)
            headers.append({"Location", m_base.toEncoded() + path});
        else if (m_location == Location::barePath)
            headers.append({"Location", path});
        else if (m_location == Location::foreignHttp)
            headers.append({"Location", "http://files.example.org" + path});
        else if (m_location == Location::otherHost)
            headers.append({"Location", "http://localhost:" + QByteArray::number(m_base.port()) + path});
        else if (m_location == Location::otherPort)
            headers.append({"Location", "http://127.0.0.1:9" + path});
        reply(socket, 201, headers, {});
    }

    void patch(const QByteArray& path, const RecordedHttpRequest& request, QTcpSocket* socket)
    {
        Upload* upload = uploadAt(path);
        if (!upload) {
            reply(socket, 404, {}, "no such upload");
            return;
        }
        if (m_dropUntilHead && m_dropAfter > 0) {
            --m_dropAfter;
        } else if (m_dropAll || m_dropUntilHead) {
            socket->abort();
            return;
        }
        std::optional<ChunkFault> fault;
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        }
        if (fault && fault->kind == ChunkFault::Kind::drop) {
            socket->abort();
            return;
        }
        if (fault && fault->kind == ChunkFault::Kind::stall) {
            m_stalled = socket;
            return;
        }
        if (fault && fault->kind == ChunkFault::Kind::status) {
            reply(socket, fault->status, {}, fault->body);
            return;
        }
        if (request.headers.value("content-type") != "application/offset+octet-stream") {
            reply(socket, 415, {}, "wrong content type");
            return;
        }
        if (request.headers.value("upload-offset").toLongLong() != upload->offset) {
            reply(socket, 409, {}, "offset mismatch");
            return;
        }
        QByteArrayView taken(request.body);
        if (fault && fault->kind == ChunkFault::Kind::partial)
            taken = taken.first(std::min<qint64>(fault->accept, taken.size()));
        if (upload->offset + taken.size() > upload->length) {
            reply(socket, 413, {}, "beyond upload length");
            return;
        }
        const auto index = std::size_t(upload - m_uploads.data());
        m_hashes[index]->addData(taken);
        upload->offset += taken.size();
        if (m_keepBytes)
            upload->bytes += taken.toByteArray();
        if (upload->complete()) {
            upload->sha256 = m_hashes[index]->result();
            if (m_onComplete && m_keepBytes)
                m_onComplete(*upload);
        }
        reply(socket, 204, {{"Upload-Offset", QByteArray::number(upload->offset)}}, {});
    }

    void head(const QByteArray& path, QTcpSocket* socket)
    {
        m_dropUntilHead = false;
        if (m_headDrops > 0) {
            --m_headDrops;
            socket->abort();
            return;
        }
        Upload* upload = uploadAt(path);
        if (!upload) {
            reply(socket, 404, {}, {}, true);
            return;
        }
        reply(socket, 200,
              {{"Upload-Offset", QByteArray::number(upload->offset)},
               {"Upload-Length", QByteArray::number(upload->length)},
               {"Cache-Control", "no-store"}},
              {}, true);
    }

    QByteArray m_endpoint;
    QUrl m_base;
    int m_creationStatus = 201;
    Location m_location = Location::absolute;
    bool m_keepBytes = true;
    std::deque<ChunkFault> m_faults;
    bool m_dropUntilHead = false;
    int m_dropAfter = 0;
    bool m_dropAll = false;
    int m_headDrops = 0;
    std::function<void(const Upload&)> m_onComplete;
    QList<Upload> m_uploads;
    std::vector<std::unique_ptr<QCryptographicHash>> m_hashes;
    QList<RecordedHttpRequest> m_requests;
    QPointer<QTcpSocket> m_stalled;
};
