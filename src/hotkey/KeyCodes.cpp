/*
 * Finds which key types a given character by translating key codes until one matches, first on the
 * current layout, then on an ASCII-capable one, and otherwise returns the caller's fallback.
 * Lookups run on the main thread, where matches are cached until the layout changes.
 */
#include "hotkey/KeyCodes.h"

#include "platform/Dispatch.h"
#include "platform/Keyboard.h"
#include "platform/Services.h"

#include <map>
#include <memory>
#include <optional>

namespace KeyCodes {

namespace {

// Touched on the main thread only.
std::map<QString, quint16> cache;
// Bumped by a reset, so that an observer installed before it no longer empties the new cache.
quint64 generation = 0;
// Empty at first, so it differs from generation 0 and the first lookup installs the observer.
std::optional<quint64> observedGeneration;

std::optional<quint16> search(platform::Keyboard &keyboard, platform::Keyboard::Layout layout,
                              const QString &key)
{
    // The lowest matching code wins. The key must already be lower-case.
    for (quint16 code = 0; code <= 127; ++code) {
        const QString text = keyboard.translate(code, layout);
        if (!text.isEmpty() && text.toLower() == key) return code;
    }
    return std::nullopt;
}

quint16 lookup(const QString &character, int fallback)
{
    platform::Keyboard *keyboard = platform::services().keyboard;
    if (!keyboard) return quint16(fallback);
    if (observedGeneration != generation) {
        observedGeneration = generation;
        keyboard->observeLayoutChanges([installedAt = generation] {
            if (installedAt == generation) cache.clear();
        });
    }
    const QString key = character.toLower();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto found = search(*keyboard, platform::Keyboard::Layout::current, key);
    // On a Cyrillic layout no key types "v", but the ASCII-capable layout has one.
    if (!found) found = search(*keyboard, platform::Keyboard::Layout::asciiCapable, key);
    // Not cached, since another call may pass a different fallback.
    if (!found) return quint16(fallback);
    cache[key] = *found;
    return *found;
}

} // namespace

quint16 code(const QString &character, int fallback)
{
    quint16 result = quint16(fallback);
    platform::runOnMain([&] { result = lookup(character, fallback); });
    return result;
}

void resetForTesting()
{
    cache.clear();
    ++generation;
}

} // namespace KeyCodes
