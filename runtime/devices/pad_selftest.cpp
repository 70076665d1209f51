#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/pad.h"
#include "runtime/devices/pad_internal.h"

MLOG_MODULE("  [PADTEST] ");

namespace {

struct Expect {
    uint8_t bytes[20];
};

Expect expect_rest()
{
    Expect e{};
    e.bytes[1] = 0x14;
    return e;
}

void put16(Expect& e, int offset, int16_t v)
{
    e.bytes[offset] = uint8_t(uint16_t(v) & 0xFF);
    e.bytes[offset + 1] = uint8_t(uint16_t(v) >> 8);
}

int run_check(const char* name, int pad, const Expect& e)
{
    uint8_t report[32] = {};
    pad_report_build(uint32_t(pad), report, sizeof report);
    return pad_selftest_check(name, pad, e.bytes, report);
}

void set_override(uint32_t pad, uint16_t buttons)
{
    PadHostState s{};
    s.buttons = buttons;
    pad_host_override(pad, &s);
}

} // namespace

int pad_selftest_check(const char* name, int pad, const uint8_t expected[20], const uint8_t report[20])
{
    const int pass = std::memcmp(expected, report, 20) == 0;
    MlogLine bytes{};
    for (int i = 0; i < 20; ++i)
        mlog_line_add(&bytes, "%02X%s", report[i], (i == 3 || i == 11) ? "|" : " ");
    if (!pass) {
        mlog_line_add(&bytes, " expected=");
        for (int i = 0; i < 20; ++i)
            mlog_line_add(&bytes, "%02X ", expected[i]);
    }
    LOG_INFO("%-28s pad %d %s  report=%s", name, pad, pass ? "PASS" : "FAIL", bytes.text);
    return pass;
}

int pad_selftest(void)
{
    pad_map_config_load();
    PadMapConfig* c = pad_map_config();
    int8_t saved_map[8];
    std::memcpy(saved_map, c->map, sizeof saved_map);
    const int saved_dl = c->deadzone_left, saved_dr = c->deadzone_right, saved_dpad = c->stick_dpad;
    // The checks are about the mapping; the START filter would hide START in
    // the d-pad check, so it is off while they run.
    const int saved_filter = pad_start_filter_enabled();
    pad_start_filter_enable(0);
    static const int8_t IDENTITY[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memcpy(c->map, IDENTITY, sizeof IDENTITY);
    c->deadzone_left = c->deadzone_right = 0;
    c->stick_dpad = 0;
    LOG_INFO("begin (default layout, deadzone off, stick->dpad off)");
    int failing = 0;

    set_override(0, 0x9100);
    Expect e = expect_rest();
    e.bytes[4] = e.bytes[7] = e.bytes[8] = 0xFF;
    failing += !run_check("A+Y+LB -> A,Y,Black", 0, e);

    set_override(0, 0x62F9);
    e = expect_rest();
    e.bytes[2] = 0xF9;
    e.bytes[5] = e.bytes[6] = e.bytes[9] = 0xFF;
    failing += !run_check("dpad/start/back/clicks/B/X/RB", 0, e);

    PadHostState s{};
    s.left_trigger = 200;
    s.right_trigger = 77;
    s.thumb_lx = 20000;
    s.thumb_ly = -10000;
    s.thumb_rx = -32767;
    s.thumb_ry = 1234;
    pad_host_override(0, &s);
    e = expect_rest();
    e.bytes[10] = 200;
    e.bytes[11] = 77;
    put16(e, 12, 20000);
    put16(e, 14, -10000);
    put16(e, 16, -32767);
    put16(e, 18, 1234);
    failing += !run_check("triggers + sticks exact", 0, e);

    c->deadzone_left = 7849;
    c->deadzone_right = 8689;
    c->stick_dpad = 1;
    s = PadHostState{};
    s.left_trigger = 20;
    s.thumb_lx = 5000;
    s.thumb_ly = 5000;
    s.thumb_rx = 32767;
    pad_host_override(0, &s);
    e = expect_rest();
    put16(e, 16, 32767);
    failing += !run_check("deadzone small->0, full->full", 0, e);

    s = PadHostState{};
    s.thumb_lx = -32767;
    pad_host_override(0, &s);
    e = expect_rest();
    e.bytes[2] = 0x04;
    put16(e, 12, -32767);
    failing += !run_check("stick left -> dpad + axis", 0, e);

    c->deadzone_left = c->deadzone_right = 0;
    c->stick_dpad = 0;
    static const uint16_t OWN[4] = {0x1000, 0x2000, 0x4000, 0x8000};
    for (uint32_t k = 0; k < 4; ++k)
        set_override(k, OWN[k]);
    for (int k = 0; k < 4; ++k) {
        e = expect_rest();
        e.bytes[4 + k] = 0xFF;
        failing += !run_check("4 pads, own buttons only", k, e);
    }

    c->map[4] = 5; // left shoulder -> White
    c->map[5] = 4; // right shoulder -> Black
    set_override(1, 0x0100);
    e = expect_rest();
    e.bytes[9] = 0xFF;
    failing += !run_check("remap LB=white", 1, e);

    std::memcpy(c->map, saved_map, sizeof saved_map);
    c->deadzone_left = saved_dl;
    c->deadzone_right = saved_dr;
    c->stick_dpad = saved_dpad;
    pad_start_filter_enable(saved_filter);
    for (uint32_t k = 0; k < 4; ++k)
        pad_host_override(k, nullptr);
    LOG_INFO("done: %s (%d failing)", failing ? "FAIL" : "ALL PASS", failing);
    return failing;
}
