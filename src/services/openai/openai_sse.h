#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

/// Splits a byte stream that arrives in pieces into text lines. Lines end at
/// LF, CR LF or CR, also when a CR ends one piece and its LF starts the next.
/// UTF-8 is decoded with state, so a character split between pieces is whole.
class SseLineSplitter {
public:
    /// The lines completed by `bytes`; hasError() afterwards tells whether the
    /// bytes were valid UTF-8 so far.
    QStringList feed(const QByteArray& bytes);
    /// The last line when the body ended without a line end (none when empty).
    QStringList finish();
    bool hasError() const { return m_decoder.hasError(); }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_partial;
    bool m_lastWasCr = false;
};

/// The text of a "data:" line (after the prefix, trimmed); none for every other line.
std::optional<QString> sseDataPayload(const QString& line);
