#pragma once
// Makes renameat2 refuse RENAME_NOREPLACE in this test process, as NFS, CephFS, 9p and FUSE
// volumes without rename2 do: the test binary's own renameat2 stands in for the C library's (the
// way an LD_PRELOAD shim would) and passes every other call straight to the kernel.

namespace testsupport {

class NoReplaceRefused
{
public:
    NoReplaceRefused();
    ~NoReplaceRefused();
    NoReplaceRefused(const NoReplaceRefused &) = delete;
    NoReplaceRefused &operator=(const NoReplaceRefused &) = delete;

    // How many renames asked for the flag and were refused.
    static int refusals();
};

} // namespace testsupport
