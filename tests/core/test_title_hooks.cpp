// Title hooks: the idle wait, the kick-off (wake-up and fast path), the flip
// drain's scan and wait, the request-cancel counts and the frame traces.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/core/core_services.h"
#include "runtime/core/title_hooks.h"
#include "title/title_addresses.h"
#include "tests/kit/test_guest.h"

namespace {

void set_env(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

int g_kicks;
guest_addr g_kick_get_addr; // the fake push-buffer thread writes the PUT here on a kick
uint32_t g_kick_get_value;
int g_wakes;

void fake_kick()
{
    g_kicks++;
    if (g_kick_get_addr)
        guest_st32(g_kick_get_addr, g_kick_get_value);
}
void fake_wake() { g_wakes++; }

struct Hooks : ::testing::Test {
    TestGuest g;
    void SetUp() override
    {
        for (const char* n : {"RECOMP_KICK_FAST", "RECOMP_KICK_ORIG", "RECOMP_FLIP_PACING", "RECOMP_FLIP_DRAIN",
                              "RECOMP_NO_CANCEL_GUARD", "RECOMP_OBJ_SPAWNLOG", "RECOMP_FRAME_TRACE", "RECOMP_RAM_DUMP"})
            set_env(n, nullptr);
        title_hooks_reset_for_test();
        g_kicks = g_wakes = 0;
        g_kick_get_addr = 0;
        core_services = CoreServices{.pfifo_kick = fake_kick, .pfifo_wake = fake_wake};
    }
    void TearDown() override
    {
        core_services = CoreServices{};
        title_hooks_reset_for_test();
    }
};

// The kick-off routine as translated code would run it: the hook at entry,
// and the routine's own return when the hook did not do the whole kick-off.
void kick_routine()
{
    if (!hook_flip_pacing())
        guest_ret();
}

TEST_F(Hooks, idle_loop_runs_the_routine_once_the_flag_is_set)
{
    FakeFunction& routine = g.fake(TITLE_HOOK_ADDRESSES.idle_routine);
    g.write32(TITLE_HOOK_ADDRESSES.idle_rounds, 7);

    g.write32(TITLE_HOOK_ADDRESSES.idle_ready_flag, 1); // already set: straight through
    g.call_cdecl(hook_idle_loop);
    EXPECT_EQ(routine.calls.size(), 1u);

    g.write32(TITLE_HOOK_ADDRESSES.idle_ready_flag, 0); // set later by another thread
    std::thread setter([] {
        Sleep(30);
        guest_st32(TITLE_HOOK_ADDRESSES.idle_ready_flag, 1);
    });
    g.call_cdecl(hook_idle_loop);
    setter.join();
    EXPECT_EQ(routine.calls.size(), 2u);
    EXPECT_EQ(guest_ld32(TITLE_HOOK_ADDRESSES.idle_rounds), 7u); // the hook's wait does not count rounds
}

TEST_F(Hooks, kick_without_fast_path_wakes_the_push_buffer_thread)
{
    static const struct {
        const char* also_set;
    } cases[] = {{nullptr}, {"RECOMP_KICK_ORIG"}, {"RECOMP_FLIP_PACING"}};
    for (const auto& c : cases) {
        SetUp();
        if (c.also_set) {
            set_env("RECOMP_KICK_FAST", "1");
            set_env(c.also_set, "1");
        }
        const guest_addr d = g.alloc(0x2100);
        guest_cpu()->ecx = d;
        g.call_thiscall(kick_routine, d);
        EXPECT_EQ(g_kicks, 1) << (c.also_set ? c.also_set : "default");
        EXPECT_EQ(g_wakes, 0);
    }
}

TEST_F(Hooks, fast_kick_without_hardware_moves_the_software_fifo)
{
    set_env("RECOMP_KICK_FAST", "1");
    const guest_addr d = g.alloc(0x2100);
    const guest_addr limit_word = g.alloc(4);
    g.write32(d + HOOK_DEV_FLAGS, HOOK_DEV_FLAG_NO_HW);
    g.write32(d + HOOK_DEV_PUT, 0x80012344);
    g.write32(d + HOOK_DEV_LIMIT, 100);
    g.write32(d + HOOK_DEV_LIMIT_PTR, limit_word);
    g.write32(d + HOOK_DEV_PUT_NEXT, 0x5550);
    g.write32(d + HOOK_DEV_2010, 0x2010AA);
    g.call_thiscall(kick_routine, d);
    EXPECT_EQ(guest_ld32(d + HOOK_DEV_FIFO), TITLE_HOOK_ADDRESSES.kick_nohw_fifo);
    EXPECT_EQ(guest_ld32(TITLE_HOOK_ADDRESSES.kick_nohw_put), 0x00012344u);
    EXPECT_EQ(guest_ld32(TITLE_HOOK_ADDRESSES.kick_nohw_fifo + HOOK_FIFO_GET), 0x00012344u);
    EXPECT_EQ(guest_ld32(limit_word), 98u);
    EXPECT_EQ(guest_ld32(d + HOOK_DEV_197C), 0x2010AAu);
    EXPECT_EQ(guest_ld32(d + HOOK_DEV_1FD8), 0x5550u);
    EXPECT_EQ(guest_cpu()->eax, d);
    EXPECT_EQ(guest_cpu()->edx, 0x5550u);
    EXPECT_EQ(g_kicks, 0);
}

TEST_F(Hooks, fast_kick_writes_put_and_retires_pending_work)
{
    set_env("RECOMP_KICK_FAST", "1");
    const guest_addr d = g.alloc(0x2100);
    const guest_addr device_obj = g.alloc(0x2000);
    const guest_addr regs = 0x1000000; // stands for the NV2A registers
    const guest_addr fifo = g.alloc(0x100);
    g.write32(TITLE_HOOK_ADDRESSES.kick_device_var, device_obj);
    g.write32(device_obj + HOOK_DEV_REGS, regs);
    g.write32(regs + HOOK_NV2A_FLUSH_REG, 0x5);
    g.write32(d + HOOK_DEV_FLAGS, HOOK_DEV_FLAG_ALT_PUT);
    g.write32(d + HOOK_DEV_ALT_PUT, 0xF0003000);
    g.write32(d + HOOK_DEV_FIFO, fifo);

    static const struct {
        uint32_t pending;
        size_t retire_calls;
    } cases[] = {{0, 0}, {3, 3}};
    for (const auto& c : cases) {
        g.write32(TITLE_HOOK_ADDRESSES.kick_pending, c.pending);
        FakeFunction& retire = g.fake(TITLE_HOOK_ADDRESSES.kick_retire);
        retire.body = [] { // each call retires one piece of work
            const uint32_t left = guest_ld32(TITLE_HOOK_ADDRESSES.kick_pending) - 1;
            guest_st32(TITLE_HOOK_ADDRESSES.kick_pending, left);
            guest_cpu()->eax = left;
        };
        g.call_thiscall(kick_routine, d);
        EXPECT_EQ(retire.calls.size(), c.retire_calls);
        EXPECT_EQ(guest_ld32(fifo + HOOK_FIFO_PUT), 0x3000u);
        EXPECT_EQ(guest_ld32(regs + HOOK_NV2A_FLUSH_REG), 0x5u); // flush bit pulsed and cleared
        EXPECT_EQ(guest_cpu()->ecx, d);
        if (c.pending) {
            EXPECT_EQ(guest_cpu()->eax, d);
            EXPECT_TRUE(guest_ld32(d + HOOK_DEV_FLAGS) & HOOK_DEV_FLAG_NO_HW);
        } else {
            EXPECT_EQ(guest_cpu()->edx, 0x3000u);
        }
    }
    EXPECT_EQ(g_wakes, 2);
}

uint32_t header(uint32_t method, uint32_t count, bool non_increasing = false)
{
    return (non_increasing ? 0x40000000u : 0u) | (count << 18) | method;
}

TEST_F(Hooks, flip_drain_waits_only_for_kicks_with_a_flip)
{
    set_env("RECOMP_FLIP_DRAIN", "1");
    const guest_addr fifo = g.alloc(0x100);
    const uint32_t q = 0x200000;
    static const struct {
        const char* name;
        std::initializer_list<uint32_t> words; // from q
        uint32_t p;
        int flip;
    } cases[] = {
        {"increasing 0x128 x3 covers 0x130", {header(0x128, 3), 1, 2, 3}, q + 16, 1},
        {"0x12C x1 stops short", {header(0x12C, 1), 1}, q + 8, 0},
        {"non-increasing 0x130", {header(0x130, 2, true), 1, 2}, q + 12, 1},
        {"non-increasing 0x12C", {header(0x12C, 2, true), 1, 2}, q + 12, 0},
        {"other subchannel", {header(0x130, 1) | 0x2000, 1}, q + 8, 0},
        {"flip after a jump", {(q + 0x100) | 1}, q + 0x108, 1},
        {"jump past the new put", {(q + 0x200) | 1}, q + 0x108, 0},
    };
    for (const auto& c : cases) {
        title_hooks_reset_for_test();
        g_kicks = 0;
        for (uint32_t i = 0; i < 0x100; i += 4)
            g.write32(q + i, 0);
        g.write32(q + 0x100, header(0x130, 1));
        g.write32(q + 0x104, 0);
        uint32_t pos = q;
        for (uint32_t w : c.words) {
            g.write32(pos, w);
            pos += 4;
        }
        hook_flip_drain(fifo, q); // the first call only records the PUT
        EXPECT_EQ(g_kicks, 0) << c.name;
        g_kick_get_addr = fifo + HOOK_FIFO_GET;
        g_kick_get_value = c.p;
        hook_flip_drain(fifo, c.p);
        EXPECT_EQ(g_kicks, c.flip) << c.name;
        uint32_t frames = 0, timeouts = 0;
        hook_flip_drain_stats(&frames, nullptr, &timeouts);
        EXPECT_EQ(frames, (uint32_t)c.flip) << c.name;
        EXPECT_EQ(timeouts, 0u) << c.name;
    }
}

TEST_F(Hooks, flip_drain_gives_up_after_250_ms_and_is_off_by_default)
{
    const guest_addr fifo = g.alloc(0x100);
    const uint32_t q = 0x200000;
    g.write32(q, header(0x130, 1));
    hook_flip_drain(fifo, q);
    hook_flip_drain(fifo, q + 8);
    EXPECT_EQ(g_kicks, 0); // switch unset: no scan, no wait

    set_env("RECOMP_FLIP_DRAIN", "1");
    title_hooks_reset_for_test();
    hook_flip_drain(fifo, q);
    hook_flip_drain(fifo, q + 8); // GET never moves
    uint32_t frames = 0, timeouts = 0;
    uint64_t waited = 0;
    hook_flip_drain_stats(&frames, &waited, &timeouts);
    EXPECT_EQ(g_kicks, 1);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(timeouts, 1u);
    EXPECT_GT(waited, 250000u);
}

TEST_F(Hooks, cancel_counts_every_call_and_prints_the_first_ones)
{
    StderrCapture cap;
    for (int i = 0; i < 31; i++)
        hook_xp_cancel_request(0x123400, 0x08);
    for (int i = 0; i < 21; i++)
        hook_cancel_done(0x123400);
    const std::string out = cap.take();
    EXPECT_EQ(hook_xp_cancel_count(), 31);
    EXPECT_EQ(hook_cancel_done_count(), 21);
    EXPECT_EQ(count_occurrences(out, "[XPCANCEL]"), 30);
    EXPECT_EQ(count_occurrences(out, "[CANCELDONE]"), 20);
    EXPECT_NE(out.find("  [XPCANCEL] #30 req=00123400 flags22=08\n"), std::string::npos);
    EXPECT_EQ(hook_cancel_guard(), 0);

    set_env("RECOMP_NO_CANCEL_GUARD", "1");
    EXPECT_EQ(hook_cancel_guard(), 0); // cached
    title_hooks_reset_for_test();
    EXPECT_EQ(hook_cancel_guard(), 1);
}

std::string temp_path(const char* leaf)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + leaf + std::to_string(GetCurrentProcessId());
}

TEST_F(Hooks, frame_traces_follow_the_trigger_file)
{
    const std::string trigger = temp_path("zeph_trace_");
    const std::string dump = temp_path("zeph_dump_");
    DeleteFileA(trigger.c_str());
    set_env("RECOMP_FRAME_TRACE", trigger.c_str());
    set_env("RECOMP_RAM_DUMP", dump.c_str());

    // A return address into code: a call rel32 just before it.
    g.write8(0x20000 - 5, 0xE8);
    const uint32_t esp0 = guest_cpu()->esp = TEST_GUEST_STACK_TOP - 0x1000;
    g.write_table32(esp0, {0x11111111, 0, 0xF00D, 0, 0, 0, 0, 0, 0, 0x20000});

    StderrCapture cap;
    hook_sprite_ram_dump();
    hook_tile_cache_trace(0x80000003);
    EXPECT_EQ(cap.take(), ""); // no trigger file: nothing

    HANDLE f = CreateFileA(trigger.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    // Past the reuse window of the previous test, by the hooks' own clock.
    const uint32_t t0 = title_hooks_host_ticks_ms();
    while (title_hooks_host_ticks_ms() - t0 <= 60)
        Sleep(10);
    hook_sprite_ram_dump();
    hook_sprite_ram_dump(); // still there: no second dump
    std::string out = cap.take();
    EXPECT_EQ(count_occurrences(out, "[RAMDUMP]"), 1);
    EXPECT_EQ(count_occurrences(out, "[SPR] ret 11111111 args 00000000 0000F00D"), 2);
    EXPECT_NE(GetFileAttributesA((dump + "_1.ram").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((dump + "_1.va").c_str()), INVALID_FILE_ATTRIBUTES);

    g.write32(esp0, 0xBEEF);
    for (int i = 0; i < 20005; i++)
        hook_tile_cache_trace(i == 0 ? 0x80000003 : 5);
    out = cap.take();
    EXPECT_EQ(count_occurrences(out, "[TILE]"), 20000);
    EXPECT_NE(out.find("[TILE] frame F00D key BEEF slot 3 HIT\n"), std::string::npos);
    EXPECT_NE(out.find("[TILE] frame F00D key BEEF slot 5 miss\n"), std::string::npos);

    guest_cpu()->esp = esp0;
    g.write_table32(esp0 + 4, {4, 0, 0, 0});
    hook_vertex_upload_trace();
    out = cap.take();
    EXPECT_NE(out.find("[DVUP] ret 0000BEEF chain 00020000@24 | prim 4 n 0 stride 0\n"), std::string::npos);

    DeleteFileA(trigger.c_str());
    DeleteFileA((dump + "_1.ram").c_str());
    DeleteFileA((dump + "_1.va").c_str());
}

TEST_F(Hooks, spawn_log_lines)
{
    set_env("RECOMP_OBJ_SPAWNLOG", "1");
    const guest_addr o = g.alloc(0x200);
    g.write8(o, 0x12);
    g.write8(o + 1, 0x34);
    g.write8(o + 0x24, 0xFE);
    g.writef32(o + 0x34, 1.5f);
    g.write32(o + 0x154, 0xABCD);
    const uint32_t esp = guest_cpu()->esp = TEST_GUEST_STACK_TOP - 0x1000;
    g.write_table32(esp, {0x4F000, o, 0x107, 0x209, 77});
    StderrCapture cap;
    hook_anim_spawn(1);
    hook_anim_spawn(0);
    std::string out = cap.take();
    char want[200];
    std::snprintf(want, sizeof want,
                  "obj %08X anim 7 sub 9 start 77 ret 0004F000 frame_before 0000ABCD layer -2 x 1.5\n", o);
    EXPECT_NE(out.find(std::string("set4 ") + want), std::string::npos);
    std::snprintf(want, sizeof want, "set3 obj %08X anim 7 sub 9 start -1", o);
    EXPECT_NE(out.find(want), std::string::npos);

    g.write_table32(esp, {0x1E0000, 0, o, 0x103});
    hook_object_list_insert(1);
    out = cap.take();
    std::snprintf(want, sizeof want, "TAIL list 3 obj %08X ret 001E0000 pos 1.5 0.0 0.0 layer 254 id 1234\n", o);
    EXPECT_NE(out.find(want), std::string::npos);

    g.write32(esp + 4, 0); // no object: no line
    hook_anim_spawn(0);
    EXPECT_EQ(cap.take(), "");
}

} // namespace
