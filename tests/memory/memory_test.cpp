// The memory helpers on their own: what the readers, the writer and the arena rely on without
// a test of theirs reaching the edge (a remap that moves the content, a prefault past the
// capacity, an allocation that spans two chunks, a file that fills its last page).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/file_mapping.hpp"
#include "core/memory/node_arena.hpp"
#include "core/memory/page_buffer.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel {
namespace {

const std::size_t PAGE = PageBuffer::page_rounded(1);

TEST(PageBuffer, GrowthKeepsTheContentAndFaultsInWithinTheCapacity) {
    PageBuffer pages(~std::size_t{0});
    pages.reserve(100);
    EXPECT_EQ(pages.capacity(), PAGE);
    std::memset(pages.data(), 'a', pages.capacity());
    // Large enough that the remap is likely to move the mapping.
    pages.reserve(64 * PAGE + 1);
    EXPECT_EQ(pages.capacity(), 65 * PAGE);
    EXPECT_EQ(std::string(pages.data(), PAGE), std::string(PAGE, 'a'));
    EXPECT_EQ(pages.data()[PAGE], '\0');  // new pages are zero
    EXPECT_EQ(pages.prefault_to(PAGE, 2 * PAGE + 1), 3 * PAGE);
    EXPECT_EQ(pages.prefault_to(3 * PAGE, 1000 * PAGE), pages.capacity());
}

TEST(NodeArena, AllocationsAreAlignedDisjointAndSurviveNewChunks) {
    NodeArena arena(64);
    struct Block {
        char* at;
        std::size_t size;
        char fill;
    };
    std::vector<Block> blocks;
    // Odd sizes and alignments, and blocks larger than a chunk, so that chunks fill, grow and
    // give way to new ones.
    const std::size_t sizes[] = {1, 3, 8, 24, 1000, 40000, 70000, 5, 300000, 7};
    const std::size_t alignments[] = {1, 8, 16, 64};
    for (std::size_t round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const std::size_t alignment = alignments[(i + round) % std::size(alignments)];
            auto* at = static_cast<char*>(arena.allocate(sizes[i], alignment));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignment, 0u);
            const char fill = static_cast<char>('a' + blocks.size() % 26);
            std::memset(at, fill, sizes[i]);
            blocks.push_back({at, sizes[i], fill});
        }
    }
    for (const Block& block : blocks)
        ASSERT_EQ(std::string(block.at, block.size), std::string(block.size, block.fill));
}

TEST(FileMapping, ZeroPaddingFollowsAFileThatFillsItsLastPage) {
    const test::TempFolder folder;
    for (const std::size_t size : {PAGE - 1, PAGE, 2 * PAGE, std::size_t{1}}) {
        const std::string path = folder.write("f", std::string(size, 'x'));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        FileMapping mapping;
        ASSERT_TRUE(mapping.map(fd, size, 16));
        ::close(fd);
        EXPECT_EQ(std::string(mapping.data(), size), std::string(size, 'x')) << size;
        EXPECT_EQ(std::string(mapping.data() + size, 16), std::string(16, '\0')) << size;
    }
}

}  // namespace
}  // namespace vardel
