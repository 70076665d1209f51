// Sound manager start-up, its thread and its periodic routine.
#include "tests/title/sound/sound_fixture.h"
#include "title/sound/sound_manager.h"
#include "title/sound/sound_ring.h"

namespace {

// Start-up with every creation succeeding, or the named one failing.
struct StartCase {
    const char* what;
    GuestEntry failing; // {0}: none
    uint32_t failure;   // its result
    uint32_t eax;
    bool thread;
};

void script_start(SoundFixture& f, const StartCase& c)
{
    f.sdk.returns(gfn::sdk_xapi_create_event, FIX_WAKE_EVENT);
    f.sdk.returns_in_turn(gfn::sdk_xapi_create_event, {{FIX_WAKE_EVENT}, {FIX_STOP_EVENT}});
    f.sdk.returns(gfn::sdk_xapi_create_thread, FIX_THREAD_HANDLE);
    f.sdk.returns(gfn::sdk_xapi_timer_start, 77);
    const guest_addr loader = f.object("loader"), performance = f.object("performance");
    f.sdk.on_call(gfn::sdk_dmusic_create_instance, [=](const SdkCall& call, SdkResult&) {
        guest_st32(call.args[3], call.args[0] == SOUND_CLSID_LOADER ? loader : performance);
    });
    f.g.write32(SOUND_MEDIA_PATH, 0x6D0000);
    if (c.failing.addr)
        f.sdk.returns(c.failing, c.failure);
}

TEST(sound_manager, start_up_sets_the_globals_and_starts_the_thread_and_timer)
{
    SoundFixture f;
    guest_fill(SOUND_RING, 0xEE, 0x1000);
    f.g.write32(SOUND_RING_WRITE, 7);
    script_start(f, {"", {0}, 0, 0, true});
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_manager_start), 1u);
    EXPECT_EQ(f.inits, (std::vector<guest_addr>{SOUND_RING_LOCK, SOUND_SLOT_LOCK, SOUND_KEY_LOCK, SOUND_STREAM_LOCK}));
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_create)[0].args, (std::vector<uint32_t>{0, SOUND_DSOUND, 0}));
    const auto events = f.sdk.calls_to(gfn::sdk_xapi_create_event);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].args, (std::vector<uint32_t>{0, 0, 0, 0})) << "wake: auto-reset";
    EXPECT_EQ(events[1].args, (std::vector<uint32_t>{0, 1, 0, 0})) << "stop: manual reset";
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_xapi_create_thread)[0].args,
              (std::vector<uint32_t>{0, 0, gfn::sound_manager_thread.addr, 0, 0, 0}));
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_xapi_timer_start)[0].args,
              (std::vector<uint32_t>{16, 0, gfn::sound_manager_periodic.addr, 0, 1}));
    const auto search = f.sdk.calls_to(gfn::dmusic_loader_set_search_directory);
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].args[2], 0x6D0000u);
    const auto init_audio = f.sdk.calls_to(gfn::dmusic_performance_init_audio);
    ASSERT_EQ(init_audio.size(), 1u);
    EXPECT_EQ(init_audio[0].args, (std::vector<uint32_t>{guest_ld32(SOUND_PERFORMANCE), 0, 96, 128, 0}));
    static const struct {
        guest_addr at;
        uint32_t value;
    } words[] = {
        {SOUND_THREAD_HANDLE, FIX_THREAD_HANDLE},
        {SOUND_WAKE_EVENT, FIX_WAKE_EVENT},
        {SOUND_STOP_EVENT, FIX_STOP_EVENT},
        {SOUND_TIMER_ID, 77},
        {SOUND_STEREO, 1},
        {SOUND_EFFECTS_LEVEL, 256},
        {SOUND_SEGMENT_LEVEL, 256},
        {SOUND_STREAM_LEVEL, 256},
        {SOUND_STREAM_CURRENT, 1},
        {SOUND_MUTE, 0},
        {SOUND_RING_WRITE, 0},
        {SOUND_RING + 16 * 200, 0},
        {sound_slot_record(15) + SLOT_KEY, 0xFFFFFFFF},
        {sound_slot_record(15) + SLOT_SEGMENT_LEVEL, 128},
        {sound_slot_record(3) + SLOT_LEVEL, 256},
        {sound_stream_slot(1) + SSLOT_PAN0, (uint32_t)-15},
        {sound_stream_slot(0) + SSLOT_PAN1, 15},
    };
    for (const auto& w : words)
        EXPECT_EQ(guest_ld32(w.at), w.value) << std::hex << w.at;
}

TEST(sound_manager, failed_start_up_is_reported_and_later_requests_are_dropped)
{
    static const StartCase cases[] = {
        {"sound object", gfn::sdk_dsound_create, 0x80004005, 0, false},
        {"music library", gfn::sdk_dmusic_initialize, 0x80004005, 0, false},
        {"loader and performance", gfn::sdk_dmusic_create_instance, 0x80040111, 0, false},
        {"search folder", gfn::dmusic_loader_set_search_directory, 0x88781161, 0, false},
        {"performance audio", gfn::dmusic_performance_init_audio, 0x80004005, 0, false},
        {"events", gfn::sdk_xapi_create_event, 0, 0, false},
        {"thread", gfn::sdk_xapi_create_thread, 0, 0, false},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        script_start(f, c);
        StderrCapture err;
        EXPECT_EQ(f.g.call_cdecl(gfn::sound_manager_start), c.eax) << c.what;
        EXPECT_EQ(count_occurrences(err.take(), "start-up failed"), 2) << c.what;
        EXPECT_EQ(f.inits.size(), 4u) << c.what << ": the locks come first";
        EXPECT_EQ(guest_ld32(SOUND_THREAD_HANDLE), 0u) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::sdk_xapi_timer_start), 0u) << c.what;
        f.g.call_cdecl(gfn::sound_request3, {1, 2, 3});
        EXPECT_EQ(guest_ld32(SOUND_RING_WRITE), 0u) << c.what;
        EXPECT_EQ(guest_ld32(SOUND_RING), 0u) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
    SoundFixture f;
    script_start(f, cases[0]);
    StderrCapture err;
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_manager_init), 0xFFFFFFFFu);
    EXPECT_EQ(f.sdk.count(gfn::sdk_dmusic_initialize), 0u) << "nothing after the first failure";
}

// The thread: each wake drains the ring, executing every command by its type
// with the command's +4 address in the executor's register; types 0 and 6 are
// skipped; the stop event ends it.
TEST(sound_manager, thread_drains_the_ring_on_every_wake)
{
    SoundFixture f;
    f.started();
    struct Exec {
        uint32_t type;
        uint32_t reg;
        uint32_t sub;
    };
    std::vector<Exec> runs;
    static const struct {
        GuestEntry fn;
        uint32_t type;
        uint32_t GuestCpuState::*reg;
    } executors[] = {
        {gfn::sound_exec_type1, 1, &GuestCpuState::edi},         {gfn::sound_exec_type2, 2, &GuestCpuState::ebx},
        {gfn::sound_exec_type3_stream, 3, &GuestCpuState::ecx},  {gfn::sound_exec_type4_bank, 4, &GuestCpuState::edi},
        {gfn::sound_exec_type5_manager, 5, &GuestCpuState::ecx},
    };
    for (const auto& e : executors) {
        FakeFunction& fake = f.g.fake(e.fn, GUEST_CONV_REGISTER, 0);
        const uint32_t type = e.type;
        uint32_t GuestCpuState::*reg = e.reg;
        fake.body = [&runs, type, reg] {
            const uint32_t p = guest_cpu()->*reg;
            runs.push_back({type, p, guest_ld32(p)});
        };
    }
    const SoundCommandWords first[] = {{1, 10, 0, 0}, {0, 11, 0, 0}, {6, 12, 0, 0}, {5, 13, 0, 0}, {2, 14, 0, 0}};
    const SoundCommandWords second[] = {{3, 20, 0, 0}, {4, 21, 0, 0}};
    int wakes = 0;
    f.sdk.on_call(gfn::sdk_xapi_wait, [&](const SdkCall& call, SdkResult& r) {
        EXPECT_EQ(call.args[0], 2u);
        EXPECT_EQ(guest_ld32(call.args[1]), FIX_STOP_EVENT);
        EXPECT_EQ(guest_ld32(call.args[1] + 4), FIX_WAKE_EVENT);
        EXPECT_EQ(call.args[3], 0xFFFFFFFFu);
        wakes++;
        if (wakes == 1) {
            for (const SoundCommandWords& c : first) {
                if (c.type) { // post through the ring as the title does
                    sound_ring_post(c.type, c.sub, 0, 0);
                } else {
                    f.write_command(guest_ld32(SOUND_RING_WRITE), c);
                    guest_st32(SOUND_RING_WRITE, guest_ld32(SOUND_RING_WRITE) + 1);
                }
            }
        }
        if (wakes == 3)
            for (const SoundCommandWords& c : second)
                sound_ring_post(c.type, c.sub, 0, 0);
        r.eax = wakes == 5 ? 0 : 1; // 2 and 4: a wake with nothing posted
    });
    EXPECT_EQ(f.g.call_stdcall(gfn::sound_manager_thread, {0}), 0u);
    EXPECT_EQ(wakes, 5);
    ASSERT_EQ(runs.size(), 5u);
    const uint32_t expect[][2] = {{1, 10}, {5, 13}, {2, 14}, {3, 20}, {4, 21}};
    for (size_t i = 0; i < runs.size(); i++) {
        EXPECT_EQ(runs[i].type, expect[i][0]) << i;
        EXPECT_EQ(runs[i].sub, expect[i][1]) << i << ": the register holds the command's +4";
    }
    EXPECT_TRUE(f.balanced());
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(guest_ld32(SOUND_RING + 16 * i), 0u) << "entry " << i;
}

TEST(sound_manager, periodic_routine_runs_the_player_update_then_the_fades)
{
    SoundFixture f;
    std::vector<std::string> order;
    f.g.fake(gfn::sound_player_update_all).body = [&] { order.push_back("players"); };
    f.g.fake(gfn::sound_stream_fade_update).body = [&] { order.push_back("fades"); };
    f.g.call_stdcall(gfn::sound_manager_periodic, {1, 2, 3, 4, 5});
    EXPECT_EQ(order, (std::vector<std::string>{"players", "fades"}));
}

TEST(sound_manager, lock_guard_leaves_as_often_as_it_entered)
{
    SoundFixture f;
    for (uint32_t count : {0u, 1u, 3u}) {
        const guest_addr guard = f.g.alloc(8);
        f.g.write32(guard + GUARD_LOCK, SOUND_SLOT_LOCK);
        f.g.write32(guard + GUARD_COUNT, count);
        f.depth[SOUND_SLOT_LOCK] = (int)count;
        f.call_reg(gfn::sound_lock_guard_release, SOUND_REG_ECX, guard);
        EXPECT_EQ(guest_ld32(guard + GUARD_COUNT), 0u) << count;
        EXPECT_EQ(f.depth[SOUND_SLOT_LOCK], 0) << count;
    }
}

} // namespace
