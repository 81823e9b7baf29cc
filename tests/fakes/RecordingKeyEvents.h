#pragma once
// Synthetic keys for tests: records every key and text posted, with the virtual time it was
// posted at, and fails on request.

#include "platform/Clock.h"
#include "platform/KeyEvents.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace fakes {

class RecordingKeyEvents final : public platform::KeyEvents
{
public:
    struct Event
    {
        enum Kind { keyPress, unicodeText } kind;
        quint16 virtualKey = 0;
        quint64 flags = 0;
        QString text;
        double at = 0;
    };

    explicit RecordingKeyEvents(platform::Clock *clock = nullptr) : m_clock(clock) {}

    bool postKey(quint16 virtualKey, quint64 flags) override
    {
        events.push_back({Event::keyPress, virtualKey, flags, {}, now()});
        if (onKey) onKey(virtualKey, flags);
        return !failKeys;
    }
    bool postText(const QString &t) override
    {
        events.push_back({Event::unicodeText, 0, 0, t, now()});
        return !failText;
    }
    quint64 heldModifiers() override { return held; }
    bool available() const override { return isAvailable; }
    bool isAvailable = true;

    // "key:5/0x120000", "text:abc"
    QStringList summary() const
    {
        QStringList out;
        for (const Event &e : events)
            out.append(e.kind == Event::keyPress
                           ? QStringLiteral("key:%1/0x%2").arg(e.virtualKey).arg(e.flags, 0, 16)
                           : QStringLiteral("text:") + e.text);
        return out;
    }

    std::vector<Event> events;
    std::function<void(quint16, quint64)> onKey; // lets a test react to a keystroke
    bool failKeys = false;
    bool failText = false;
    quint64 held = 0;

private:
    double now() const { return m_clock ? m_clock->uptime() : 0; }
    platform::Clock *m_clock;
};

} // namespace fakes
