#pragma once
// Installs a set of platform services for the length of a scope and puts back the set that was
// installed before, so no test leaves its fakes behind for the next one.

#include "platform/Services.h"

#include <concepts>

namespace fakes {

class ScopedServices
{
public:
    // Installs `set` as it stands.
    explicit ScopedServices(const platform::Services &set) : m_saved(platform::services())
    {
        platform::install(set);
    }

    // Installs a copy of the current set after `fill` has replaced the members it names.
    template <typename Fill>
        requires std::invocable<Fill &, platform::Services &>
    explicit ScopedServices(Fill fill) : m_saved(platform::services())
    {
        platform::Services set = m_saved;
        fill(set);
        platform::install(set);
    }

    ~ScopedServices() { restore(); }

    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;

    // Puts the saved set back now, for a test that must go on without its fakes; the scope's
    // end then leaves the services alone.
    void restore()
    {
        if (!m_restored)
            platform::install(m_saved);
        m_restored = true;
    }

    const platform::Services &saved() const { return m_saved; }

private:
    platform::Services m_saved;
    bool m_restored = false;
};

} // namespace fakes
