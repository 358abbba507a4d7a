// SPDX-License-Identifier: GPL-3.0-or-later
// A one-at-a-time HTTP download of a small text, answered with the text or a failure and never both.
#include "HttpGet.h"

#include <QAuthenticator>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <tuple>
#include <utility>

namespace appearance {

namespace {
// What the network side may hold for the reply before it is read. Unbounded, it reads a chunked body ahead
// of the cap as fast as the server sends it.
constexpr qint64 kReadBufferBytes = 16 * 1024;
} // namespace

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {
    connect(&FManager, &QNetworkAccessManager::authenticationRequired, this, &THTTPGet::Answer);
    FDeadline.setSingleShot(true);
    connect(&FDeadline, &QTimer::timeout, this, [this] {
        if (FReply)
            Fail();
    });
}

THTTPGet::~THTTPGet() {
    Abort();
}

bool THTTPGet::IsFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool THTTPGet::GetString() {
    if (Busy() || !IsFetchable(URL))
        return false;
    QNetworkRequest request(URL);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect from https down to http would hand the text (and a later password) to anyone on the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TimeoutMs);
    FBody.clear();
    FAnswered = false;
    FReply = FManager.get(request);
    FReply->setReadBufferSize(kReadBufferBytes);
    FDeadline.start(DeadlineMs);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &THTTPGet::CheckLength);
    connect(FReply, &QNetworkReply::readyRead, this, &THTTPGet::ReadSome);
    connect(FReply, &QNetworkReply::finished, this, &THTTPGet::Finish);
    return true;
}

void THTTPGet::Abort() {
    if (FReply)
        Release();
}

// A declared length past the cap is refused before its body is waited for.
void THTTPGet::CheckLength() {
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MaxSize)
        Fail();
}

// The body is taken as it comes, so that one without a declared length still stops at the cap.
void THTTPGet::ReadSome() {
    FBody += FReply->readAll();
    if (FBody.size() > MaxSize)
        Fail();
}

void THTTPGet::Finish() {
    const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (FReply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        Fail();
        return;
    }
    FBody += FReply->readAll();
    if (FBody.size() > MaxSize) {
        Fail();
        return;
    }
    const QString text = QString::fromUtf8(FBody);
    Release();
    emit DoneString(text);
}

void THTTPGet::Fail() {
    Release();
    emit Error();
}

// The reply is cut loose before it is aborted, so that its own finished signal reaches nobody.
void THTTPGet::Release() {
    FDeadline.stop();
    QNetworkReply* reply = std::exchange(FReply, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    FBody.clear();
}

// Credentials go once per download and only to the address they were given for, not to a host a redirect
// names; a server that refuses them gets no second try.
void THTTPGet::Answer(QNetworkReply* reply, QAuthenticator* authenticator) {
    if (reply != FReply || FAnswered || (Username.isEmpty() && Password.isEmpty()))
        return;
    const auto origin = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return std::tuple(scheme, url.host().toLower(), url.port(scheme == QLatin1String("https") ? 443 : 80));
    };
    if (origin(reply->url()) != origin(URL))
        return;
    FAnswered = true;
    authenticator->setUser(Username);
    authenticator->setPassword(Password);
}

} // namespace appearance
