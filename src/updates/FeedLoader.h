#pragma once
// Fetches the update feed. The network loader asks over HTTPS with the system's certificate
// store, follows no redirect to a less safe address, and stops reading a feed that grows past
// Appcast::maxFeedBytes. Main thread only; the completion runs there, once.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

class FeedLoader
{
public:
    struct Result
    {
        QByteArray body;
        QString error; // set when nothing usable arrived
    };
    using Completion = std::function<void(const Result &)>;

    virtual ~FeedLoader() = default;
    virtual void load(const QUrl &url, Completion completion) = 0;
    // Drops the request in flight; its completion never runs.
    virtual void cancel() = 0;
};

class NetworkFeedLoader final : public FeedLoader
{
public:
    NetworkFeedLoader();
    ~NetworkFeedLoader() override;
    void load(const QUrl &url, Completion completion) override;
    void cancel() override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Shared with the replies' handlers, which may outlive this loader by a turn of the loop.
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};
