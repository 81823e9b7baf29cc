#include "updates/FeedLoader.h"

#include "updates/Appcast.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

NetworkFeedLoader::NetworkFeedLoader() : m_network(std::make_unique<QNetworkAccessManager>()) {}

NetworkFeedLoader::~NetworkFeedLoader() = default;

void NetworkFeedLoader::cancel()
{
    ++*m_generation;
}

void NetworkFeedLoader::load(const QUrl &url, Completion completion)
{
    const quint64 generation = ++*m_generation;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30000);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Kestrin/" KESTRIN_VERSION));
    // Certificates are checked against the system's store, as Qt does by default; no error of
    // the secure connection is ever ignored.
    QNetworkReply *reply = m_network->get(request);
    auto body = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto finish = [counter = m_generation, generation, completion, done](const FeedLoader::Result &result) {
        if (*done) return;
        *done = true;
        if (generation == *counter) completion(result);
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, finish](const QUrl &to) {
        // A redirect must lead to an address the feed itself could have had.
        if (const auto why = Appcast::refusal(to)) {
            finish({{}, QStringLiteral("redirected to a refused address: ") + *why});
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, finish] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > Appcast::maxFeedBytes) {
            finish({{}, QStringLiteral("feed is larger than %1 bytes").arg(Appcast::maxFeedBytes)});
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, finish] {
        body->append(reply->readAll());
        if (body->size() > Appcast::maxFeedBytes) {
            finish({{}, QStringLiteral("feed is larger than %1 bytes").arg(Appcast::maxFeedBytes)});
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, finish] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            finish({{}, reply->errorString()});
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && (status < 200 || status > 299)) {
            finish({{}, QStringLiteral("the server answered %1").arg(status)});
            return;
        }
        body->append(reply->readAll());
        if (body->size() > Appcast::maxFeedBytes) {
            finish({{}, QStringLiteral("feed is larger than %1 bytes").arg(Appcast::maxFeedBytes)});
            return;
        }
        finish({*body, {}});
    });
}
