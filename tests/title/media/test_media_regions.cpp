// Ring buffers with their mirror zone, linear buffers and region queues.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "tests/title/media/media_test_kit.h"
#include "title/media/media_regions.h"

namespace {

struct Region {
    uint32_t address;
    int32_t length;
};

Region region_at(guest_addr r) { return {guest_ld32(r), (int32_t)guest_ld32(r + 4)}; }

void region_put(guest_addr r, uint32_t address, int32_t length)
{
    guest_st32(r, address);
    guest_st32(r + 4, (uint32_t)length);
}

// A ring whose misuse reports land in a recording fake.
struct RingFixture {
    TitleGuest g;
    FakeFunction* error = nullptr;
    guest_addr buffer = 0, ring = 0, region = 0;
    RingFixture(uint32_t size, uint32_t mirror)
    {
        media_test_clear();
        g.call_cdecl(gfn::media_ring_module_init);
        buffer = g.alloc(size + mirror);
        region = g.alloc(8);
        ring = g.call_cdecl(gfn::media_ring_create, {buffer, size, mirror});
        error = &g.fake(0x00F00000u, GUEST_CONV_CDECL, 2);
        g.write32(ring + RING_ERROR, error->addr);
    }
    uint32_t count(uint32_t side) { return g.call_cdecl(gfn::media_ring_count, {ring, side}); }
    Region take(uint32_t side, int32_t wanted)
    {
        g.call_cdecl(gfn::media_ring_take, {ring, side, (uint32_t)wanted, region});
        return region_at(region);
    }
    void put(uint32_t side, uint32_t address, int32_t length)
    {
        region_put(region, address, length);
        g.call_cdecl(gfn::media_ring_put, {ring, side, region});
    }
    void unget(uint32_t side, uint32_t address, int32_t length)
    {
        region_put(region, address, length);
        g.call_cdecl(gfn::media_ring_unget, {ring, side, region});
    }
};

} // namespace

TEST(title_media_ring, takes_puts_and_ungets_keep_the_counts)
{
    RingFixture f(8192, 512);
    EXPECT_EQ(guest_ld32(f.ring + RING_METHODS), (uint32_t)MEDIA_RING_METHODS);
    EXPECT_EQ(guest_ld32(f.ring + RING_ERROR_CONTEXT), f.ring);
    EXPECT_EQ(f.count(0), 8192u);
    EXPECT_EQ(f.count(1), 0u);
    // The free space limits a take; the offset wraps back to 0.
    const Region all = f.take(0, 10000);
    EXPECT_EQ(all.address, f.buffer);
    EXPECT_EQ(all.length, 8192);
    EXPECT_EQ(guest_ld32(f.ring + RING_WRITE), 0u);
    EXPECT_EQ(f.count(0), 0u);
    // The last region taken goes back whole.
    f.unget(0, all.address, all.length);
    EXPECT_EQ(f.count(0), 8192u);
    EXPECT_TRUE(f.error->calls.empty());

    // The reader's cycle over 100 published bytes.
    const Region w = f.take(0, 100);
    f.put(1, w.address, 100);
    EXPECT_EQ(f.count(1), 100u);
    const Region r = f.take(1, 60);
    EXPECT_EQ(r.address, f.buffer);
    EXPECT_EQ(r.length, 60);
    f.put(0, r.address, 40);
    f.unget(1, r.address + 40, 20);
    EXPECT_EQ(f.count(1), 60u) << "20 given back: 40 still buffered, 20 ungot";
    EXPECT_EQ(f.count(0), 8192u - 100u + 40u);
    EXPECT_TRUE(f.error->calls.empty()) << "the tail of the last region taken goes back";
}

TEST(title_media_ring, the_mirror_zone_repeats_the_start_of_the_buffer)
{
    RingFixture f(8192, 512);
    // The write offset at 8000 with all 8192 bytes free: 600 bytes in one
    // piece, 408 of them in the mirror zone.
    guest_st32(f.ring + RING_WRITE, 8000);
    const Region w = f.take(0, 600);
    EXPECT_EQ(w.address, f.buffer + 8000);
    EXPECT_EQ(w.length, 600);
    EXPECT_EQ(guest_ld32(f.ring + RING_WRITE), 408u);
    for (uint32_t i = 0; i < 600; i++)
        guest_st8(w.address + i, (uint8_t)(i * 7 + 1));
    f.put(1, w.address, 600);
    for (uint32_t i = 0; i < 408; i++)
        ASSERT_EQ(guest_ld8(f.buffer + i), (uint8_t)((192 + i) * 7 + 1)) << i;
    // Bytes written at the start are repeated in the mirror zone.
    const guest_addr at = f.buffer + 100;
    for (uint32_t i = 0; i < 50; i++)
        guest_st8(at + i, (uint8_t)(0xA0 + i));
    f.put(1, at, 50);
    for (uint32_t i = 0; i < 50; i++)
        ASSERT_EQ(guest_ld8(f.buffer + 8192 + 100 + i), (uint8_t)(0xA0 + i)) << i;
}

TEST(title_media_ring, misuse_is_reported_with_minus_three_and_changes_nothing)
{
    RingFixture f(4096, 0);
    const Region a = f.take(0, 100);
    f.take(0, 100);
    f.unget(0, a.address, a.length); // not the last region taken
    EXPECT_EQ(f.count(0), 4096u - 200u);
    EXPECT_EQ(f.take(3, 10).length, 0);
    EXPECT_EQ(f.count(2), 0u);
    ASSERT_EQ(f.error->calls.size(), 3u);
    for (const FakeCall& c : f.error->calls)
        EXPECT_EQ(c.args, (std::vector<uint32_t>{f.ring, MEDIA_MISUSE}));
    // Empty regions are ignored without a report.
    const uint32_t guard = guest_ld32(MEDIA_GUARD_COUNT);
    f.put(1, 0, 10);
    f.unget(0, f.buffer, 0);
    EXPECT_EQ(f.count(1), 0u);
    EXPECT_EQ(f.error->calls.size(), 3u);
    EXPECT_EQ(guest_ld32(MEDIA_GUARD_COUNT), guard);

    // can_take: the amount in one piece.
    const guest_addr result = f.g.alloc(4);
    f.put(1, f.buffer, 60);
    EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_can_take, {f.ring, 1, 100, result}), 0u);
    EXPECT_EQ(guest_ld32(result), 60u);
    EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_can_take, {f.ring, 1, 60, result}), 1u);

    // The default error routine reports and returns instead of looping.
    guest_st32(f.ring + RING_ERROR, gfn::media_ring_default_error.addr);
    StderrCapture err;
    f.take(5, 1);
    EXPECT_NE(err.take().find("ring misused"), std::string::npos);
}

TEST(title_media_ring, the_pool_holds_256)
{
    RingFixture f(64, 0);
    for (uint32_t i = 1; i < MEDIA_RINGS; i++)
        ASSERT_NE(f.g.call_cdecl(gfn::media_ring_create, {f.buffer, 64, 0}), 0u) << i;
    EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_create, {f.buffer, 64, 0}), 0u);
    f.g.call_cdecl(gfn::media_ring_destroy, {f.ring});
    EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_create, {f.buffer, 64, 0}), f.ring);
}

TEST(title_media_linear, lends_from_the_front_and_takes_back)
{
    TitleGuest g;
    media_test_clear();
    const guest_addr b = MEDIA_LINEAR_POOL, block = g.alloc(64), region = g.alloc(8), result = g.alloc(4);
    FakeFunction& error = g.fake(0x00F00000u, GUEST_CONV_CDECL, 2);
    g.write32(b + LIN_BLOCK, block);
    g.write32(b + LIN_SIZE, 64);
    g.call_cdecl(gfn::media_linear_set_error_callback, {b, error.addr, 5});
    g.call_cdecl(gfn::media_linear_rewind, {b});
    EXPECT_EQ(g.call_cdecl(gfn::media_linear_can_take, {b, 1, 10, result}), 1u);
    EXPECT_EQ(guest_ld32(result), 10u);
    EXPECT_EQ(g.call_cdecl(gfn::media_linear_can_take, {b, 1, 100, result}), 0u);
    EXPECT_EQ(guest_ld32(result), 64u);
    g.call_cdecl(gfn::media_linear_take, {b, 1, 100, region});
    EXPECT_EQ(region_at(region).address, block);
    EXPECT_EQ(region_at(region).length, 64);
    EXPECT_EQ(g.call_cdecl(gfn::media_linear_count, {b, 1}), 0u);
    g.call_cdecl(gfn::media_linear_put, {b, 1, region});
    EXPECT_EQ(guest_ld32(b + LIN_OFFSET), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::media_linear_count, {b, 1}), 64u);
    EXPECT_TRUE(error.calls.empty());
    // A region that is not the last one lent still moves the counts.
    g.call_cdecl(gfn::media_linear_take, {b, 1, 16, region});
    g.call_cdecl(gfn::media_linear_take, {b, 1, 16, region});
    region_put(region, block, 16);
    g.call_cdecl(gfn::media_linear_put, {b, 1, region});
    EXPECT_EQ(guest_ld32(b + LIN_OFFSET), 16u);
    EXPECT_EQ(g.call_cdecl(gfn::media_linear_count, {b, 1}), 48u);
    ASSERT_EQ(error.calls.size(), 1u);
    EXPECT_EQ(error.calls[0].args, (std::vector<uint32_t>{5, MEDIA_MISUSE}));
    EXPECT_EQ(g.call_cdecl(gfn::media_linear_count, {b, 0}), 0u);
    g.call_cdecl(gfn::media_linear_count, {b, 2});
    EXPECT_EQ(error.calls.size(), 2u);
}

TEST(title_media_queue, merging_splitting_and_whole_regions)
{
    TitleGuest g;
    media_test_clear();
    const guest_addr q = MEDIA_QUEUE_POOL, nodes = g.alloc(3 * MQ_NODE_BYTES), region = g.alloc(8), result = g.alloc(4);
    FakeFunction& error = g.fake(0x00F00000u, GUEST_CONV_CDECL, 2);
    g.write32(q + MQ_NODES, nodes);
    g.write32(q + MQ_NODE_COUNT, 3);
    g.call_cdecl(gfn::media_queue_set_error_callback, {q, error.addr, 1});
    constexpr uint32_t A = 0x01000000;
    for (const uint8_t mode : {1, 0}) {
        g.write8(q + MQ_MODE, mode);
        g.call_cdecl(gfn::media_queue_reset, {q});
        error.calls.clear();
        if (mode == 1) {
            region_put(region, A, 100);
            g.call_cdecl(gfn::media_queue_put, {q, 0, region});
            region_put(region, A + 100, 50);
            g.call_cdecl(gfn::media_queue_put, {q, 0, region});
            EXPECT_EQ(g.call_cdecl(gfn::media_queue_count, {q, 0}), 150u);
            g.call_cdecl(gfn::media_queue_take, {q, 0, 120, region});
            EXPECT_EQ(region_at(region).address, A);
            EXPECT_EQ(region_at(region).length, 120);
            EXPECT_EQ(g.call_cdecl(gfn::media_queue_can_take, {q, 0, 20, result}), 1u);
            EXPECT_EQ(guest_ld32(result), 30u);
            // Back at the front, merged with the region it touches.
            region_put(region, A + 100, 20);
            g.call_cdecl(gfn::media_queue_unget, {q, 0, region});
            EXPECT_EQ(guest_ld32(guest_ld32(q + MQ_SIDES) + NODE_ADDRESS), A + 100);
            EXPECT_EQ(g.call_cdecl(gfn::media_queue_count, {q, 0}), 50u);
        } else {
            for (uint32_t i = 0; i < 3; i++) {
                region_put(region, A + 1000 * i, 100);
                g.call_cdecl(gfn::media_queue_put, {q, 0, region});
            }
            EXPECT_TRUE(error.calls.empty());
            region_put(region, A + 5000, 100);
            g.call_cdecl(gfn::media_queue_put, {q, 0, region});
            EXPECT_EQ(error.calls.size(), 1u) << "no free node for a fourth region";
            g.call_cdecl(gfn::media_queue_take, {q, 0, 50, region});
            EXPECT_EQ(region_at(region).length, 0) << "whole regions only";
            EXPECT_EQ(g.call_cdecl(gfn::media_queue_can_take, {q, 0, 50, result}), 0u);
            EXPECT_EQ(guest_ld32(result), 100u);
            g.call_cdecl(gfn::media_queue_take, {q, 0, 100, region});
            EXPECT_EQ(region_at(region).address, A);
            EXPECT_EQ(g.call_cdecl(gfn::media_queue_count, {q, 0}), 200u);
        }
        // Side 4 is refused by every method.
        error.calls.clear();
        g.call_cdecl(gfn::media_queue_put, {q, 4, region});
        g.call_cdecl(gfn::media_queue_take, {q, 4, 1, region});
        g.call_cdecl(gfn::media_queue_count, {q, 4});
        g.call_cdecl(gfn::media_queue_can_take, {q, 4, 1, result});
        EXPECT_EQ(error.calls.size(), 4u);
    }
}
