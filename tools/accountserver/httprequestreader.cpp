/*
 * Collects the bytes of one HTTP request over successive feed() calls and reports when it is whole
 * or has to be refused. feed() buffers until the blank line, has parseHeader() check the header
 * and set the body length, then waits for exactly that many body bytes. The first state other than
 * NeedMore is final, so a reader serves one request and cannot be reused.
 */
#include "httprequestreader.h"

#include <QList>

HttpRequestReader::HttpRequestReader(int maxHeader, qint64 maxJsonBody, qint64 maxUploadBody)
    : m_maxHeader(maxHeader), m_maxJsonBody(maxJsonBody), m_maxUploadBody(maxUploadBody)
{
}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray &data)
{
    if (m_state != NeedMore)
        return m_state;
    m_buffer.append(data);
    if (!m_headerDone) {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > m_maxHeader)
                return m_state = TooLarge;
            return NeedMore;
        }
        // The 4 counts the blank line itself: with a limit of 100, a separator found at 96 passes
        // and one at 97 is TooLarge, even when everything arrived in one call.
        if (end + 4 > m_maxHeader)
            return m_state = TooLarge;
        const State s = parseHeader(end);
        if (s != NeedMore)
            return m_state = s;
        // Only body bytes stay in the buffer from here on, so its size can be compared with
        // m_contentLength directly.
        m_buffer.remove(0, end + 4);
        m_headerDone = true;
    }
    if (m_buffer.size() > m_contentLength)
        return m_state = Bad;   // pipelined or excess bytes: one request per connection
    if (m_buffer.size() < m_contentLength)
        return NeedMore;
    m_body = m_buffer;
    m_buffer.clear();
    return m_state = Complete;
}

HttpRequestReader::State HttpRequestReader::parseHeader(int end)
{
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    if (lines.isEmpty())
        return Bad;
    QByteArray requestLine = lines.first();
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/1."))
        return Bad;
    m_method = parts[0];
    m_path = parts[1];
    const int query = m_path.indexOf('?');
    if (query >= 0)
        m_path.truncate(query);
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return Bad;
        m_headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    if (m_headers.contains("transfer-encoding"))
        return Unsupported;
    const QByteArray expect = m_headers.value("expect").toLower();
    if (!expect.isEmpty() && expect != "100-continue")
        return ExpectationFailed;
    m_expectContinue = !expect.isEmpty();
    // Without a length only POST is refused. For other methods m_contentLength stays 0, so a
    // single byte after the header makes feed() return Bad.
    if (!m_headers.contains("content-length"))
        return m_method == "POST" ? LengthRequired : NeedMore;
    bool ok = false;
    const QByteArray lengthText = m_headers.value("content-length");
    m_contentLength = lengthText.toLongLong(&ok);
    // toLongLong() accepts a sign, so "+5" would pass as 5 without the look at the text.
    if (!ok || m_contentLength < 0 || lengthText.startsWith('+') || lengthText.startsWith('-'))
        return Bad;
    const qint64 limit = m_path.startsWith("/base/file/") ? m_maxUploadBody : m_maxJsonBody;
    if (m_contentLength > limit)
        return TooLarge;
    return NeedMore;
}
