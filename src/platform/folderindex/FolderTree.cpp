#include "platform/folderindex/FolderTree.h"

#include "platform/folderindex/WorkerPool.h"

#include <algorithm>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folderindex {

namespace {

// The first place in [p, end) where `word` (two bytes or more, no NUL) starts, or null. With
// SSE2, sixteen places at a time are tested for the word's first and last byte, and only those
// that have both are compared in full: most names hold neither pair.
const char *findWord(const char *p, const char *end, std::string_view word)
{
    const std::size_t m = word.size();
#if defined(__SSE2__)
    if (m >= 2) {
        const __m128i first = _mm_set1_epi8(word.front());
        const __m128i last = _mm_set1_epi8(word.back());
        for (; end - p >= std::ptrdiff_t(m - 1 + 16); p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + m - 1));
            unsigned mask = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            for (; mask; mask &= mask - 1) {
                const int at = __builtin_ctz(mask);
                if (std::memcmp(p + at + 1, word.data() + 1, m - 2) == 0) return p + at;
            }
        }
    }
#endif
    if (end - p < std::ptrdiff_t(m)) return nullptr;
    return static_cast<const char *>(memmem(p, std::size_t(end - p), word.data(), m));
}

} // namespace

void FolderTree::own()
{
    if (!m_owner) return;
    const Arrays v = m_view;
    m_parent.assign(v.parents, v.parents + v.count);
    m_nameEnd.assign(v.nameEnds, v.nameEnds + v.count);
    m_foldedEnd.assign(v.foldedEnds, v.foldedEnds + v.count);
    m_names.assign(v.names);
    m_folded.assign(v.folded);
    m_owner.reset();
    m_view = {};
}

void FolderTree::reserve(std::size_t entries, std::size_t textBytes)
{
    own();
    m_parent.reserve(entries);
    m_nameEnd.reserve(entries);
    m_foldedEnd.reserve(entries);
    // Names and folded names are about the same size; each string gets its share.
    m_names.reserve(m_names.size() + textBytes / 2 + entries);
    m_folded.reserve(m_folded.size() + textBytes / 2 + entries);
    if (!m_gone.empty()) m_gone.reserve(entries);
}

std::uint32_t FolderTree::addRoot(std::string_view path)
{
    return add(none, path, path);
}

std::uint32_t FolderTree::add(std::uint32_t parent, std::string_view name, std::string_view folded)
{
    own();
    const auto i = size();
    m_parent.push_back(parent);
    if (parent == none) m_rootEntries.push_back(i);
    m_names.append(name);
    m_nameEnd.push_back(std::uint32_t(m_names.size()));
    m_names.push_back('\0');
    m_folded.append(folded);
    m_foldedEnd.push_back(std::uint32_t(m_folded.size()));
    m_folded.push_back('\0');
    if (!m_gone.empty()) m_gone.push_back(0);
    return i;
}

std::string_view FolderTree::name(std::uint32_t i) const
{
    const std::uint32_t *ends = nameEndData();
    const auto s = start(ends, i);
    return names().substr(s, ends[i] - s);
}

std::string_view FolderTree::folded(std::uint32_t i) const
{
    const std::uint32_t *ends = foldedEndData();
    const auto s = start(ends, i);
    return foldedNames().substr(s, ends[i] - s);
}

void FolderTree::markGone(const std::vector<std::uint32_t> &entries)
{
    if (entries.empty()) return;
    if (m_gone.empty()) m_gone.assign(size(), 0);
    std::uint32_t first = none;
    for (auto e : entries) {
        if (e < size() && !m_gone[e]) {
            m_gone[e] = 1;
            ++m_goneCount;
            first = std::min(first, e);
        }
    }
    if (first == none) return;
    const std::uint32_t *parents = parentData();
    for (std::uint32_t j = first + 1; j < size(); ++j) {
        const auto p = parents[j];
        if (p != none && m_gone[p] && !m_gone[j]) {
            m_gone[j] = 1;
            ++m_goneCount;
        }
    }
}

std::string FolderTree::path(std::uint32_t i) const
{
    std::uint32_t chain[512];
    int depth = 0;
    std::size_t length = 0;
    const std::uint32_t *parents = parentData();
    for (auto e = i; e != none && depth < 512; e = parents[e]) {
        chain[depth++] = e;
        length += name(e).size() + 1;
    }
    std::string out;
    out.reserve(length);
    for (int k = depth - 1; k >= 0; --k) {
        const auto part = name(chain[k]);
        if (k != depth - 1 && (out.empty() || out.back() != '/')) out.push_back('/');
        out.append(part);
    }
    return out;
}

std::vector<std::uint32_t> FolderTree::roots() const
{
    std::vector<std::uint32_t> out;
    for (const auto r : m_rootEntries)
        if (!isGone(r)) out.push_back(r);
    return out;
}

void FolderTree::findRange(std::string_view word, std::uint32_t first, std::uint32_t last,
                           std::vector<std::uint32_t> &out) const
{
    if (first >= last) return;
    const std::uint32_t *ends = foldedEndData();
    const char *base = foldedNames().data();
    const char *p = base + start(ends, first);
    const char *end = base + ends[last - 1];
    while (p < end) {
        const char *hit = findWord(p, end, word);
        if (!hit) break;
        const auto offset = std::uint32_t(hit - base);
        // The word holds no NUL, so a hit never spans two names: it lies in the first name
        // whose end is after it.
        const auto it = std::upper_bound(ends + first, ends + last, offset);
        const auto e = std::uint32_t(it - ends);
        if (!isGone(e)) out.push_back(e);
        p = base + ends[e] + 1;
    }
}

std::vector<std::uint32_t> FolderTree::find(std::string_view word) const
{
    std::vector<std::uint32_t> out;
    if (word.empty() || word.find('\0') != std::string_view::npos || size() == 0) return out;
    // Small indexes are scanned on the calling thread; big ones in slices, one per core.
    constexpr std::size_t sliceBytes = 512u << 10;
    const unsigned cores = WorkerPool::queryThreads();
    const std::size_t slices = std::min<std::size_t>(cores, foldedNames().size() / sliceBytes + 1);
    if (slices <= 1) {
        findRange(word, 0, size(), out);
        return out;
    }
    std::vector<std::vector<std::uint32_t>> parts(slices);
    const std::uint32_t step = size() / std::uint32_t(slices) + 1;
    WorkerPool::run(slices, cores, [&](std::size_t s) {
        const auto first = std::min<std::uint32_t>(size(), std::uint32_t(s) * step);
        const auto last = std::min<std::uint32_t>(size(), first + step);
        findRange(word, first, last, parts[s]);
    });
    for (auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

FolderTree FolderTree::compacted(std::vector<std::uint32_t> *remap) const
{
    FolderTree out;
    std::vector<std::uint32_t> map(size(), none);
    out.m_parent.reserve(size() - m_goneCount);
    out.m_nameEnd.reserve(size() - m_goneCount);
    out.m_foldedEnd.reserve(size() - m_goneCount);
    out.m_names.reserve(names().size());
    out.m_folded.reserve(foldedNames().size());
    for (std::uint32_t i = 0; i < size(); ++i) {
        if (isGone(i)) continue;
        const auto p = parent(i);
        if (p != none && map[p] == none)
            continue; // below a gone entry (cannot happen after markGone, kept for safety)
        map[i] = out.add(p == none ? none : map[p], name(i), folded(i));
    }
    if (remap) *remap = std::move(map);
    return out;
}

namespace {

// Every end lies inside the text on a NUL, in order, with no NUL between two ends, and the last
// one closes the text: each name is then a string of its own.
bool endsValid(const std::uint32_t *ends, std::size_t n, std::string_view text)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t e = ends[i];
        if (e < at || e >= text.size() || text[e] != '\0') return false;
        if (std::memchr(text.data() + at, '\0', e - at)) return false;
        at = e + 1;
    }
    return at == text.size();
}

// Parents come before their children; a root's name is an absolute path, any other name one
// plain component. Needs valid name ends.
bool entriesValid(const std::uint32_t *parents, const std::uint32_t *nameEnds, std::size_t n,
                  std::string_view names)
{
    for (std::size_t i = 0; i < n; ++i) {
        const auto p = parents[i];
        if (p != FolderTree::none && p >= i) return false;
        const std::size_t s = i == 0 ? 0 : nameEnds[i - 1] + 1;
        const std::string_view nm = names.substr(s, nameEnds[i] - s);
        if (p == FolderTree::none
                ? (nm.empty() || nm.front() != '/')
                : (nm.empty() || nm == "." || nm == ".." || nm.find('/') != std::string_view::npos))
            return false;
    }
    return true;
}

} // namespace

std::optional<FolderTree> FolderTree::fromParts(std::vector<std::uint32_t> parents,
                                                std::vector<std::uint32_t> nameEnds,
                                                std::vector<std::uint32_t> foldedEnds,
                                                std::string names, std::string folded)
{
    const std::size_t n = parents.size();
    if (nameEnds.size() != n || foldedEnds.size() != n || n >= none) return std::nullopt;
    if (!endsValid(nameEnds.data(), n, names) || !endsValid(foldedEnds.data(), n, folded) ||
        !entriesValid(parents.data(), nameEnds.data(), n, names))
        return std::nullopt;
    FolderTree t;
    t.m_parent = std::move(parents);
    t.m_nameEnd = std::move(nameEnds);
    t.m_foldedEnd = std::move(foldedEnds);
    t.m_names = std::move(names);
    t.m_folded = std::move(folded);
    t.findRoots();
    return t;
}

std::optional<FolderTree> FolderTree::fromArrays(std::shared_ptr<const void> owner, Arrays a)
{
    if (!owner || a.count >= none || (a.count && (!a.parents || !a.nameEnds || !a.foldedEnds)))
        return std::nullopt;
    // The folded names on a thread of their own; the names and the entries here.
    bool foldedOk = false;
    std::thread folded([&] { foldedOk = endsValid(a.foldedEnds, a.count, a.folded); });
    const bool namesOk = endsValid(a.nameEnds, a.count, a.names) &&
                         entriesValid(a.parents, a.nameEnds, a.count, a.names);
    folded.join();
    if (!namesOk || !foldedOk) return std::nullopt;
    FolderTree t;
    t.m_owner = std::move(owner);
    t.m_view = a;
    t.findRoots();
    return t;
}

void FolderTree::findRoots()
{
    m_rootEntries.clear();
    const std::uint32_t *parents = parentData();
    for (std::uint32_t i = 0; i < size(); ++i)
        if (parents[i] == none) m_rootEntries.push_back(i);
}

std::size_t FolderTree::overheadBytes() const
{
    // Arrays read in place belong to the page cache, like the names themselves; the list of
    // roots holds a few entries, whatever the size.
    return m_parent.capacity() * 4 + m_nameEnd.capacity() * 4 + m_foldedEnd.capacity() * 4 +
           m_gone.capacity();
}

} // namespace folderindex
