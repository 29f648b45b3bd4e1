#pragma once
// Storage for objects a report makes by the hundred thousand (one or more per
// output cell): slots of one object each, carved from blocks in order and
// reused through a free list. Making them one by one through the general
// allocator cost more than filling them.
//
// A class routes its own operator new and delete here for its exact size
// only; one pool object per class, defined in the class's source file.
// Objects may be made on one thread and deleted on others (the parallel
// clean-ups), hence the lock. When the last object goes, the blocks go back
// (blocks of a huge page to the system, the others to the general
// allocator).
//
// The address sanitizer sees a use after free only in memory that goes back
// to its allocator: its builds make every object on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "spreadsheet/model/HSanitized.h"

#define H_OBJECT_POOL_ENABLED (!H_ADDRESS_SANITIZED)

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The room a pool gives each object of `size` bytes: at least a pointer (a
// free slot holds the next one), aligned as far as any object of that size
// can need. An object's size is a multiple of its alignment, so that is the
// largest power of two dividing the room, and never more than the general
// allocator's alignment: a 216-byte object takes 216 bytes, not 224.
constexpr std::size_t hPoolSlotSize(std::size_t size)
{
    const std::size_t room = size > sizeof(void *) ? size : sizeof(void *);
    std::size_t align = room & (~room + 1);
    if (align > alignof(std::max_align_t))
        align = alignof(std::max_align_t);
    if (align < alignof(void *))
        align = alignof(void *);
    return (room + align - 1) / align * align;
}

template <std::size_t Size, std::size_t SlotsPerBlock = 256>
class HObjectPool
{
public:
    static constexpr bool Enabled = H_OBJECT_POOL_ENABLED != 0;

    HObjectPool() = default;
    HObjectPool(const HObjectPool &) = delete;
    HObjectPool &operator=(const HObjectPool &) = delete;

    // Room for an object of `size` bytes; other sizes than the pool's (a
    // derived class) come from the general allocator.
    void *allocate(std::size_t size)
    {
        if (!Enabled || size != Size)
            return ::operator new(size);
        std::lock_guard<std::mutex> hold(m_lock);
        void *slot = nullptr;
        if (m_free) {
            slot = m_free;
            m_free = m_free->next;
        } else {
            if (m_used == SlotsPerBlock) {
                m_blocks.reserve(m_blocks.size() + 1);
                m_blocks.push_back(newBlock());
                m_used = 0;
            }
            slot = m_blocks.back() + SlotSize * m_used++;
        }
        ++m_live;
        return slot;
    }

    // Gives back what allocate(size) returned; null is ignored.
    void deallocate(void *p, std::size_t size) noexcept
    {
        if (!p)
            return;
        if (!Enabled || size != Size) {
            ::operator delete(p);
            return;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        auto *slot = static_cast<Slot *>(p);
        slot->next = m_free;
        m_free = slot;
        if (--m_live == 0)
            release();
    }

private:
    struct Slot
    {
        Slot *next;
    };
    static constexpr std::size_t SlotSize = hPoolSlotSize(Size);

    static constexpr std::size_t BlockBytes = SlotSize * SlotsPerBlock;
    static constexpr std::size_t HugePage = std::size_t(2) << 20;

    // A block filling most of a huge page lies on one and asks for it, so
    // that filling it costs one page fault rather than hundreds. It is a
    // mapping of its own, not a piece of the general allocator's heap: a
    // freed block there stays resident until its neighbours go too, and the
    // allocator raises its mapping threshold after large frees, which puts
    // later blocks in the heap. A report's blocks would then keep its peak
    // after they are freed.
    static constexpr bool HugeBlocks = BlockBytes <= HugePage && BlockBytes * 2 > HugePage;

    static char *newBlock()
    {
#if defined(__linux__)
        if (HugeBlocks) {
            // Two huge pages' worth, cut down to the aligned one inside.
            const std::size_t span = 2 * HugePage;
            void *p
                = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            char *const at = static_cast<char *>(p);
            const std::size_t head
                = (HugePage - reinterpret_cast<std::uintptr_t>(at) % HugePage) % HugePage;
            if (head != 0)
                (void)munmap(at, head);
            (void)munmap(at + head + HugePage, span - head - HugePage);
            (void)madvise(at + head, HugePage, MADV_HUGEPAGE);
            return at + head;
        }
#endif
        return static_cast<char *>(::operator new(BlockBytes));
    }
    static void freeBlock(char *block) noexcept
    {
#if defined(__linux__)
        if (HugeBlocks) {
            (void)munmap(block, HugePage);
            return;
        }
#endif
        ::operator delete(block);
    }

    void release() noexcept
    {
        for (char *block : m_blocks)
            freeBlock(block);
        m_blocks.clear();
        m_free = nullptr;
        m_used = SlotsPerBlock;
    }

    std::mutex m_lock;
    std::vector<char *> m_blocks;
    Slot *m_free = nullptr;
    std::size_t m_used = SlotsPerBlock; // slots handed out of the last block
    std::size_t m_live = 0;
};

// The one pool behind class T's own operator new and delete, in blocks of one
// huge page each. Never destroyed: an object may outlive the static objects
// at exit. Used only from T's source file, where T is complete.
template <typename T>
class HClassPool
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "no over-aligned classes");
    using Pool = HObjectPool<sizeof(T), (std::size_t(2) << 20) / hPoolSlotSize(sizeof(T))>;

    static Pool &pool()
    {
        static auto *p = new Pool;
        return *p;
    }

public:
    static void *allocate(std::size_t size) { return pool().allocate(size); }
    static void deallocate(void *p, std::size_t size) noexcept { pool().deallocate(p, size); }
};
