#pragma once
// The parallel walk that fills a FolderTree: one open/getdents64 listing per folder, no stat
// where the entry type answers, symbolic links never followed, failures skipped quietly.

#include "platform/folderindex/FolderTree.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace folderindex {

namespace TreeWalker {

struct Options
{
    std::string home;     // for the Library rule; empty: no such rule
    unsigned threads = 0; // 0: one per core, at most 32
    // Called for each folder just after it is opened and before it is listed, so a watch set
    // there misses nothing; returns the watch id or -1. Runs on the walking threads.
    std::function<int(const std::string &path)> watch;
    const std::atomic<bool> *cancelled = nullptr;
    std::atomic<std::uint64_t> *counted = nullptr; // folders found so far, for progress
};

struct Start
{
    std::uint32_t entry; // already in the tree
    std::string path;    // its full path
    bool root = false;   // a root may itself be a link to a folder; nothing below it is followed
};

struct Watched
{
    std::uint32_t entry;
    int watch;
};

// What a walk found, held in the walking threads' own buffers until it is handed over.
class Found
{
public:
    Found();
    Found(Found &&) noexcept;
    Found &operator=(Found &&) noexcept;
    ~Found();

    std::uint64_t count() const;       // folders found below the starts
    std::uint64_t nameBytes() const;   // of their names, without terminators
    std::uint64_t foldedBytes() const; // of their folded names, without terminators

    using Add =
        std::function<void(std::uint32_t parent, std::string_view name, std::string_view folded)>;
    // Hands every folder found to `add`, breadth first from each start, so that every parent
    // comes before its children; the first gets the entry `first`, the next `first + 1`, and so
    // on (as FolderTree::add numbers them). Returns the watches set, by those entries.
    std::vector<Watched> handOver(std::uint32_t first, const Add &add) const;

private:
    friend Found find(const std::vector<Start> &, const Options &);
    struct State;
    std::unique_ptr<State> d;
};

// Lists everything below each start.
Found find(const std::vector<Start> &starts, const Options &options);

// Lists everything below each start and appends it to `tree` (parents before children).
// Returns the watches that `options.watch` set, by entry.
std::vector<Watched> walk(FolderTree &tree, const std::vector<Start> &starts,
                          const Options &options);

// The subfolders of one folder that the index keeps (the skip rules applied); false when the
// folder cannot be opened. Used to re-list a folder after a change.
bool listFolders(const std::string &path, const std::string &home, std::vector<std::string> &names,
                 int *error = nullptr);

// Whether the index skips a folder of this name inside `parentPath`: hidden folders, packages,
// node_modules and the user's Library outside its cloud areas can never be shown; /proc, /sys,
// /dev and /run hold no user folders.
bool skips(std::string_view name, std::string_view parentPath, const std::string &home);

} // namespace TreeWalker

} // namespace folderindex
