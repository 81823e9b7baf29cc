/*
 * Posts a named notification by copying the matching entries under the lock and running them after
 * its release, so an observer may itself observe, remove or post.
 */
#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"

#include <vector>

namespace platform {

NotificationCenter::Token NotificationCenter::observe(const QString &name, Queue *queue,
                                                      Observer observer)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_next++;
    m_entries.emplace(token, Entry{name, queue, std::move(observer)});
    return token;
}

void NotificationCenter::remove(Token token)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(token);
}

void NotificationCenter::post(const QString &name)
{
    // Targets follow token order, which is registration order; an entry removed after this copy
    // still gets the notification.
    std::vector<Entry> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[token, entry] : m_entries)
            if (entry.name == name)
                targets.push_back(entry);
    }
    for (const Entry &entry : targets) {
        if (entry.queue)
            entry.queue->async(entry.observer);
        else
            entry.observer();
    }
}

} // namespace platform
