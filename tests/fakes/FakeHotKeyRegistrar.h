#pragma once
// A hotkey service that records what is asked of it; a test can make installing or registering
// fail, mark combinations as taken, hold back the answers to late registrations until it gives
// them, and press a hotkey by calling the installed handler.

#include "platform/HotKeyRegistrar.h"

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace fakes {

class FakeHotKeyRegistrar final : public platform::HotKeyRegistrar
{
public:
    struct Grab
    {
        quint32 keyCode, modifiers, signature, id;
    };

    qint32 installStatus = 0;
    int installs = 0;
    Handler handler;
    std::set<std::pair<quint32, quint32>> taken; // combinations another program holds
    std::map<quint64, Grab> grabs;               // live registrations by handle
    quint64 nextHandle = 100;

    qint32 installHandler(Handler h) override
    {
        ++installs;
        if (installStatus == 0)
            handler = std::move(h);
        return installStatus;
    }
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override
    {
        if (taken.count({keyCode, modifiers}))
            return {10, std::nullopt}; // the X server's BadAccess
        const quint64 handle = nextHandle++;
        grabs[handle] = {keyCode, modifiers, signature, id};
        return {0, handle};
    }
    void unregisterHotKey(quint64 handle) override { grabs.erase(handle); }

    bool answersLater = false;               // late registrations wait for answerLater()
    int lateAsks = 0;                        // late registrations asked for
    std::vector<std::function<void()>> late; // their answers, held back
    void registerHotKeyLater(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id,
                             std::function<void(Result)> done) override
    {
        ++lateAsks;
        auto answer = [=, this] { done(registerHotKey(keyCode, modifiers, signature, id)); };
        if (answersLater)
            late.push_back(answer);
        else
            answer();
    }
    void answerLater()
    {
        const auto now = std::move(late);
        late.clear();
        for (const auto &a : now)
            a();
    }

    // What the platform does when the user presses the combination: tells the handler.
    qint32 press(quint32 keyCode, quint32 modifiers)
    {
        for (const auto &[handle, g] : grabs)
            if (g.keyCode == keyCode && g.modifiers == modifiers)
                return handler ? handler(g.signature, g.id) : eventNotHandled;
        return eventNotHandled;
    }
};

} // namespace fakes
