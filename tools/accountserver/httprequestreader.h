// Incremental reader of one HTTP/1.1 request with bounded header and body sizes.
#pragma once

#include <QByteArray>
#include <QMap>

class HttpRequestReader
{
public:
    enum State { NeedMore, Complete, Bad, TooLarge, LengthRequired, Unsupported, ExpectationFailed };

    // maxHeader: bytes up to the blank line; maxJsonBody / maxUploadBody: Content-Length limits for
    // ordinary requests and for "/base/file/..." uploads.
    HttpRequestReader(int maxHeader, qint64 maxJsonBody, qint64 maxUploadBody);

    // Appends data and parses what has arrived; once Complete or an error, further data is ignored.
    State feed(const QByteArray &data);
    State state() const { return m_state; }

    QByteArray method() const { return m_method; }
    // The path as sent (percent-encoded), without a query.
    QByteArray rawPath() const { return m_path; }
    // Header value by lower-case name.
    QByteArray header(const QByteArray &lowerName) const { return m_headers.value(lowerName); }
    QByteArray body() const { return m_body; }
    // True once the header is read and asks for "100 Continue" before the client sends the body.
    bool expectsContinue() const { return m_headerDone && m_expectContinue; }

private:
    State parseHeader(int end);

    int m_maxHeader;
    qint64 m_maxJsonBody;
    qint64 m_maxUploadBody;
    State m_state = NeedMore;
    QByteArray m_buffer;
    bool m_headerDone = false;
    bool m_expectContinue = false;
    qint64 m_contentLength = 0;
    QByteArray m_method;
    QByteArray m_path;
    QMap<QByteArray, QByteArray> m_headers;
    QByteArray m_body;
};
