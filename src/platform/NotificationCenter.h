#pragma once
// Named in-process notifications ("AppSettingsDidChange", "KestrinUpdatesDidChange").
// Observers run synchronously on the posting thread, or are hopped to a queue they name.

#include <QString>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class Queue;

class NotificationCenter
{
public:
    using Observer = std::function<void()>;
    using Token = quint64;

    // `queue` null: the observer runs on the thread that posts.
    Token observe(const QString &name, Queue *queue, Observer observer);
    void remove(Token token);
    void post(const QString &name);

private:
    struct Entry
    {
        QString name;
        Queue *queue;
        Observer observer;
    };
    std::mutex m_mutex; // the centre is shared by every thread
    std::map<Token, Entry> m_entries;
    Token m_next = 1;
};

} // namespace platform
