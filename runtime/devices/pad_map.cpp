#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/pad.h"
#include "runtime/devices/pad_internal.h"

MLOG_MODULE("  [PAD] ");

static PadMapConfig s_config;
static int s_loaded;
static PadFakeEntry s_fake[PAD_FAKE_MAX];

static const char* const HOST_NAMES[8] = {"a", "b", "x", "y", "lb", "rb", "lt", "rt"};
static const char* const CONSOLE_NAMES[8] = {"a", "b", "x", "y", "black", "white", "lt", "rt"};
// Identity: shoulders drive Black and White.
static const int8_t IDENTITY_MAP[8] = {0, 1, 2, 3, 4, 5, 6, 7};

PadMapConfig* pad_map_config(void) { return &s_config; }
const PadFakeEntry* pad_fake_entries(void) { return s_fake; }

static int name_index(const char* const* names, const char* s, size_t n)
{
    for (int i = 0; i < 8; ++i)
        if (strlen(names[i]) == n && strncasecmp(names[i], s, n) == 0)
            return i;
    return -1;
}

static void parse_map(const char* text)
{
    const char* p = text;
    while (*p) {
        while (*p == ',' || *p == ' ')
            ++p;
        if (!*p)
            break;
        const char* entry = p;
        while (*p && *p != ',' && *p != ' ')
            ++p;
        const char* entry_end = p;
        const char* eq = static_cast<const char*>(memchr(entry, '=', size_t(entry_end - entry)));
        if (!eq)
            continue;
        const int host = name_index(HOST_NAMES, entry, size_t(eq - entry));
        const size_t cn = size_t(entry_end - eq - 1);
        int console = name_index(CONSOLE_NAMES, eq + 1, cn);
        const bool none = cn == 4 && strncasecmp(eq + 1, "none", 4) == 0;
        if (host < 0 || (console < 0 && !none)) {
            LOG_WARN("bad RECOMP_PAD_MAP entry ignored");
            continue;
        }
        s_config.map[host] = int8_t(none ? -1 : console);
    }
}

static int read_decimal(const char*& p, uint32_t* out)
{
    if (*p < '0' || *p > '9')
        return 0;
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + uint32_t(*p++ - '0');
    *out = v;
    return 1;
}

static void parse_fake(const char* text)
{
    const char* p = text;
    s_config.fake_count = 0;
    for (;;) {
        const char* comma = strchr(p, ',');
        const char* entry_end = comma ? comma : p + strlen(p);
        const char* colon = static_cast<const char*>(memchr(p, ':', size_t(entry_end - p)));
        if (!colon)
            break;
        PadFakeEntry e{};
        e.pad = uint32_t(strtoul(p, nullptr, 10));
        const char* q = colon + 1;
        read_decimal(q, &e.start_ms);
        e.end_ms = UINT32_MAX;
        if (q < entry_end && *q == '-' && q + 1 < entry_end && q[1] >= '0' && q[1] <= '9') {
            ++q;
            read_decimal(q, &e.end_ms);
        }
        if (e.pad <= 3 && s_config.fake_count < int(PAD_FAKE_MAX))
            s_fake[s_config.fake_count++] = e;
        if (!comma)
            break;
        p = comma + 1;
    }
}

void pad_map_config_load(void)
{
    if (s_loaded)
        return;
    s_loaded = 1;
    s_config.deadzone_left = 7849;
    s_config.deadzone_right = 8689;
    s_config.trigger_threshold = 30;
    s_config.stick_dpad = 1;
    std::memcpy(s_config.map, IDENTITY_MAP, sizeof IDENTITY_MAP);
    s_config.debug = 0;
    s_config.fake_count = 0;
    char buf[256];
    int64_t v = 0;
    if (switch_int_given(SW_PAD_DEADZONE, &v)) {
        v = v < 0 ? 0 : v > 30000 ? 30000 : v;
        s_config.deadzone_left = s_config.deadzone_right = int(v);
    }
    s_config.trigger_threshold = int(switch_int(SW_PAD_TRIGGER_DZ));
    s_config.stick_dpad = switch_flag(SW_PAD_STICK_DPAD);
    if (switch_flag(SW_PAD_DEBUG))
        s_config.debug = 1;
    if (switch_text(SW_PAD_MAP, buf, sizeof buf))
        parse_map(buf);
    if (switch_text(SW_PAD_FAKE, buf, sizeof buf))
        parse_fake(buf);
    if (s_config.debug) {
        const int8_t* m = s_config.map;
        LOG_INFO("config: deadzone L=%d R=%d trigger=%d stick->dpad=%d map(a b x y lb rb lt rt)=%d %d %d %d %d %d "
                 "%d %d fake=%d",
                 s_config.deadzone_left, s_config.deadzone_right, s_config.trigger_threshold, s_config.stick_dpad, m[0],
                 m[1], m[2], m[3], m[4], m[5], m[6], m[7], s_config.fake_count);
    }
}

void pad_map_config_forget(void) { s_loaded = 0; }

// Radial dead zone: below it the stick rests; above it the rest of the range
// is rescaled to full deflection.
static void apply_deadzone(int16_t* x, int16_t* y, int d)
{
    const double fx = *x, fy = *y;
    const double m = std::sqrt(fx * fx + fy * fy);
    if (d <= 0 || m == 0)
        return;
    if (m <= d) {
        *x = *y = 0;
        return;
    }
    double s = (m - d) / (32767.0 - d);
    if (s > 1)
        s = 1;
    auto scale = [&](double axis) {
        double v = axis / m * s * 32767.0;
        if (v > 32767)
            v = 32767;
        if (v < -32767)
            v = -32767;
        return int16_t(v);
    };
    *x = scale(fx);
    *y = scale(fy);
}

void pad_state_from_xinput(const PadHostState* src, ConsolePadState* out)
{
    pad_map_config_load();
    std::memset(out, 0, sizeof *out);
    out->packet = src->packet;
    out->buttons = src->buttons & 0xFF;
    static const uint16_t HOST_BITS[6] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0100, 0x0200};
    uint8_t values[8];
    for (int i = 0; i < 6; ++i)
        values[i] = (src->buttons & HOST_BITS[i]) ? 255 : 0;
    const int th = s_config.trigger_threshold;
    values[6] = src->left_trigger >= th ? src->left_trigger : 0;
    values[7] = src->right_trigger >= th ? src->right_trigger : 0;
    for (int i = 0; i < 8; ++i) {
        const int target = s_config.map[i];
        if (target >= 0 && target < 8 && values[i] > out->analog[target])
            out->analog[target] = values[i];
    }
    out->stick[0] = src->thumb_lx;
    out->stick[1] = src->thumb_ly;
    out->stick[2] = src->thumb_rx;
    out->stick[3] = src->thumb_ry;
    apply_deadzone(&out->stick[0], &out->stick[1], s_config.deadzone_left);
    apply_deadzone(&out->stick[2], &out->stick[3], s_config.deadzone_right);
    if (s_config.stick_dpad) {
        if (out->stick[1] > 16384)
            out->buttons |= PAD_BTN_UP;
        else if (out->stick[1] < -16384)
            out->buttons |= PAD_BTN_DOWN;
        if (out->stick[0] < -16384)
            out->buttons |= PAD_BTN_LEFT;
        else if (out->stick[0] > 16384)
            out->buttons |= PAD_BTN_RIGHT;
    }
}
