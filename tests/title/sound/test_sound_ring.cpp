// The command ring, the posting routines and the request API.
#include "tests/title/sound/sound_fixture.h"
#include "title/sound/sound_ring.h"

namespace {

TEST(sound_ring, requests_post_their_commands)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        std::vector<uint32_t> args;
        uint32_t eax;
        std::vector<SoundCommandWords> posted;
    } cases[] = {
        {"stop cuts fields to 7 bits", gfn::sound_request3, {0x85, 2, 3}, 0, {{1, 1, 0x050203, 0}}},
        {"two-field stop is variant 1", gfn::sound_request2, {0x85, 0x82}, 0, {{1, 1, 0x050201, 0}}},
        {"start", gfn::sound_post_voice, {0x060A01, 0x7F, 0x40, 0x12345}, 0, {{1, 0, 0x060A01, 0x2345407F}}},
        {"stop code", gfn::sound_post_code, {0x070101}, 0, {{1, 1, 0x070101, 0}}},
        {"change with nothing to change", gfn::sound_post_params, {0x060A01, 0xFF, 0xFFFF, 0xFFFFFFFF}, 1, {}},
        {"change of the pitch alone",
         gfn::sound_post_params,
         {0x060A01, 0xFF, 0xFF, 0},
         0,
         {{1, 2, 0x060A01, 0x0000FFFF}}},
        {"volume change, variant 1", gfn::sound_request_params_a, {3, 9, 64}, 0, {{1, 2, 0x030901, 0xFFFFFF40}}},
        {"volume change, variant k", gfn::sound_request_params_b, {3, 9, 64, 7}, 0, {{1, 2, 0x030907, 0xFFFFFF40}}},
        {"voice start takes the pan table's low byte",
         gfn::sound_request_voice,
         {0x060A05, 99, 3},
         0,
         {{1, 0, 0x060A05, 0xFFFF30FF}}},
        {"stop slot 0", gfn::sound_request_stop, {}, 0, {{5, 1, 0, 0}}},
        {"effects level keeps 16 bits", gfn::sound_request_volume, {0x100F5}, 0, {{5, 5, 0xF5, 0}}},
        {"stereo flag", gfn::sound_request_stereo, {1}, 0, {{5, 9, 1, 0}}},
        {"stop slot 0 (posting routine)", gfn::sound_post_stop, {}, 0, {{5, 1, 0, 0}}},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        f.g.write32(SOUND_PAN_TABLE + 12, 0xAB30); // pan index 3: pan 0x30
        uint32_t eax = 0;
        f.g.run_host([&] {
            switch (c.args.size()) {
            case 0:
                eax = guest_call_cdecl(c.fn, {});
                break;
            case 2:
                eax = guest_call_cdecl(c.fn, {c.args[0], c.args[1]});
                break;
            case 3:
                eax = guest_call_cdecl(c.fn, {c.args[0], c.args[1], c.args[2]});
                break;
            default:
                eax = guest_call_cdecl(c.fn, {c.args[0], c.args[1], c.args[2], c.args[3]});
                break;
            case 1:
                eax = guest_call_cdecl(c.fn, {c.args[0]});
                break;
            }
        });
        EXPECT_EQ(eax, c.eax) << c.what;
        EXPECT_EQ(f.pending(), c.posted) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::sdk_xapi_set_event), 0u) << c.what << ": a post does not wake the manager";
    }
}

TEST(sound_ring, take_keeps_the_last_entry_busy_until_the_next_take)
{
    SoundFixture f;
    f.started();
    for (uint32_t i = 1; i <= 3; i++)
        f.g.call_cdecl(gfn::sound_request3, {1, i, 1});
    const guest_addr dest = f.g.alloc(16);
    EXPECT_EQ(f.call_reg(gfn::sound_queue_pop, SOUND_REG_EAX, dest), 1u);
    EXPECT_EQ(guest_ld32(dest + 8), 0x010101u);
    EXPECT_EQ(guest_ld32(SOUND_RING), 1u) << "the taken entry stays busy";
    EXPECT_EQ(f.call_reg(gfn::sound_queue_pop, SOUND_REG_EAX, dest), 1u);
    EXPECT_EQ(guest_ld32(SOUND_RING), 0u) << "released by the next take";
    EXPECT_EQ(guest_ld32(dest + 8), 0x010201u);
    const std::vector<SoundCommandWords> rest = f.drain();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].value, 0x010301u);
    for (uint32_t i = 0; i < SOUND_RING_ENTRIES; i++)
        EXPECT_EQ(guest_ld32(SOUND_RING + 16 * i), 0u) << "entry " << i << " free after the drain";
    // The entry taken last is free again: a post wraps into it without loss.
    f.g.write32(SOUND_RING_WRITE, 2);
    f.g.write32(SOUND_RING_READ, 2);
    f.g.write32(SOUND_RING_RELEASE, 2);
    f.g.call_cdecl(gfn::sound_request2, {4, 4});
    EXPECT_EQ(f.drain(), (std::vector<SoundCommandWords>{{1, 1, 0x040401, 0}}));
    EXPECT_TRUE(f.balanced());
}

TEST(sound_ring, reset_clears_every_entry_and_index)
{
    SoundFixture f;
    f.started();
    for (uint32_t i = 0; i < 5; i++)
        f.g.call_cdecl(gfn::sound_request2, {1, i});
    f.call_reg(gfn::sound_queue_pop, SOUND_REG_EAX, f.g.alloc(16));
    f.call_reg(gfn::sound_queue_reset, SOUND_REG_EAX, 0);
    EXPECT_EQ(guest_ld32(SOUND_RING_READ), 0u);
    EXPECT_EQ(guest_ld32(SOUND_RING_WRITE), 0u);
    EXPECT_EQ(guest_ld32(SOUND_RING_RELEASE), 0u);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(guest_ld32(SOUND_RING + 16 * i), 0u);
    EXPECT_TRUE(f.drain().empty());
    EXPECT_TRUE(f.balanced());
}

// A full ring keeps what is pending: the poster wakes the manager and waits
// for room; 256 pending commands never look like an empty ring.
TEST(sound_ring, full_ring_waits_for_the_manager_and_never_loses_pending_commands)
{
    static const struct {
        const char* what;
        uint32_t manager_takes; // commands the manager takes while the poster waits (0: it never runs)
        size_t pending_after;
        bool dropped;
    } cases[] = {
        {"manager drains a few", 10, 255 - 10 + 1, false},
        {"manager never runs", 0, 255, true},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        for (uint32_t i = 0; i < 255; i++)
            f.g.call_cdecl(gfn::sound_request3, {i >> 7, i & 0x7F, 1});
        ASSERT_EQ(f.pending().size(), 255u) << c.what;
        const guest_addr dest = f.g.alloc(16);
        uint32_t taken = 0;
        f.sdk.on_call(gfn::sdk_xapi_wait, [&](const SdkCall& call, SdkResult& r) {
            EXPECT_EQ(call.args[0], 1u);
            EXPECT_EQ(guest_ld32(call.args[1]), FIX_STOP_EVENT);
            EXPECT_EQ(call.args[3], 1u) << "a short timed wait";
            r.eax = 0x102;
            for (; taken < c.manager_takes; taken++)
                sound_call_reg(gfn::sound_queue_pop, SOUND_REG_EAX, dest);
        });
        StderrCapture err;
        f.g.call_cdecl(gfn::sound_request3, {9, 9, 9});
        const std::string text = err.take();
        EXPECT_EQ(f.sdk.count(gfn::sdk_xapi_set_event), 1u) << c.what << ": the manager is woken once";
        EXPECT_EQ(f.sdk.calls_to(gfn::sdk_xapi_set_event)[0].args[0], FIX_WAKE_EVENT);
        const std::vector<SoundCommandWords> left = f.pending();
        EXPECT_EQ(left.size(), c.pending_after) << c.what;
        EXPECT_EQ(left.front().value, (c.manager_takes >> 7) << 16 | (c.manager_takes & 0x7F) << 8 | 1) << c.what;
        EXPECT_EQ(left.back().value == 0x090909u, !c.dropped) << c.what;
        EXPECT_EQ(count_occurrences(text, "command ring full"), c.dropped ? 1 : 0) << c.what;
        if (c.dropped)
            EXPECT_EQ(f.sdk.count(gfn::sdk_xapi_wait), (size_t)SOUND_RING_WAIT_ROUNDS) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_ring, posts_without_a_running_manager_are_dropped)
{
    SoundFixture f;
    f.started();
    f.g.write32(SOUND_THREAD_HANDLE, 0);
    f.g.call_cdecl(gfn::sound_request3, {1, 2, 3});
    f.g.call_cdecl(gfn::sound_request_volume, {245});
    EXPECT_TRUE(f.pending().empty());
    EXPECT_EQ(guest_ld32(SOUND_RING), 0u);
    EXPECT_TRUE(f.depth.empty()) << "the ring lock is not touched";
}

TEST(sound_ring, frame_tick_and_bank_load_wake_the_manager)
{
    SoundFixture f;
    f.started();
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_frame_tick), 1u);
    FakeFunction& reg = f.g.fake(gfn::sound_bank_register, GUEST_CONV_CDECL, 5, 1);
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_bank_load, {6, 0x100000, 3, 5}), 1u);
    ASSERT_EQ(reg.calls.size(), 1u);
    EXPECT_EQ(reg.calls[0].args, (std::vector<uint32_t>{6, 0x100000, 3, 0x100000 + 3 * 2048, 5}));
    EXPECT_EQ(f.sdk.count(gfn::sdk_xapi_set_event), 2u);
    // A failed registration is answered and reported as a failure.
    reg.eax = 0xFFFFFFFF;
    StderrCapture err;
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_bank_load, {12, 0x100000, 1, 1}), 0xFFFFFFFFu);
    EXPECT_EQ(count_occurrences(err.take(), "bank 12 not registered"), 1);
}

} // namespace
