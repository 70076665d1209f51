#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/pad.h"
#include "runtime/devices/pad_internal.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_input, "  [INPUT] ");

namespace {

struct SyntheticPress {
    int parsed;
    int active;
    uint8_t mask;
    uint32_t period_ms;
    uint32_t duration_ms;
    uint32_t start;
};

struct PadDebug {
    uint32_t reports;
    int printed;
    uint8_t last[PAD_REPORT_SIZE];
    uint32_t tick;
};

SyntheticPress s_press;
int s_overlay_open;
int s_filter_on;
int s_filter_state;
uint32_t s_filter_t0;
int s_debug_read = 0;
int s_debug = 0;
PadDebug s_debug_pad[4];
int s_input_diag = -1;
uint32_t s_input_diag_tick;

enum {
    START_IDLE = 0,
    START_WITHHELD = 1,
    START_PASSING = 2,
    START_BLOCKED = 3,
    START_STRETCHED = 4
};

void press_parse(void)
{
    s_press.parsed = 1;
    char buf[96];
    if (!switch_text(SW_PAD_PRESS, buf, sizeof buf) || !buf[0])
        return;
    char* p = buf;
    const unsigned long mask = strtoul(p, &p, 0);
    unsigned long period = 2000, duration = 250;
    if (*p == ',') {
        period = strtoul(p + 1, &p, 0);
        if (*p == ',')
            duration = strtoul(p + 1, &p, 0);
    }
    if (period == 0)
        period = 2000;
    if (duration == 0 || duration >= period)
        duration = period / 4;
    s_press.mask = uint8_t(mask);
    s_press.period_ms = uint32_t(period);
    s_press.duration_ms = uint32_t(duration);
    if (s_press.mask) {
        s_press.active = 1;
        s_press.start = pad_tick_ms();
        LOG_INFO("  PAD: synthesising button mask 0x%02X for %u ms every %u ms", s_press.mask, s_press.duration_ms,
                 s_press.period_ms);
    }
}

uint8_t press_mask_now(void)
{
    if (!s_press.active)
        return 0;
    return (pad_tick_ms() - s_press.start) % s_press.period_ms < s_press.duration_ms ? s_press.mask : 0;
}

// Keeps START from the title while it may still become part of the
// START+BACK overlay chord; a short tap is passed on after its release.
void start_filter(uint8_t* report)
{
    const uint32_t t = pad_tick_ms();
    const bool start = report[2] & PAD_BTN_START;
    const bool back = report[2] & PAD_BTN_BACK;
    report[2] &= uint8_t(~PAD_BTN_START);
    if (back) {
        s_filter_state = start ? START_BLOCKED : START_IDLE;
        return;
    }
    bool report_start = false;
    switch (s_filter_state) {
    case START_IDLE:
        if (start) {
            s_filter_state = START_WITHHELD;
            s_filter_t0 = t;
        }
        break;
    case START_WITHHELD:
        if (!start) {
            report_start = true;
            s_filter_state = START_STRETCHED;
            s_filter_t0 = t;
        } else if (t - s_filter_t0 >= 80) {
            report_start = true;
            s_filter_state = START_PASSING;
        }
        break;
    case START_PASSING:
        if (!start)
            s_filter_state = START_IDLE;
        else
            report_start = true;
        break;
    case START_BLOCKED:
        if (!start)
            s_filter_state = START_IDLE;
        break;
    case START_STRETCHED:
        if (t - s_filter_t0 < 60) {
            report_start = true;
        } else {
            s_filter_state = start ? START_WITHHELD : START_IDLE;
            s_filter_t0 = t;
        }
        break;
    }
    if (report_start)
        report[2] |= PAD_BTN_START;
}

void debug_line(uint32_t pad, const uint8_t* r)
{
    PadDebug& d = s_debug_pad[pad];
    ++d.reports;
    const uint32_t now = pad_tick_ms();
    if (d.printed && (std::memcmp(d.last, r, PAD_REPORT_SIZE) == 0 || now - d.tick < 100))
        return;
    d.printed = 1;
    std::memcpy(d.last, r, PAD_REPORT_SIZE);
    d.tick = now;
    char line[256];
    int n = snprintf(line, sizeof line, "  [PAD%d] #%lu report=", int(pad + 1), (unsigned long)d.reports);
    for (int i = 0; i < 20; ++i)
        n += snprintf(line + n, sizeof line - size_t(n), "%02X%s", r[i], (i == 3 || i == 11) ? " | " : " ");
    auto s16 = [&](int off) { return int(int16_t(uint16_t(r[off] | (r[off + 1] << 8)))); };
    LOG_INFO("%s btn=%02X A%u B%u X%u Y%u blk%u wht%u LT%u RT%u L(%d,%d) R(%d,%d)", line, r[2], r[4], r[5], r[6], r[7],
             r[8], r[9], r[10], r[11], s16(12), s16(14), s16(16), s16(18));
}

} // namespace

void pad_report_forget(void)
{
    s_press = SyntheticPress{};
    s_overlay_open = 0;
    s_filter_on = 0;
    s_filter_state = START_IDLE;
    s_debug_read = 0;
    std::memset(s_debug_pad, 0, sizeof s_debug_pad);
    s_input_diag = -1;
}

void pad_overlay_set_open(int open) { s_overlay_open = open ? 1 : 0; }
void pad_start_filter_enable(int on) { s_filter_on = on ? 1 : 0; }
int pad_start_filter_state(void) { return s_filter_state; }
int pad_start_filter_enabled(void) { return s_filter_on; }

uint32_t pad_report_fill(uint32_t pad, uint8_t* buffer, uint32_t capacity)
{
    if (!s_press.parsed)
        press_parse();
    const uint8_t synthetic = press_mask_now();
    if (capacity < PAD_REPORT_SIZE)
        return 0;
    std::memset(buffer, 0, PAD_REPORT_SIZE);
    buffer[1] = 0x14;
    if (s_input_diag < 0) {
        s_input_diag = switch_flag(SW_INPUT_DIAG);
    }
    ConsolePadState st;
    const uint32_t rc = pad_state_get(pad, &st);
    if (s_input_diag) {
        const uint32_t now = pad_tick_ms();
        if (now - s_input_diag_tick > 1000) {
            s_input_diag_tick = now;
            ConsolePadState p0;
            const uint32_t rc0 = pad_state_get(0, &p0);
            MLOG(mlog_input, MLOG_INFO, "kbd_env=%d window_has_RETURN=%d InputGetState=%lu buttons=0x%04X",
                 (int)switch_set(SW_KEYBOARD), key_state_get(13), (unsigned long)rc0, rc0 == 0 ? p0.buttons : 0);
        }
    }
    if (rc != 0) {
        buffer[2] = pad == 0 ? synthetic : 0;
    } else {
        buffer[2] = uint8_t(st.buttons & 0xFF) | (pad == 0 ? synthetic : 0);
        buffer[3] = uint8_t(st.buttons >> 8);
        std::memcpy(buffer + 4, st.analog, 8);
        for (int i = 0; i < 4; ++i) {
            buffer[12 + 2 * i] = uint8_t(uint16_t(st.stick[i]) & 0xFF);
            buffer[13 + 2 * i] = uint8_t(uint16_t(st.stick[i]) >> 8);
        }
    }
    pad_script_apply(pad, buffer);
    return PAD_REPORT_SIZE;
}

uint32_t pad_report_build(uint32_t pad, uint8_t* buffer, uint32_t capacity)
{
    const uint32_t len = pad_report_fill(pad, buffer, capacity);
    if (s_overlay_open && len == PAD_REPORT_SIZE) {
        if (pad == 0)
            s_filter_state = (buffer[2] & PAD_BTN_START) ? START_BLOCKED : START_IDLE;
        std::memset(buffer + 2, 0, PAD_REPORT_SIZE - 2);
    } else if (s_filter_on && pad == 0 && len > 2) {
        start_filter(buffer);
    }
    if (!s_debug_read) {
        s_debug = switch_flag(SW_PAD_DEBUG);
        s_debug_read = 1;
    }
    if (s_debug && pad < 4 && len == PAD_REPORT_SIZE)
        debug_line(pad, buffer);
    return len;
}
