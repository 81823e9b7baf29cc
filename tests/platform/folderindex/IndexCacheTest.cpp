#include "platform/folderindex/IndexCache.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace folderindex;

// The time the index was fresh travels with it, under the checksum: a file whose time was
// changed is not trusted.
TEST(IndexCache, KeepsTheFreshTimeUnderItsChecksum)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("index.bin").toStdString();
    FolderTree tree;
    const auto root = tree.addRoot("/home/u");
    tree.add(root, "Projects", "projects");
    const std::int64_t fresh = 1797000000123456789;
    ASSERT_TRUE(IndexCache::save(file, tree, "/home/u", fresh));
    std::int64_t read = 0;
    const auto loaded = IndexCache::load(file, "/home/u", &read);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 2u);
    EXPECT_EQ(read, fresh);

    // The fresh time sits right before the checksum at the end of the header.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8 + 4 + 4 + 8 * 4);
    const std::int64_t later = fresh + 1;
    f.write(reinterpret_cast<const char *>(&later), sizeof later);
    f.close();
    EXPECT_FALSE(IndexCache::load(file, "/home/u", &read));
}

FolderTree sampleTree()
{
    FolderTree tree;
    const auto root = tree.addRoot("/home/u");
    const auto projects = tree.add(root, "Projects", "projects");
    tree.add(projects, "Café", "cafe");
    tree.add(root, "Notes", "notes");
    return tree;
}

// Overwrites bytes of the file and then sets its time back, as a damaged disk block or a
// copy that keeps times would leave it: only the sums can tell.
void patch(const std::string &file, long offset, const std::string &bytes, bool keepTime)
{
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset, offset < 0 ? std::ios::end : std::ios::beg);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    if (keepTime) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
}

// The cache is read in place: a loaded tree answers like the saved one, and changing it copies
// the arrays first, so the tree stays whole once the file is replaced.
TEST(IndexCache, ALoadedTreeIsReadInPlaceAndCopiedWhenChanged)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("index.bin").toStdString();
    ASSERT_TRUE(IndexCache::save(file, sampleTree(), "/home/u"));
    auto loaded = IndexCache::load(file, "/home/u");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 4u);
    EXPECT_EQ(loaded->find("caf"), std::vector<std::uint32_t>{2});
    EXPECT_EQ(loaded->path(2), "/home/u/Projects/Café");
    EXPECT_EQ(loaded->overheadBytes(), 0u); // nothing copied yet

    FolderTree copy = *loaded;
    copy.add(1, "Reports", "reports");
    ASSERT_TRUE(IndexCache::save(file, sampleTree(), "/other"));
    loaded.reset(); // the mapping goes with the last tree that reads it
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_EQ(copy.path(4), "/home/u/Projects/Reports");
    EXPECT_EQ(copy.find("notes"), std::vector<std::uint32_t>{3});
}

// Whatever is damaged, the file is not trusted and the index is built again.
TEST(IndexCache, ADamagedOrOlderFileIsNeverRead)
{
    struct Case
    {
        const char *what;
        long offset; // from the start; negative: from the end
        std::string bytes;
        bool keepTime;
    } cases[] = {
        {"a header field", 16, std::string("\x05", 1), true}, // the count
        {"a parent", 132, std::string("\x07", 1), true},      // after the 128-byte header
        {"a folded name", -16, "x", true},                    // inside the text
        {"the time alone", 0, "K", false},                    // same byte, new time
        {"the version: an older format", 8, std::string("\x02", 1), true},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const std::string file = dir.filePath("index.bin").toStdString();
        ASSERT_TRUE(IndexCache::save(file, sampleTree(), "/home/u"));
        ASSERT_TRUE(IndexCache::load(file, "/home/u")) << c.what;
        patch(file, c.offset, c.bytes, c.keepTime);
        EXPECT_FALSE(IndexCache::load(file, "/home/u")) << c.what;
    }
    // A file cut short or grown.
    QTemporaryDir dir;
    const std::string file = dir.filePath("index.bin").toStdString();
    ASSERT_TRUE(IndexCache::save(file, sampleTree(), "/home/u"));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    ASSERT_EQ(::truncate(file.c_str(), st.st_size - 8), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_FALSE(IndexCache::load(file, "/home/u"));
    EXPECT_FALSE(IndexCache::load(file, "/home/v")); // and never for another home
}

} // namespace

namespace {

std::string fileBytes(const std::string &file)
{
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

// A tree handed over entry by entry is written exactly as the tree itself would be, whatever
// the lengths of its names (the sums run over 8-byte words across entries); sizes that are not
// what is handed over leave no file.
TEST(IndexCache, ATreeHandedOverEntryByEntryIsTheSameFile)
{
    QTemporaryDir dir;
    FolderTree tree;
    const auto root = tree.addRoot("/home/u");
    std::uint32_t parent = root;
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string(std::size_t(i % 13), 'x') + std::to_string(i);
        const auto e = tree.add(parent, name, i % 3 ? name : "folded-" + name);
        if (i % 7 == 0) parent = e;
    }
    tree.add(root, "é", "e");
    const std::int64_t fresh = 1797000000123456789;
    const std::string whole = dir.filePath("whole.bin").toStdString();
    const std::string handed = dir.filePath("handed.bin").toStdString();
    const auto handOver = [&](const IndexCache::Add &add) {
        for (std::uint32_t e = 0; e < tree.size(); ++e)
            add(tree.parent(e), tree.name(e), tree.folded(e));
    };
    IndexCache::Sizes sizes;
    sizes.count = tree.size();
    sizes.namesSize = tree.names().size() - tree.size();
    sizes.foldedSize = tree.foldedNames().size() - tree.size();
    ASSERT_TRUE(IndexCache::save(whole, tree, "/home/u", fresh));
    ASSERT_TRUE(IndexCache::save(handed, sizes, handOver, "/home/u", fresh));
    std::string a = fileBytes(whole), b = fileBytes(handed);
    ASSERT_EQ(a.size(), b.size());
    // The header's write time and its own sum (bytes 56-63 and 120-127) name the save.
    for (std::size_t at : {56u, 120u}) {
        a.replace(at, 8, 8, '\0');
        b.replace(at, 8, 8, '\0');
    }
    EXPECT_TRUE(a == b);
    const auto loaded = IndexCache::load(handed, "/home/u");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), tree.size());
    for (std::uint32_t e = 0; e < tree.size(); ++e) {
        EXPECT_EQ(loaded->parent(e), tree.parent(e));
        EXPECT_EQ(loaded->name(e), tree.name(e));
        EXPECT_EQ(loaded->folded(e), tree.folded(e));
    }

    struct Case
    {
        std::int64_t count, names, folded;
    } wrong[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (const Case &c : wrong) {
        const std::string file = dir.filePath("wrong.bin").toStdString();
        IndexCache::Sizes w = sizes;
        w.count = std::uint64_t(std::int64_t(w.count) + c.count);
        w.namesSize = std::uint64_t(std::int64_t(w.namesSize) + c.names);
        w.foldedSize = std::uint64_t(std::int64_t(w.foldedSize) + c.folded);
        EXPECT_FALSE(IndexCache::save(file, w, handOver, "/home/u", fresh));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
    }
}
