#pragma once
// The folder index's data: per folder its parent, its name and its folded name, in flat arrays.
// Parents always come before their children, so subtree questions are one forward pass.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folderindex {

class FolderTree
{
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // The arrays of a tree read in place from memory that `owner` keeps (a mapped cache file).
    struct Arrays
    {
        std::uint32_t count = 0;
        const std::uint32_t *parents = nullptr;
        const std::uint32_t *nameEnds = nullptr;
        const std::uint32_t *foldedEnds = nullptr;
        std::string_view names;
        std::string_view folded;
    };

    std::uint32_t size() const { return m_owner ? m_view.count : std::uint32_t(m_parent.size()); }
    // Room for `entries` entries in all, and `textBytes` more bytes of names and folded names.
    void reserve(std::size_t entries, std::size_t textBytes);
    // A root entry's name is its full absolute path.
    std::uint32_t addRoot(std::string_view path);
    std::uint32_t add(std::uint32_t parent, std::string_view name, std::string_view folded);

    std::uint32_t parent(std::uint32_t i) const { return parentData()[i]; }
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
    std::span<const std::uint32_t> parents() const { return {parentData(), size()}; }
    std::span<const std::uint32_t> nameEnds() const { return {nameEndData(), size()}; }
    std::span<const std::uint32_t> foldedEnds() const { return {foldedEndData(), size()}; }
    std::string_view names() const { return m_owner ? m_view.names : std::string_view(m_names); }
    std::string_view foldedNames() const
    {
        return m_owner ? m_view.folded : std::string_view(m_folded);
    }
    // Rebuilds a tree from raw arrays, checking every invariant; nothing on any inconsistency.
    static std::optional<FolderTree> fromParts(std::vector<std::uint32_t> parents,
                                               std::vector<std::uint32_t> nameEnds,
                                               std::vector<std::uint32_t> foldedEnds,
                                               std::string names, std::string folded);
    // A tree over arrays held elsewhere, read in place and copied only when the tree is first
    // changed; the same checks as fromParts, run in parallel.
    static std::optional<FolderTree> fromArrays(std::shared_ptr<const void> owner, Arrays arrays);

    // Bytes held by the arrays beyond the name texts themselves.
    std::size_t overheadBytes() const;

private:
    void findRange(std::string_view word, std::uint32_t first, std::uint32_t last,
                   std::vector<std::uint32_t> &out) const;
    static std::uint32_t start(const std::uint32_t *ends, std::uint32_t i)
    {
        return i == 0 ? 0 : ends[i - 1] + 1;
    }
    const std::uint32_t *parentData() const { return m_owner ? m_view.parents : m_parent.data(); }
    const std::uint32_t *nameEndData() const
    {
        return m_owner ? m_view.nameEnds : m_nameEnd.data();
    }
    const std::uint32_t *foldedEndData() const
    {
        return m_owner ? m_view.foldedEnds : m_foldedEnd.data();
    }
    // Copies arrays read in place into the tree's own, before a change.
    void own();
    // Collects the root entries of arrays made elsewhere.
    void findRoots();

    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_nameEnd;   // offset of the NUL after each name
    std::vector<std::uint32_t> m_foldedEnd; // offset of the NUL after each folded name
    std::string m_names;                    // names, each followed by NUL
    std::string m_folded;                   // folded names, each followed by NUL
    std::vector<std::uint8_t> m_gone;       // empty while nothing is gone
    std::uint32_t m_goneCount = 0;
    std::vector<std::uint32_t> m_rootEntries; // every entry without a parent, in order
    std::shared_ptr<const void> m_owner; // set while the arrays are read in place
    Arrays m_view;
};

} // namespace folderindex
