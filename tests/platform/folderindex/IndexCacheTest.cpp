#include "platform/folderindex/IndexCache.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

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

} // namespace
