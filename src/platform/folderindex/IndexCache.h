#pragma once
// The folder index on disk: a versioned, checksummed binary file, so the first query after a
// start is answered at once. A damaged, foreign or outdated file is never trusted.

#include "platform/folderindex/FolderTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folderindex {

namespace IndexCache {

// Stores the tree without its gone entries, by writing a temporary file and renaming it.
// `freshAt` (nanoseconds of the real-time clock) is when the tree was last known to match the
// disk: a folder modified since then may have changed.
bool save(const std::string &file, const FolderTree &tree, const std::string &home,
          std::int64_t freshAt = 0);
// Stores a tree given entry by entry, in index order, without holding it whole: `entries`
// hands every entry to the `Add` it is given. `count`, `namesSize` and `foldedSize` (the text
// bytes without terminators) must be what it hands over; false, and no file, otherwise.
struct Sizes
{
    std::uint64_t count = 0, namesSize = 0, foldedSize = 0;
};
using Add =
    std::function<void(std::uint32_t parent, std::string_view name, std::string_view folded)>;
bool save(const std::string &file, const Sizes &sizes,
          const std::function<void(const Add &add)> &entries, const std::string &home,
          std::int64_t freshAt = 0);
// Nothing when the file is missing, unreadable, of another version or for another home folder,
// or fails any consistency check. `freshAt` receives the stored time.
std::optional<FolderTree> load(const std::string &file, const std::string &home,
                               std::int64_t *freshAt = nullptr);

} // namespace IndexCache

} // namespace folderindex
