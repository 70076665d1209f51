#include "title/core/pads.h"

#include <cmath>

#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/sdk/sdk_plan.h"

namespace {

// Intermediate results at the precision the guest control word selects.
double fp(double v) { return title_x87_round(v); }

double f32_at(guest_addr a) { return guest_ldf32(a); }

// The title converts through a 32-bit integer and stores its low half.
int32_t trunc32(double v) { return title_x87_trunc32(v); }
uint16_t trunc16(double v) { return (uint16_t)trunc32(v); }

guest_addr device(uint32_t port) { return PAD_DEVICES + PAD_RECORD_SIZE * port; }
guest_addr frame_copy(uint32_t port) { return PAD_FRAME_COPIES + PAD_RECORD_SIZE * port; }
guest_addr pad_input(uint32_t i) { return PAD_INPUTS + PAD_INPUT_SIZE * i; }
guest_addr pad_settings(uint32_t i) { return PAD_SETTINGS + PAD_SETTINGS_SIZE * i; }

uint32_t lib_open(uint32_t port) { return guest_call_stdcall(gfn::sdk_input_open, {PAD_GAMEPAD_TYPE, port, 0, 0}); }

void copy_bytes(guest_addr dst, guest_addr src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(dst + i, guest_ld8(src + i));
}

void zero(guest_addr a, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(a + i, 0);
}

} // namespace

float pad_axis_value(int16_t raw)
{
    const double z = f32_at(PAD_ZERO);
    const double v = fp((raw + f32_at(PAD_AXIS_OFFSET)) * f32_at(PAD_AXIS_SCALE));
    const double s = v < z ? f32_at(PAD_SIGN_MINUS) : f32_at(PAD_SIGN_PLUS);
    double m = fp(fp(std::fabs(v) - f32_at(PAD_AXIS_DEAD)) * f32_at(PAD_AXIS_GAIN));
    if (m < z)
        m = z;
    return (float)(m * s);
}

// ---- Device layer ------------------------------------------------------------------------

GUEST_FUNCTION(input_devices_init)
{
    guest_call_stdcall(gfn::sdk_input_init, {guest_ld32(PAD_INIT_WORD), 0});
    const int32_t r = (int32_t)guest_call_cdecl(gfn::input_devices_enumerate, {PAD_DEVICES_POINTER});
    if (r < 0) {
        guest_cpu()->eax = 0;
        return;
    }
    for (uint32_t i = 0; i < PAD_PORTS; i++)
        guest_st32(pad_input(i) + PI_HANDLE, guest_ld32(device(i) + PR_HANDLE));
    guest_st32(pad_input(PAD_PORTS) + PI_HANDLE, 0);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(input_devices_enumerate)
{
    const guest_addr out = guest_arg32(0);
    const uint32_t mask = guest_call_stdcall(gfn::sdk_input_get_devices, {PAD_GAMEPAD_TYPE});
    for (uint32_t port = 0; port < PAD_PORTS; port++) {
        const guest_addr e = device(port);
        zero(PAD_STATE_BLOCKS + PAD_STATE_BLOCK_SIZE * port, PAD_STATE_BLOCK_SIZE);
        zero(e, PAD_RECORD_SIZE);
        if ((mask >> port) & 1) {
            const uint32_t h = lib_open(port);
            guest_st32(e + PR_HANDLE, h);
            // The title asks for the capabilities even of a pad that did not open.
            guest_call_stdcall(gfn::sdk_input_get_capabilities, {h, e + PR_CAPS});
        }
    }
    if (out != 0)
        guest_st32(out, PAD_DEVICES);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(input_poll)
{
    const guest_addr arg = guest_arg32(0);
    const guest_addr table = arg == 0 ? PAD_DEVICES : arg;
    uint32_t inserted, removed;
    {
        // The library writes both masks to the routine's locals.
        GuestLocals masks(8);
        guest_st32(masks.at(0), 0);
        guest_st32(masks.at(4), 0);
        guest_call_stdcall(gfn::sdk_input_get_device_changes, {PAD_GAMEPAD_TYPE, masks.at(0), masks.at(4)});
        inserted = guest_ld32(masks.at(0));
        removed = guest_ld32(masks.at(4));
    }
    for (uint32_t port = 0; port < PAD_PORTS; port++) {
        const guest_addr e = table + PAD_RECORD_SIZE * port;
        const guest_addr s = PAD_STATE_BLOCKS + PAD_STATE_BLOCK_SIZE * port;
        if ((removed >> port) & 1) {
            const uint32_t h = guest_ld32(e + PR_HANDLE);
            if (h != 0)
                guest_call_stdcall(gfn::sdk_input_close, {h});
            guest_st32(e + PR_HANDLE, 0);
        }
        if ((inserted >> port) & 1) {
            const uint32_t h = lib_open(port);
            guest_st32(e + PR_HANDLE, h);
            if (h != 0)
                guest_call_stdcall(gfn::sdk_input_get_capabilities, {h, e + PR_CAPS});
        }
        const uint32_t h = guest_ld32(e + PR_HANDLE);
        if (h == 0)
            continue; // keeps its last values
        guest_call_stdcall(gfn::sdk_input_get_state, {h, s});
        copy_bytes(e, s + 4, PAD_STATE_COPY_BYTES);
        for (uint32_t a = 0; a < 4; a++)
            guest_stf32(e + PR_AXES + 4 * a, pad_axis_value((int16_t)guest_ld16(e + PR_RAW_AXES + 2 * a)));
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(input_rumble_set)
{
    const uint32_t port = guest_arg32(0);
    const float left = guest_ldf32(guest_cpu()->esp + 8);
    const float right = guest_ldf32(guest_cpu()->esp + 12);
    // Only the four frame copies have a feedback block.
    if (port >= PAD_PORTS) {
        guest_cpu()->eax = 0;
        return;
    }
    const guest_addr e = frame_copy(port);
    guest_st16(e + PR_MOTOR_LEFT, trunc16(left));
    guest_st16(e + PR_MOTOR_RIGHT, trunc16(right));
    guest_cpu()->eax = guest_call_stdcall(gfn::sdk_input_set_state, {guest_ld32(e + PR_HANDLE), e + PR_FEEDBACK});
}

// Entered with the caller's return address: the sound library's work routine
// returns straight to that caller.
GUEST_FUNCTION(sound_work_forward) { guest_cpu()->eax = guest_call_stdcall(gfn::sdk_dsound_do_work); }

// ---- Translation -------------------------------------------------------------------------

namespace {

void stick_polar(guest_addr block, int16_t dead_zone)
{
    const int16_t x = (int16_t)guest_ld16(block + SB_X);
    const int16_t y = (int16_t)guest_ld16(block + SB_Y);
    const double k0 = f32_at(PAD_ZERO);
    double a = k0;
    if (x != 0 || y != 0) {
        a = std::atan2(-(double)y, (double)x);
        if (a < k0)
            a = fp(a + f32_at(PAD_ANGLE_K1));
    }
    guest_stf32(block + SB_RADIANS, (float)a);
    guest_st16(block + SB_DEGREES, trunc16(fp(fp(a * f32_at(PAD_ANGLE_K2)) * f32_at(PAD_ANGLE_K3))));
    const double sum = (double)((int32_t)x * x) + (double)((int32_t)y * y);
    int32_t m = trunc32(fp(std::sqrt(sum)));
    if (m > (int32_t)PAD_MAGNITUDE_MAX)
        m = PAD_MAGNITUDE_MAX;
    guest_st16(block + SB_MAGNITUDE, (uint16_t)m);
    if ((int16_t)m < dead_zone) {
        for (guest_addr f : {SB_X, SB_Y, SB_MAGNITUDE, SB_DEGREES})
            guest_st16(block + f, 0);
        guest_stf32(block + SB_RADIANS, 0.0f);
    }
}

void pad_translate(uint32_t i)
{
    const guest_addr p = pad_input(i);
    // The fifth pad has no device: it reads as a record without a handle.
    const guest_addr c = i < PAD_PORTS ? frame_copy(i) : 0;
    const uint16_t type = c != 0 && guest_ld32(c + PR_HANDLE) != 0 ? 1 : 0;
    if (type) {
        guest_st8(p + PI_CONNECTED, 1);
        guest_st8(p + PI_SEEN, PAD_SEEN_MARK);
    } else {
        guest_st8(p + PI_CONNECTED, 0);
    }
    guest_st16(p + PI_TYPE, type);
    zero(p + PI_ANALOG, PAD_BUTTON_ENTRIES);
    if (!type) {
        guest_st32(p + PI_BUTTONS, 0);
        for (guest_addr f : {PI_STICK1 + SB_X, PI_STICK1 + SB_Y, PI_STICK2 + SB_X, PI_STICK2 + SB_Y})
            guest_st16(p + f, 0);
        return;
    }
    uint32_t b = guest_ld8(c + PR_BUTTONS);
    uint8_t h[PAD_ANALOG_COUNT];
    for (uint32_t j = 0; j < PAD_ANALOG_COUNT; j++)
        h[j] = guest_ld8(c + PR_ANALOG + j) >> 1;
    for (uint32_t k = 0; k < PAD_ANALOG_COUNT; k++) {
        const uint16_t j = guest_ld16(PAD_ANALOG_BITS + 4 * k);
        if (j < PAD_ANALOG_COUNT && h[j] > PAD_ANALOG_PRESS)
            b |= guest_ld16(PAD_ANALOG_BITS + 4 * k + 2);
    }
    const int16_t threshold = (int16_t)guest_ld16(pad_settings(i) + PS_THRESHOLD);
    uint32_t out = 0;
    for (uint32_t k = 0; k < PAD_BUTTON_ENTRIES; k++) {
        const uint32_t mask = guest_ld32(PAD_BUTTON_TABLE + 8 * k);
        const uint32_t src = guest_ld32(PAD_BUTTON_TABLE + 8 * k + 4);
        if ((b & mask) == 0)
            continue;
        out |= guest_ld32(PAD_FUNCTION_BITS + 4 * k);
        // Sources outside 1-8 name no analog button: full value, as 0 does.
        uint8_t v = 0x7F;
        if (src >= 1 && src <= PAD_ANALOG_COUNT)
            v = (int16_t)h[src - 1] >= threshold ? h[src - 1] : 0;
        guest_st8(p + PI_ANALOG + k, v);
    }
    guest_st32(p + PI_BUTTONS, out);
    const double kx = f32_at(PAD_STICK_SCALE_X), ky = f32_at(PAD_STICK_SCALE_Y);
    guest_st16(p + PI_STICK1 + SB_X, trunc16(fp(f32_at(c + PR_AXES + 0) * kx)));
    guest_st16(p + PI_STICK2 + SB_X, trunc16(fp(f32_at(c + PR_AXES + 8) * kx)));
    guest_st16(p + PI_STICK1 + SB_Y, trunc16(fp(f32_at(c + PR_AXES + 4) * ky)));
    guest_st16(p + PI_STICK2 + SB_Y, trunc16(fp(f32_at(c + PR_AXES + 12) * ky)));
}

// Grid cell of a stick value; values past the stick's range stay on the
// grid's edge.
uint32_t cell(int16_t v)
{
    int32_t c = ((int32_t)v + 127) / 32;
    return c < 0 ? 0 : c > 7 ? 7 : (uint32_t)c;
}

uint8_t direction(guest_addr stick)
{
    const uint32_t cx = cell((int16_t)guest_ld16(stick + SB_X));
    const uint32_t cy = cell((int16_t)guest_ld16(stick + SB_Y));
    return guest_ld8(PAD_DIRECTION_GRID + cx + 8 * cy);
}

} // namespace

GUEST_FUNCTION(input_pad_translate)
{
    const uint32_t i = guest_arg32(0);
    if (i < PAD_COUNT)
        pad_translate(i);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(input_stick_polar)
{
    const guest_addr block = guest_arg32(0);
    const int16_t dead_zone = (int16_t)guest_arg32(1);
    stick_polar(block, dead_zone);
}

GUEST_FUNCTION(input_pad_settings_set)
{
    const uint32_t pad = guest_arg32(0);
    const uint16_t threshold = (uint16_t)guest_arg32(1);
    const uint16_t dead1 = (uint16_t)guest_arg32(2);
    const uint16_t dead2 = (uint16_t)guest_arg32(3);
    if (pad >= PAD_COUNT)
        return;
    guest_st16(pad_settings(pad) + PS_THRESHOLD, threshold);
    guest_st16(pad_settings(pad) + PS_DEAD1, dead1);
    guest_st16(pad_settings(pad) + PS_DEAD2, dead2);
}

GUEST_FUNCTION(input_read)
{
    guest_call_cdecl(gfn::input_poll, {0});
    for (uint32_t i = 0; i < PAD_COUNT; i++) {
        if (i < PAD_PORTS)
            copy_bytes(frame_copy(i), device(i), PAD_RECORD_SIZE);
        guest_call_cdecl(gfn::input_pad_translate, {i});
        const guest_addr p = pad_input(i);
        const uint32_t w = guest_ld32(p + PI_BUTTONS);
        // Direction codes from the sticks before their dead zone.
        const uint32_t d1 = direction(p + PI_STICK1), d2 = direction(p + PI_STICK2);
        guest_st32(p + PI_BUTTONS, ((d2 << 4 | d1) << 16) | (w & 0xFFF0) | guest_ld8(PAD_DPAD_REMAP + (w & 0xF)));
        guest_st32(p + PI_HANDLE, i < PAD_PORTS ? guest_ld32(device(i) + PR_HANDLE) : 0);
        const guest_addr s = pad_settings(i);
        guest_call_cdecl(gfn::input_stick_polar, {p + PI_STICK1, guest_ld16(s + PS_DEAD1)});
        guest_call_cdecl(gfn::input_stick_polar, {p + PI_STICK2, guest_ld16(s + PS_DEAD2)});
    }
}

// ---- Pad states --------------------------------------------------------------------------

GUEST_FUNCTION(input_pads_setup)
{
    const uint32_t r = guest_call_cdecl(gfn::input_devices_init);
    zero(PAD_STATES, (uint32_t)PAD_STATE_BYTES * PAD_COUNT);
    guest_st32(PAD_STATES_PTR_WORD, PAD_STATES);
    for (uint32_t k = 0; k < PAD_COUNT; k++) {
        const guest_addr cfg = PAD_CONFIGS + PAD_CONFIG_SIZE * k;
        copy_bytes(cfg, PAD_DEFAULT_CONFIG, PAD_CONFIG_SIZE);
        guest_call_cdecl(gfn::input_pad_settings_set,
                         {k, guest_ld16(cfg + PAD_CONFIG_THRESHOLD), guest_ld16(cfg + PAD_CONFIG_DEAD1),
                          guest_ld16(cfg + PAD_CONFIG_DEAD2)});
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_pad_map_update)
{
    guest_call_cdecl(gfn::input_read);
    const guest_addr states = guest_ld32(PAD_STATES_PTR_WORD);
    for (uint32_t k = 0; k < PAD_COUNT; k++) {
        const guest_addr p = pad_input(k);
        const guest_addr m = states + PAD_STATE_BYTES * k;
        guest_st8(m + PM_CONNECTED, guest_ld8(p + PI_CONNECTED));
        guest_st8(m + PM_SEEN, guest_ld8(p + PI_SEEN));
        guest_st16(m + PM_TYPE, guest_ld16(p + PI_TYPE));
        guest_st32(m + PM_HANDLE, guest_ld32(p + PI_HANDLE));
        copy_bytes(m + PM_STICK1, p + PI_STICK1, 2 * (uint32_t)STICK_BLOCK_SIZE);
        copy_bytes(m + PM_ANALOG, p + PI_ANALOG, PAD_BUTTON_ENTRIES);
        const uint32_t old = guest_ld32(m + PM_HELD), now = guest_ld32(p + PI_BUTTONS);
        guest_st32(m + PM_PREVIOUS, old);
        guest_st32(m + PM_RELEASED, old & ~now);
        guest_st32(m + PM_HELD, now);
        guest_st32(m + PM_PRESSED, now & ~old);
        guest_st32(m + PM_CHANGED, old ^ now);
        for (uint32_t j = 0; j < PAD_HOLD_COUNTERS; j++) {
            const guest_addr counter = m + PM_HOLD + 2 * j;
            if ((now & guest_ld32(PAD_FUNCTION_BITS + 4 * j)) == 0)
                guest_st16(counter, 0);
            else if (guest_ld8(counter) < 255) // stops at 255; only the low byte counts
                guest_st8(counter, (uint8_t)(guest_ld8(counter) + 1));
        }
        guest_st32(m + PM_PRESSED2, guest_ld32(m + PM_PRESSED));
    }
}

GUEST_MODULE_LIST(title_core_pads_functions, "title/core/pads", TITLE_PADS_FUNCTIONS);
