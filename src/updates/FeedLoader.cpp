#include "updates/FeedLoader.h"

#include "updates/Appcast.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

namespace {

// The system's certificate store as Qt finds it, together with the certificates that
// OpenSSL's own variables SSL_CERT_FILE and SSL_CERT_DIR name, which Qt's backend does not
// read itself: where a machine's administrator points them, feeds are checked against them too.
QSslConfiguration secureConfiguration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QStringList dirs = qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts);
    if (file.isEmpty() && dirs.isEmpty()) return conf;
    // A list of its own replaces Qt's look-up of the system's store: the store goes in first.
    conf.setCaCertificates(QSslConfiguration::systemCaCertificates());
    if (!file.isEmpty()) conf.addCaCertificates(file, QSsl::Pem);
    for (const QString &dir : dirs)
        conf.addCaCertificates(dir + QStringLiteral("/*.pem"), QSsl::Pem,
                               QSslCertificate::PatternSyntax::Wildcard);
    return conf;
}

} // namespace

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
    if (url.scheme() == QStringLiteral("https")) request.setSslConfiguration(secureConfiguration());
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
