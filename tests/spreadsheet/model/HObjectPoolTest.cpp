#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>

#include <cerrno>
#endif

#include "spreadsheet/model/HObjectPool.h"

namespace {

constexpr std::size_t ObjectSize = 40;
constexpr std::size_t SlotsPerBlock = 8;
using Pool = HObjectPool<ObjectSize, SlotsPerBlock>;

// Fills an object's bytes with its tag; true when they still hold it.
void stamp(void *p, unsigned char tag)
{
    std::memset(p, tag, ObjectSize);
}
bool holds(const void *p, unsigned char tag)
{
    const auto *bytes = static_cast<const unsigned char *>(p);
    return std::all_of(bytes, bytes + ObjectSize, [tag](unsigned char b) { return b == tag; });
}

// Objects over several blocks keep their bytes while others come and go,
// never share room, and are aligned as far as a 40-byte object can need (8).
TEST(ObjectPool, ObjectsOverSeveralBlocksStayApartAndIntact)
{
    Pool pool;
    std::vector<void *> objects;
    for (int i = 0; i < int(SlotsPerBlock) * 3 + 1; ++i) {
        void *p = pool.allocate(ObjectSize);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        stamp(p, static_cast<unsigned char>(i + 1));
        objects.push_back(p);
    }
    // Every other one goes; new ones take room without touching the rest.
    for (std::size_t i = 0; i < objects.size(); i += 2)
        pool.deallocate(objects[i], ObjectSize);
    std::vector<void *> again;
    for (std::size_t i = 0; i < objects.size(); i += 2) {
        void *p = pool.allocate(ObjectSize);
        stamp(p, 0xEE);
        again.push_back(p);
    }
    for (std::size_t i = 1; i < objects.size(); i += 2)
        EXPECT_TRUE(holds(objects[i], static_cast<unsigned char>(i + 1))) << "object " << i;

    std::vector<void *> all = again;
    for (std::size_t i = 1; i < objects.size(); i += 2)
        all.push_back(objects[i]);
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_GE(static_cast<char *>(all[i]) - static_cast<char *>(all[i - 1]),
                  std::ptrdiff_t(ObjectSize));
    }
    for (void *p : all)
        pool.deallocate(p, ObjectSize);
    // Emptied, the pool starts over with fresh blocks.
    void *p = pool.allocate(ObjectSize);
    stamp(p, 1);
    EXPECT_TRUE(holds(p, 1));
    pool.deallocate(p, ObjectSize);
}

// The addresses that count objects of a pool for Size bytes had, each filled
// while it lived.
template <std::size_t Size>
std::vector<std::uintptr_t> addressesOf(int count)
{
    HObjectPool<Size, 4> pool;
    std::vector<void *> objects;
    std::vector<std::uintptr_t> addresses;
    for (int i = 0; i < count; ++i) {
        void *p = pool.allocate(Size);
        std::memset(p, i, Size);
        objects.push_back(p);
        addresses.push_back(reinterpret_cast<std::uintptr_t>(p));
    }
    for (void *p : objects)
        pool.deallocate(p, Size);
    return addresses;
}

// A slot is as large as its object (at least a pointer) and aligned as far as
// any object of that size can need: the largest power of two dividing the
// size, up to the general allocator's alignment. No further, so that the
// 216-byte expanders and the 56-byte cells waste nothing.
TEST(ObjectPool, SlotsAreAlignedAsFarAsTheirObjectsCanNeed)
{
    const struct {
        std::size_t size, slot;
    } sizes[] = {
        { 1, 8 },   { 8, 8 },   { 12, 16 },  { 20, 24 },   { 40, 40 },   { 48, 48 },
        { 56, 56 }, { 64, 64 }, { 100, 104 }, { 216, 216 }, { 224, 224 }, { 232, 232 },
    };
    for (const auto &c : sizes)
        EXPECT_EQ(hPoolSlotSize(c.size), c.slot) << c.size << " bytes";

    const struct {
        std::size_t size, align;
        std::vector<std::uintptr_t> addresses;
    } pools[] = {
        { 40, 8, addressesOf<40>(9) },   { 48, 16, addressesOf<48>(9) },
        { 56, 8, addressesOf<56>(9) },   { 216, 8, addressesOf<216>(9) },
        { 224, 16, addressesOf<224>(9) },
    };
    for (const auto &c : pools) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        std::vector<std::uintptr_t> sorted = c.addresses;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(sorted[i] % c.align, 0u);
            if (i > 0)
                EXPECT_GE(sorted[i] - sorted[i - 1], c.size);
        }
    }
}

// Blocks of a huge page each (the expanders' pool) hold their objects apart
// and intact over more than one block, and start over once emptied.
TEST(ObjectPool, BlocksOfAHugePageHoldTheirObjectsApart)
{
    constexpr std::size_t Size = 64;
    constexpr std::size_t PerBlock = (std::size_t(2) << 20) / Size;
    HObjectPool<Size, PerBlock> pool;
    for (int round = 0; round < 2; ++round) {
        std::vector<void *> objects;
        for (std::size_t i = 0; i < PerBlock + PerBlock / 2; ++i) {
            void *p = pool.allocate(Size);
            std::memset(p, int(i % 251), Size);
            objects.push_back(p);
        }
        int damaged = 0;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto *bytes = static_cast<const unsigned char *>(objects[i]);
            if (!std::all_of(bytes, bytes + Size,
                             [i](unsigned char b) { return b == i % 251; }))
                ++damaged;
        }
        EXPECT_EQ(damaged, 0) << "round " << round;
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ(std::adjacent_find(objects.begin(), objects.end(),
                                     [](void *a, void *b) {
                                         return static_cast<char *>(b) - static_cast<char *>(a)
                                                 < std::ptrdiff_t(Size);
                                     }),
                  objects.end());
        for (void *p : objects)
            pool.deallocate(p, Size);
    }
}

#if defined(__linux__)
// A block of a huge page is a mapping of its own, on a huge-page boundary,
// and goes back to the system when the pool's last object goes: freed
// blocks must not keep a report's peak resident.
TEST(ObjectPool, HugePageBlocksAreMappedAlignedAndGoBackWhole)
{
    constexpr std::size_t Size = 64;
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    constexpr std::size_t PerBlock = HugePage / Size;
    using HugePool = HObjectPool<Size, PerBlock>;
    if (!HugePool::Enabled)
        GTEST_SKIP() << "sanitizer builds make every object on its own";
    // After a large block is freed the general allocator serves blocks of
    // this size from its heap, as it does all through a large report.
    void *volatile large = std::malloc(std::size_t(16) << 20);
    std::memset(large, 1, 4096);
    std::free(large);

    HugePool pool;
    std::vector<void *> objects;
    std::vector<char *> blocks;
    for (std::size_t i = 0; i < 3 * PerBlock; ++i) {
        objects.push_back(pool.allocate(Size));
        if (i % PerBlock == 0)
            blocks.push_back(static_cast<char *>(objects.back()));
    }
    std::vector<unsigned char> pages(HugePage / 4096);
    for (char *block : blocks) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HugePage, 0u);
        EXPECT_EQ(mincore(block, HugePage, pages.data()), 0) << "mapped while in use";
    }
    // Every object but one goes: the blocks stay.
    for (std::size_t i = 1; i < objects.size(); ++i)
        pool.deallocate(objects[i], Size);
    EXPECT_EQ(mincore(blocks.back(), HugePage, pages.data()), 0);
    pool.deallocate(objects[0], Size);
    for (char *block : blocks) {
        errno = 0;
        EXPECT_EQ(mincore(block, HugePage, pages.data()), -1) << "unmapped once all are gone";
        EXPECT_EQ(errno, ENOMEM);
    }
}
#endif

// Other sizes (a derived class) and null pass through untouched.
TEST(ObjectPool, OtherSizesAndNullGoToTheGeneralAllocator)
{
    Pool pool;
    void *big = pool.allocate(ObjectSize * 4);
    std::memset(big, 7, ObjectSize * 4);
    void *mine = pool.allocate(ObjectSize);
    stamp(mine, 3);
    pool.deallocate(big, ObjectSize * 4);
    pool.deallocate(nullptr, ObjectSize);
    EXPECT_TRUE(holds(mine, 3));
    pool.deallocate(mine, ObjectSize);
}

// Objects made on one thread and deleted on others, while more are made:
// none is handed out twice.
TEST(ObjectPool, ThreadsMakingAndDeletingNeverShareAnObject)
{
    Pool pool;
    constexpr int Threads = 4;
    constexpr int Rounds = 2000;
    std::vector<std::thread> workers;
    std::vector<int> failures(Threads, 0);
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&pool, &failures, t] {
            const auto tag = static_cast<unsigned char>(t + 1);
            std::vector<void *> mine;
            for (int r = 0; r < Rounds; ++r) {
                void *p = pool.allocate(ObjectSize);
                stamp(p, tag);
                mine.push_back(p);
                if (r % 3 == 2) {
                    for (void *q : mine) {
                        if (!holds(q, tag))
                            ++failures[t];
                        pool.deallocate(q, ObjectSize);
                    }
                    mine.clear();
                }
            }
            for (void *q : mine) {
                if (!holds(q, tag))
                    ++failures[t];
                pool.deallocate(q, ObjectSize);
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
