/*
 * A guard object flips a process-wide switch that the replacement renameat2 reads on each call,
 * while a counter keeps the refusals.
 */
#include "support/RenameFlags.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h> // RENAME_NOREPLACE

namespace {
std::atomic<bool> refusing{false};
std::atomic<int> refused{0};
} // namespace

extern "C" int renameat2(int oldDir, const char *oldPath, int newDir, const char *newPath,
                         unsigned int flags) noexcept
{
    if ((flags & RENAME_NOREPLACE) && refusing.load()) {
        ++refused;
        errno = EINVAL;
        return -1;
    }
    return int(::syscall(SYS_renameat2, oldDir, oldPath, newDir, newPath, flags));
}

namespace testsupport {

NoReplaceRefused::NoReplaceRefused()
{
    // Cleared before refusing starts, so the count covers this guard alone and stays readable
    // after it ends. Guards must not overlap: the first to end stops the refusals for both.
    refused = 0;
    refusing = true;
}

NoReplaceRefused::~NoReplaceRefused()
{
    refusing = false;
}

int NoReplaceRefused::refusals()
{
    return refused.load();
}

} // namespace testsupport
