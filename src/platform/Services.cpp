#include "platform/Services.h"

namespace platform {

namespace {
Services g_services;
}

Services &services() { return g_services; }

void install(const Services &set) { g_services = set; }

} // namespace platform
