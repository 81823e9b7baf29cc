#pragma once
// The folder index's data: per folder its parent, its name and its folded name, in flat arrays.
// Parents always come before their children, so subtree questions are one forward pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folderindex {

class FolderTree
{
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    std::uint32_t size() const { return std::uint32_t(m_parent.size()); }
    // Room for `entries` entries in all, and `textBytes` more bytes of names and folded names.
    void reserve(std::size_t entries, std::size_t textBytes);
    // A root entry's name is its full absolute path.
    std::uint32_t addRoot(std::string_view path);
    std::uint32_t add(std::uint32_t parent, std::string_view name, std::string_view folded);

    std::uint32_t parent(std::uint32_t i) const { return m_parent[i]; }
    std::string_view name(std::uint32_t i) const;
    std::string_view folded(std::uint32_t i) const;
    bool isGone(std::uint32_t i) const { return !m_gone.empty() && m_gone[i]; }
    std::uint32_t goneCount() const { return m_goneCount; }
    // Marks the entries and everything below them as gone.
    void markGone(const std::vector<std::uint32_t> &entries);

    std::string path(std::uint32_t i) const;
    std::vector<std::uint32_t> roots() const;
    // Entries that are not gone whose folded name contains `foldedWord`, in index order.
    std::vector<std::uint32_t> find(std::string_view foldedWord) const;

    // A copy without the gone entries; `remap` (optional) receives old index -> new or none.
    FolderTree compacted(std::vector<std::uint32_t> *remap = nullptr) const;

    // Raw arrays, for the cache file.
    const std::vector<std::uint32_t> &parents() const { return m_parent; }
    const std::vector<std::uint32_t> &nameEnds() const { return m_nameEnd; }
    const std::vector<std::uint32_t> &foldedEnds() const { return m_foldedEnd; }
    const std::string &names() const { return m_names; }
    const std::string &foldedNames() const { return m_folded; }
    // Rebuilds a tree from raw arrays, checking every invariant; nothing on any inconsistency.
    static std::optional<FolderTree> fromParts(std::vector<std::uint32_t> parents,
                                               std::vector<std::uint32_t> nameEnds,
                                               std::vector<std::uint32_t> foldedEnds,
                                               std::string names, std::string folded);

    // Bytes held by the arrays beyond the name texts themselves.
    std::size_t overheadBytes() const;

private:
    void findRange(std::string_view word, std::uint32_t first, std::uint32_t last,
                   std::vector<std::uint32_t> &out) const;
    std::uint32_t start(const std::vector<std::uint32_t> &ends, std::uint32_t i) const
    {
        return i == 0 ? 0 : ends[i - 1] + 1;
    }

    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_nameEnd;   // offset of the NUL after each name
    std::vector<std::uint32_t> m_foldedEnd; // offset of the NUL after each folded name
    std::string m_names;                    // names, each followed by NUL
    std::string m_folded;                   // folded names, each followed by NUL
    std::vector<std::uint8_t> m_gone;       // empty while nothing is gone
    std::uint32_t m_goneCount = 0;
};

} // namespace folderindex
