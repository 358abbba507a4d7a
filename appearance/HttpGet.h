// SPDX-License-Identifier: GPL-3.0-or-later
// A one-at-a-time HTTP download of a small text, answered with the text or a failure and never both.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QAuthenticator;
class QNetworkReply;

namespace appearance {

// The whole of an answer, however slowly it drips in, arrives within this time or is given up.
inline constexpr int kWholeAnswerMs = 30000;

// Fetches URL over http or https (any content type, never from a cache) and hands back its body decoded as
// UTF-8. Username and Password are given only when the server asks for them, and only to the host of URL.
// A body beyond MaxSize bytes, a status outside 2xx, an answer not whole within DeadlineMs or any network
// fault ends in Error.
class THTTPGet : public QObject {
    Q_OBJECT
public:
    explicit THTTPGet(QObject* parent = nullptr);
    // Abandons a running download: nothing is delivered afterwards.
    ~THTTPGet() override;

    QUrl URL;
    QString Username;
    QString Password;
    qint64 MaxSize = 64 * 1024;
    // No byte for this long ends the download.
    int TimeoutMs = 30000;
    // The whole answer takes no longer than this, counted from the request.
    int DeadlineMs = kWholeAnswerMs;

    bool Busy() const { return FReply != nullptr; }
    // Starts the download. False, with nothing sent and no signal to follow, while another one runs or when
    // URL is not an http or https address.
    bool GetString();
    // Ends a running download silently.
    void Abort();

    static bool IsFetchable(const QUrl& url);

signals:
    void DoneString(const QString& text);
    void Error();

private:
    void ReadSome();
    void CheckLength();
    void Finish();
    void Fail();
    void Release();
    void Answer(QNetworkReply* reply, QAuthenticator* authenticator);

    QNetworkAccessManager FManager;
    QNetworkReply* FReply = nullptr;
    QTimer FDeadline;
    QByteArray FBody;
    bool FAnswered = false;
};

} // namespace appearance
