// Debug watch: specification, immediate and chained arming, change reports;
// exit watchdog: the switch, the report and the exit through its seam.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/kernel/diag/kernel_watch.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

void set_env(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

// Through a volatile pointer, so the store is a real write to the page.
void vst(guest_addr a, uint32_t v) { *(volatile uint32_t*)guest_ptr(a) = v; }

// The guest window built from the small synthetic image (code 0x11000-0x12000).
struct Watch : ::testing::Test {
    std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    void SetUp() override
    {
        set_env("RECOMP_WATCH", nullptr);
        set_env("RECOMP_WATCH_RAW", nullptr);
        set_env("RECOMP_WATCHDOG_SECS", nullptr);
        StderrCapture cap;
        ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
    }
    void TearDown() override
    {
        watch_reset_for_test();
        exit_watchdog_wait_for_test(10000);
        exit_watchdog_seams_install(nullptr);
        kernel_services = KernelServices{};
        xbox_MemoryLayoutShutdown();
    }
};

TEST(watch_spec, parses_addresses_chains_and_offsets)
{
    static const struct {
        const char* text;
        int ok;
        uint32_t depth, start, offset;
    } cases[] = {
        {"0x400000", 1, 0, 0x400000, 0},
        {"[[0x400000]+0x40", 1, 2, 0x400000, 0x40},
        {"[0x400000]]+64", 1, 1, 0x400000, 64},
        {"4194304+010", 1, 0, 4194304, 8},
        {"", 0, 0, 0, 0},
        {"[+8", 0, 0, 0, 0},
        {"0x10+", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        WatchSpec s = {9, 9, 9};
        EXPECT_EQ(watch_parse_spec(c.text, &s), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(s.depth, c.depth) << c.text;
        EXPECT_EQ(s.start, c.start) << c.text;
        EXPECT_EQ(s.offset, c.offset) << c.text;
    }
}

TEST_F(Watch, reports_changes_of_the_word_only)
{
    vst(0x400000, 0x1111);
    StderrCapture cap;
    watch_setup("0x400000");
    ASSERT_TRUE(watch_armed());
    EXPECT_NE(cap.take().find("  WATCH: writes to the page of 0x00400000 are trapped (current 00001111)\n"),
              std::string::npos);

    const guest_addr esp = 0x500000;
    guest_cpu()->esp = esp;
    vst(esp, 0x99999999);
    vst(esp + 4, 0x11234); // inside the code extent
    vst(esp + 8, 0x12000); // just past it
    vst(0x400000, 0x1111); // same value
    vst(0x400010, 0x5);    // another word of the page
    EXPECT_EQ(cap.take(), "");
    EXPECT_EQ(guest_ld32(0x400010), 0x5u);

    vst(0x400000, 0x2222);
    std::string out = cap.take();
    EXPECT_NE(out.find("[WATCH] [00400000] 00001111 -> 00002222  (esp=00500000)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("         [esp+4   ] 00011234\n"), std::string::npos) << out;
    EXPECT_EQ(count_occurrences(out, "[esp+"), 1);
    EXPECT_EQ(guest_ld32(0x400000), 0x2222u);

    set_env("RECOMP_WATCH_RAW", "1");
    vst(0x400000, 0x3333);
    out = cap.take();
    EXPECT_NE(out.find("00002222 -> 00003333"), std::string::npos);
    EXPECT_EQ(count_occurrences(out, "raw[esp+"), 24);
    EXPECT_NE(out.find("         raw[esp+0   ] 99999999\n"), std::string::npos);

    watch_setup("0x410000"); // armed once per run
    EXPECT_EQ(watch_address(), 0x400000u);
}

TEST_F(Watch, an_address_outside_the_windows_is_not_armed)
{
    StderrCapture cap;
    watch_setup("0x8000");
    EXPECT_FALSE(watch_armed());
    EXPECT_NE(cap.take().find("  WATCH: 0x00008000 is not in a mapped window; not armed\n"), std::string::npos);
}

TEST_F(Watch, chain_is_followed_once_the_title_has_built_it)
{
    static const struct {
        bool late;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        watch_reset_for_test();
        vst(0x400000, 0);
        vst(0x410000, 0);
        if (!c.late) {
            vst(0x400000, 0x410000);
            vst(0x410000, 0x420000);
        }
        StderrCapture cap;
        watch_setup("[[0x400000]+0x40");
        if (c.late) {
            Sleep(60);
            EXPECT_FALSE(watch_armed());
            vst(0x400000, 0x410000);
            vst(0x410000, 0x420000);
        }
        ASSERT_TRUE(watch_chain_wait_for_test(5000));
        EXPECT_TRUE(watch_armed());
        EXPECT_EQ(watch_address(), 0x420040u);
        const std::string out = cap.take();
        EXPECT_NE(out.find("  WATCH: resolving 2-deep chain from 0x00400000 +0x40\n"), std::string::npos) << out;
    }
}

uint32_t g_exit_code;
uint32_t g_wav_timeout;
void fake_exit(uint32_t code) { g_exit_code = code; }
void fake_wav_close(uint32_t ms) { g_wav_timeout = ms; }
void fake_missing(uint32_t* high, uint32_t* low)
{
    *high = 2;
    *low = 5;
}

TEST_F(Watch, watchdog_switch_values_that_start_nothing)
{
    for (const char* v : {"0", "", "abc"}) {
        set_env("RECOMP_WATCHDOG_SECS", v);
        exit_watchdog_start();
        EXPECT_FALSE(exit_watchdog_running()) << v;
    }
    set_env("RECOMP_WATCHDOG_SECS", "5");
    EXPECT_EQ(exit_watchdog_seconds_from_env(), 5u);
}

TEST_F(Watch, watchdog_reports_and_exits_with_code_3)
{
    g_exit_code = 0;
    g_wav_timeout = 0;
    kernel_services = KernelServices{.process_exit = fake_exit, .audio_wav_close = fake_wav_close};
    const WatchdogSeams seams{fake_missing};
    exit_watchdog_seams_install(&seams);
    dispatch_reset_reports();
    guest_icall(0xFE000000 - 4, 0x1234); // outside every table: one ring entry
    const XbeLayout* l = xbe_layout();
    GuestCpuState* c = guest_cpu();
    c->esp = l->main_esp - 8;
    c->eax = 0xA;
    c->ecx = 0xC;
    c->edx = 0xD;
    c->ebx = 0xB;
    c->esi = 0x51;
    c->edi = 0xD1;
    vst(l->main_esp - 8, 0xCAFE);
    vst(0xFD800040, 0x1000);

    set_env("RECOMP_WATCHDOG_SECS", "1");
    StderrCapture cap;
    exit_watchdog_start();
    ASSERT_TRUE(exit_watchdog_running());
    ASSERT_TRUE(exit_watchdog_wait_for_test(10000));
    const std::string out = cap.take();
    EXPECT_EQ(g_exit_code, 3u);
    EXPECT_EQ(g_wav_timeout, 500u);
    char want[160];
    std::snprintf(want, sizeof want, "[WATCHDOG] no exit after 1s; guest esp=0x%08X\n", l->main_esp - 8);
    EXPECT_NE(out.find(want), std::string::npos) << out;
    EXPECT_NE(out.find("  regs: eax=0000000A ecx=0000000C edx=0000000D ebx=0000000B esi=00000051 edi=000000D1\n"),
              std::string::npos);
    EXPECT_NE(out.find("  icalls so far: 1\n"), std::string::npos);
    EXPECT_NE(out.find("  recent ICALL targets: 00000000"), std::string::npos);
    EXPECT_NE(out.find(" FDFFFFFC\n"), std::string::npos);
    EXPECT_NE(out.find("  NV2A USER  PUT=00001000 GET=00000000\n"), std::string::npos);
    EXPECT_NE(out.find("  NV2A PFIFO PUT="), std::string::npos);
    std::snprintf(want, sizeof want, "    GS %08X 0000CAFE\n", l->main_esp - 8);
    EXPECT_NE(out.find(want), std::string::npos);
    EXPECT_EQ(count_occurrences(out, "    GS "), 2); // stops at the stack's end
    EXPECT_NE(out.find("  [FILE] missing at watchdog: 2 high, 5 low\n"), std::string::npos);
}

} // namespace
