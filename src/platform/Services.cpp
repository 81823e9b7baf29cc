/*
 * Holds the process-wide service pointers, which install replaces as a whole; runOnMain reads the
 * dispatcher from them at each call.
 */
#include "platform/Services.h"

#include "platform/Dispatch.h"

namespace platform {

namespace {
Services g_services;
}

Services &services()
{
    return g_services;
}

void install(const Services &set)
{
    g_services = set;
}

void runOnMain(const std::function<void()> &task)
{
    Dispatch *dispatch = g_services.dispatch;
    if (!dispatch || dispatch->isMainThread())
        task();
    else
        dispatch->main().sync(task);
}

} // namespace platform
