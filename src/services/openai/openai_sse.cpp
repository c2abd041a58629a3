/*
 * Turns a byte stream into text lines and picks the payload out of data lines. Decoder state, the
 * partial line and the CR flag carry over between feed() calls; finish() hands out the
 * unterminated rest.
 */
#include "services/openai/openai_sse.h"

QStringList SseLineSplitter::feed(const QByteArray& bytes)
{
    QStringList lines;
    const QString text = m_decoder.decode(bytes);
    for (const QChar c : text) {
        if (c == u'\n') {
            if (m_lastWasCr) {
                // The LF of a CR LF pair (possibly split between pieces).
                m_lastWasCr = false;
                continue;
            }
            lines.append(m_partial);
            m_partial.clear();
        } else if (c == u'\r') {
            // The line ends here without waiting for an LF: "a\r" yields "a" at once, and a "\n"
            // opening the next piece is then skipped.
            lines.append(m_partial);
            m_partial.clear();
            m_lastWasCr = true;
        } else {
            m_lastWasCr = false;
            m_partial.append(c);
        }
    }
    return lines;
}

QStringList SseLineSplitter::finish()
{
    QStringList lines;
    if (!m_partial.isEmpty())
        lines.append(m_partial);
    m_partial.clear();
    m_lastWasCr = false;
    return lines;
}

std::optional<QString> sseDataPayload(const QString& line)
{
    static const QString prefix = QStringLiteral("data:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    return line.mid(prefix.size()).trimmed();
}
