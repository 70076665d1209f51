#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/pad.h"
#include "runtime/devices/pad_internal.h"

MLOG_MODULE("");

namespace {

enum : uint32_t {
    SCRIPT_MAX_STEPS = 256,
    SCRIPT_FILE_MAX = 16383,
    LIVE_LINE_MAX = 511,
    DEFAULT_DURATION = 150
};

struct PadScriptStep {
    uint32_t start;
    uint32_t duration;
    uint8_t digital;
    uint8_t analog;
    uint8_t pad;
    uint8_t stick;
    uint32_t fired;
};

PadScriptStep s_steps[SCRIPT_MAX_STEPS];
int s_count;
int s_started;
uint32_t s_clock;

int s_live_read;
char s_live_name[260];
long s_live_offset;
char s_line[LIVE_LINE_MAX + 1];
uint32_t s_line_len;
uint32_t s_last_poll;
uint32_t s_next_start[4];

const char* const DIGITAL_NAMES[8] = {"up", "down", "left", "right", "start", "back", "lthumb", "rthumb"};
const char* const ANALOG_NAMES[8] = {"a", "b", "x", "y", "black", "white", "lt", "rt"};
const char* const STICK_NAMES[8] = {"lleft", "lright", "lup", "ldown", "rleft", "rright", "rup", "rdown"};

int find_name(const char* const* names, const char* s, size_t n)
{
    for (int i = 0; i < 8; ++i)
        if (strlen(names[i]) == n && strncasecmp(names[i], s, n) == 0)
            return i;
    return -1;
}

bool name_end(char c) { return c == 0 || c == '+' || c == ':' || c == ',' || c == '\r' || c == '\n' || c == ' '; }

int pad_prefix(const char* p)
{
    return (p[0] == 'P' || p[0] == 'p') && p[1] >= '1' && p[1] <= '4' && p[2] == '-' ? p[1] - '1' : -1;
}

void script_start(void)
{
    s_started = 1;
    s_clock = pad_tick_ms();
    static char text[SCRIPT_FILE_MAX + 1];
    if (!switch_text(SW_PAD_SCRIPT, text, sizeof text) || !text[0])
        return;
    if (text[0] == '@') {
        char name[260];
        snprintf(name, sizeof name, "%s", text + 1);
        FILE* f = fopen(name, "rb");
        if (!f) {
            LOG_ERROR("  PAD: cannot open script %s", name);
            return;
        }
        const size_t n = fread(text, 1, SCRIPT_FILE_MAX, f);
        fclose(f);
        text[n] = 0;
    }
    pad_script_parse(text);
    LOG_INFO("  PAD: script of %d step(s)", s_count);
}

void drop_ended(uint32_t now)
{
    int kept = 0;
    for (int i = 0; i < s_count; ++i)
        if (s_steps[i].start + s_steps[i].duration > now)
            s_steps[kept++] = s_steps[i];
    s_count = kept;
}

void live_line(uint32_t now)
{
    const int prefix = pad_prefix(s_line);
    const uint32_t pad = prefix >= 0 ? uint32_t(prefix) : 0;
    const uint32_t start = now > s_next_start[pad] ? now : s_next_start[pad];
    char text[LIVE_LINE_MAX + 16];
    snprintf(text, sizeof text, "%lu:%s", (unsigned long)start, s_line);
    if (s_count > int(SCRIPT_MAX_STEPS) - 2)
        drop_ended(now);
    pad_script_parse(text);
    const uint32_t last_duration = s_count > 0 ? s_steps[s_count - 1].duration : 0;
    s_next_start[pad] = start + last_duration + 200;
    LOG_INFO("  PAD: live \"%s\" at t=%lu ms", s_line, (unsigned long)start);
}

} // namespace

void pad_script_forget(void)
{
    s_count = 0;
    s_started = 0;
    s_live_read = 0;
    s_live_name[0] = 0;
    s_live_offset = 0;
    s_line_len = 0;
    s_last_poll = 0;
    std::memset(s_next_start, 0, sizeof s_next_start);
}

void pad_script_parse(const char* text)
{
    const char* p = text;
    while (s_count < int(SCRIPT_MAX_STEPS)) {
        while (*p == ',' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ' ')
            ++p;
        if (!*p)
            return;
        char* end = nullptr;
        const unsigned long start = (*p >= '0' && *p <= '9') ? strtoul(p, &end, 0) : 0;
        if (!end || end == p || *end != ':') {
            LOG_INFO("  PAD: script entry without <ms>: at \"%.20s\"", p);
            return;
        }
        p = end + 1;
        PadScriptStep step{};
        step.start = uint32_t(start);
        step.duration = DEFAULT_DURATION;
        const int prefix = pad_prefix(p);
        if (prefix >= 0) {
            step.pad = uint8_t(prefix);
            p += 3;
        }
        for (;;) {
            const char* name = p;
            while (!name_end(*p))
                ++p;
            const size_t n = size_t(p - name);
            if (n > 0) {
                int i;
                if ((i = find_name(STICK_NAMES, name, n)) >= 0)
                    step.stick |= uint8_t(1u << i);
                else if ((i = find_name(DIGITAL_NAMES, name, n)) >= 0)
                    step.digital |= uint8_t(1u << i);
                else if ((i = find_name(ANALOG_NAMES, name, n)) >= 0)
                    step.analog |= uint8_t(1u << i);
                else
                    LOG_WARN("  PAD: unknown button \"%.*s\"", int(n), name);
            }
            if (*p != '+')
                break;
            ++p;
        }
        if (*p == ':') {
            ++p;
            if (*p >= '0' && *p <= '9') {
                step.duration = uint32_t(strtoul(p, &end, 0));
                p = end;
            }
        }
        s_steps[s_count++] = step;
    }
}

void pad_live_poll(uint32_t now)
{
    if (!s_live_read) {
        s_live_read = 1;
        if (switch_text(SW_PAD_LIVE, s_live_name, sizeof s_live_name) && s_live_name[0])
            LOG_INFO("  PAD: live input from %s", s_live_name);
        else
            s_live_name[0] = 0;
    }
    if (!s_live_name[0])
        return;
    if (s_last_poll != 0 && now - s_last_poll < 50)
        return;
    s_last_poll = now;
    FILE* f = fopen(s_live_name, "rb");
    if (!f)
        return;
    if (fseek(f, s_live_offset, SEEK_SET) == 0) {
        int c;
        while ((c = fgetc(f)) != EOF) {
            ++s_live_offset;
            if (c != '\r' && c != '\n') {
                if (s_line_len < LIVE_LINE_MAX)
                    s_line[s_line_len++] = char(c);
                continue;
            }
            if (s_line_len == 0)
                continue;
            s_line[s_line_len] = 0;
            live_line(now);
            s_line_len = 0;
        }
    }
    fclose(f);
}

void pad_script_apply(uint32_t pad, uint8_t* report)
{
    if (!s_started)
        script_start();
    const uint32_t t = pad_tick_ms() - s_clock;
    pad_live_poll(t);
    for (int i = 0; i < s_count; ++i) {
        PadScriptStep& s = s_steps[i];
        if (s.pad != pad || t < s.start || t - s.start >= s.duration)
            continue;
        if (!s.fired) {
            s.fired = 1;
            LOG_INFO("  PAD: t=%lu ms step %d (digital 0x%02X analog 0x%02X)", (unsigned long)t, i, s.digital,
                     s.analog);
        }
        report[2] |= s.digital;
        for (int b = 0; b < 8; ++b)
            if (s.analog & (1u << b))
                report[4 + b] = 255;
        static const int STICK_OFFSET[8] = {12, 12, 14, 14, 16, 16, 18, 18};
        static const int16_t STICK_VALUE[8] = {-32767, 32767, 32767, -32767, -32767, 32767, 32767, -32767};
        for (int b = 0; b < 8; ++b) {
            if (!(s.stick & (1u << b)))
                continue;
            const uint16_t v = uint16_t(STICK_VALUE[b]);
            report[STICK_OFFSET[b]] = uint8_t(v & 0xFF);
            report[STICK_OFFSET[b] + 1] = uint8_t(v >> 8);
        }
    }
}
