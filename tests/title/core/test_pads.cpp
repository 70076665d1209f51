// Pad devices over fakes of the input library, the translation into the
// title's pad records, and the pad states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/core/pads.h"

namespace {

// Axis constants: v = raw / 32768, dead zone 0.25, gain 2, signs +1 / -1.
void axis_constants(TitleGuest& g)
{
    g.writef32(PAD_AXIS_OFFSET, 0.0f);
    g.writef32(PAD_AXIS_SCALE, 1.0f / 32768.0f);
    g.writef32(PAD_AXIS_DEAD, 0.25f);
    g.writef32(PAD_AXIS_GAIN, 2.0f);
    g.writef32(PAD_SIGN_PLUS, 1.0f);
    g.writef32(PAD_SIGN_MINUS, -1.0f);
    g.writef32(PAD_ZERO, 0.0f);
}

// A state block whose library call fills: buttons, analog, four axes.
void state_block(SdkFakes& sdk, uint16_t buttons, int16_t lx)
{
    sdk.on_call(gfn::sdk_input_get_state, [=](const SdkCall& c, SdkResult&) {
        const guest_addr s = c.args[1];
        guest_st16(s + 4, buttons);
        for (uint32_t j = 0; j < 8; j++)
            guest_st8(s + 6 + j, (uint8_t)(j * 30));
        guest_st16(s + 14, (uint16_t)lx);
        guest_st16(s + 16, (uint16_t)-lx);
        guest_st16(s + 18, 0);
        guest_st16(s + 20, 100);
    });
}

} // namespace

TEST(title_pads, axis_dead_zone_and_sign)
{
    TitleGuest g;
    axis_constants(g);
    static const struct {
        int16_t raw;
        float value;
    } cases[] = {
        {0, 0.0f},     {8192, 0.0f},    {-8192, 0.0f},   {8000, 0.0f},
        {16384, 0.5f}, {-16384, -0.5f}, {-32768, -1.5f}, {24576, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(pad_axis_value(c.raw), c.value) << c.raw;
}

TEST(title_pads, enumeration_opens_the_pads_found)
{
    TitleGuest g;
    SdkFakes sdk(SDK_LIB_INPUT);
    sdk.returns(gfn::sdk_input_get_devices, 0b0101);
    sdk.returns_in_turn(gfn::sdk_input_open, {{0x11, 0, 0}, {0, 0, 0}, {0x11, 0, 0}, {0, 0, 0}});
    const guest_addr out = g.alloc(4);
    EXPECT_EQ(g.call_cdecl(gfn::input_devices_enumerate, {out}), 0u);
    EXPECT_EQ(guest_ld32(out), PAD_DEVICES);
    EXPECT_EQ(guest_ld32(PAD_DEVICES + PR_HANDLE), 0x11u);
    EXPECT_EQ(guest_ld32(PAD_DEVICES + 2 * PAD_RECORD_SIZE + PR_HANDLE), 0u);
    EXPECT_EQ(guest_ld32(PAD_DEVICES + 3 * PAD_RECORD_SIZE + 0x40), 0u) << "every entry cleared";
    EXPECT_EQ(guest_ld8(PAD_STATE_BLOCKS + 3 * 22 + 21), 0u);
    const auto opens = sdk.calls_to(gfn::sdk_input_open);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].args, (std::vector<uint32_t>{PAD_GAMEPAD_TYPE, 0, 0, 0}));
    EXPECT_EQ(opens[1].args[1], 2u);
    // Capabilities are asked for even when the open failed.
    const auto caps = sdk.calls_to(gfn::sdk_input_get_capabilities);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[1].args, (std::vector<uint32_t>{0, PAD_DEVICES + 2 * PAD_RECORD_SIZE + PR_CAPS}));

    // Init: the handles reach the pad records, the fifth has none.
    g.write32(PAD_INPUTS + 4 * PAD_INPUT_SIZE + PI_HANDLE, 0x99);
    g.write32(PAD_INIT_WORD, 0x1234);
    EXPECT_EQ(g.call_cdecl(gfn::input_devices_init), 1u);
    EXPECT_EQ(sdk.calls_to(gfn::sdk_input_init)[0].args, (std::vector<uint32_t>{0x1234, 0}));
    EXPECT_EQ(guest_ld32(PAD_DEVICES_POINTER), PAD_DEVICES);
    EXPECT_EQ(guest_ld32(PAD_INPUTS + PI_HANDLE), 0x11u);
    EXPECT_EQ(guest_ld32(PAD_INPUTS + 4 * PAD_INPUT_SIZE + PI_HANDLE), 0u);
}

TEST(title_pads, poll_follows_insertions_and_removals)
{
    TitleGuest g;
    axis_constants(g);
    SdkFakes sdk(SDK_LIB_INPUT);
    guest_fill(PAD_DEVICES, 0, PAD_RECORD_SIZE * 4);
    g.write32(PAD_DEVICES + 1 * PAD_RECORD_SIZE + PR_HANDLE, 5);
    g.write32(PAD_DEVICES + 3 * PAD_RECORD_SIZE + PR_HANDLE, 6);
    g.write16(PAD_DEVICES + 3 * PAD_RECORD_SIZE + PR_BUTTONS, 0x77);
    // Port 1 removed and inserted in one report; port 3 removed.
    sdk.on_call(gfn::sdk_input_get_device_changes, [](const SdkCall& c, SdkResult&) {
        guest_st32(c.args[1], 0b0010);
        guest_st32(c.args[2], 0b1010);
    });
    sdk.returns(gfn::sdk_input_open, 0x21);
    state_block(sdk, 0xABCD, 16384);
    EXPECT_EQ(g.call_cdecl(gfn::input_poll, {0}), 0u);
    std::vector<std::string> names;
    for (const auto& c : sdk.calls())
        names.push_back(c.name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"sdk_input_get_device_changes", "sdk_input_close", "sdk_input_open",
                                        "sdk_input_get_capabilities", "sdk_input_get_state", "sdk_input_close"}));
    EXPECT_EQ(sdk.calls_to(gfn::sdk_input_close)[0].args[0], 5u);
    const guest_addr e1 = PAD_DEVICES + PAD_RECORD_SIZE;
    EXPECT_EQ(guest_ld32(e1 + PR_HANDLE), 0x21u);
    EXPECT_EQ(guest_ld16(e1 + PR_BUTTONS), 0xABCDu);
    EXPECT_EQ(guest_ld8(e1 + PR_ANALOG + 7), 210u);
    EXPECT_FLOAT_EQ(guest_ldf32(e1 + PR_AXES + 0), 0.5f);
    EXPECT_FLOAT_EQ(guest_ldf32(e1 + PR_AXES + 4), -0.5f);
    EXPECT_FLOAT_EQ(guest_ldf32(e1 + PR_AXES + 8), 0.0f);
    EXPECT_FLOAT_EQ(guest_ldf32(e1 + PR_AXES + 12), 0.0f) << "100 is inside the dead zone";
    // A removed pad keeps its last values; the handle tells it is gone.
    EXPECT_EQ(guest_ld32(PAD_DEVICES + 3 * PAD_RECORD_SIZE + PR_HANDLE), 0u);
    EXPECT_EQ(guest_ld16(PAD_DEVICES + 3 * PAD_RECORD_SIZE + PR_BUTTONS), 0x77u);
}

TEST(title_pads, rumble_truncates_into_the_frame_copy)
{
    TitleGuest g;
    SdkFakes sdk(SDK_LIB_INPUT);
    sdk.returns(gfn::sdk_input_set_state, 0x3E5);
    const guest_addr e = PAD_FRAME_COPIES + 2 * PAD_RECORD_SIZE;
    g.write32(e + PR_HANDLE, 0x44);
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    EXPECT_EQ(g.call_cdecl(gfn::input_rumble_set, {2, bits(1.9f), bits(300.7f)}), 0x3E5u);
    EXPECT_EQ(guest_ld16(e + PR_MOTOR_LEFT), 1u);
    EXPECT_EQ(guest_ld16(e + PR_MOTOR_RIGHT), 300u);
    EXPECT_EQ(sdk.calls_to(gfn::sdk_input_set_state)[0].args, (std::vector<uint32_t>{0x44, e + PR_FEEDBACK}));
    // A port without a frame copy is left alone.
    EXPECT_EQ(g.call_cdecl(gfn::input_rumble_set, {4, bits(1.0f), bits(1.0f)}), 0u);
    EXPECT_EQ(sdk.count(gfn::sdk_input_set_state), 1u);
}

// ---- Translation ------------------------------------------------------------------------------

namespace {

// Button table: entry 0 digital bit 0x01 (no analog source), entry 1 bit
// 0x02 with analog 1, entry 2 bit 0x40 (set by analog button 2) with analog 3.
void translation_tables(TitleGuest& g)
{
    guest_fill(PAD_BUTTON_TABLE, 0, 16 * 8);
    guest_fill(PAD_ANALOG_BITS, 0, 8 * 4);
    g.write32(PAD_BUTTON_TABLE + 0, 0x01);
    g.write32(PAD_BUTTON_TABLE + 4, 0);
    g.write32(PAD_BUTTON_TABLE + 8, 0x02);
    g.write32(PAD_BUTTON_TABLE + 12, 1);
    g.write32(PAD_BUTTON_TABLE + 16, 0x40);
    g.write32(PAD_BUTTON_TABLE + 20, 3);
    g.write16(PAD_ANALOG_BITS + 0, 2);
    g.write16(PAD_ANALOG_BITS + 2, 0x40);
    for (uint32_t j = 0; j < 24; j++)
        g.write32(PAD_FUNCTION_BITS + 4 * j, 0x100u << (j % 24));
    g.writef32(PAD_STICK_SCALE_X, 127.0f);
    g.writef32(PAD_STICK_SCALE_Y, -127.0f);
    for (uint32_t i = 0; i < 64; i++)
        g.write8(PAD_DIRECTION_GRID + i, (uint8_t)(i % 16));
    for (uint32_t i = 0; i < 16; i++)
        g.write8(PAD_DPAD_REMAP + i, (uint8_t)(15 - i));
    g.writef32(PAD_ZERO, 0.0f);
    g.writef32(PAD_ANGLE_K1, 6.2831855f);
    g.writef32(PAD_ANGLE_K2, 57.29578f);
    g.writef32(PAD_ANGLE_K3, 1.0f);
    guest_fill(PAD_SETTINGS, 0, 5 * 8);
}

} // namespace

TEST(title_pads, translation_of_buttons_analog_and_sticks)
{
    static const struct {
        const char* name;
        uint32_t handle;
        uint16_t buttons;
        uint8_t analog0, analog2; // raw
        int16_t threshold;
        uint32_t word;
        uint8_t a0, a1, a2;
    } cases[] = {
        {"no pad", 0, 0xFF, 255, 255, 0, 0, 0, 0, 0},
        {"digital bit", 1, 0x01, 0, 0, 0, 0x100, 0x7F, 0, 0},
        {"high byte unused", 1, 0x0100, 0, 0, 0, 0, 0, 0, 0},
        {"analog 63 sets no bit", 1, 0, 0, 63, 0, 0, 0, 0, 0},
        {"analog 64 sets its bit", 1, 0, 0, 64, 0, 0x400, 0, 0, 32},
        {"analog at the threshold", 1, 0x02, 40, 0, 20, 0x200, 0, 20, 0},
        {"analog below the threshold", 1, 0x02, 40, 0, 21, 0x200, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        translation_tables(g);
        const guest_addr fc = PAD_FRAME_COPIES + PAD_RECORD_SIZE;
        const guest_addr p = PAD_INPUTS + PAD_INPUT_SIZE;
        g.write32(fc + PR_HANDLE, c.handle);
        g.write16(fc + PR_BUTTONS, c.buttons);
        g.write8(fc + PR_ANALOG + 0, c.analog0);
        g.write8(fc + PR_ANALOG + 2, c.analog2);
        g.writef32(fc + PR_AXES + 0, 0.5f);
        g.writef32(fc + PR_AXES + 4, 0.25f);
        g.writef32(fc + PR_AXES + 8, -1.0f);
        g.writef32(fc + PR_AXES + 12, 0.0f);
        g.write16(PAD_SETTINGS + 8 + PS_THRESHOLD, (uint16_t)c.threshold);
        g.write8(p + PI_SEEN, 0x55);
        EXPECT_EQ(g.call_cdecl(gfn::input_pad_translate, {1}), 1u);
        EXPECT_EQ(guest_ld8(p + PI_CONNECTED), c.handle ? 1u : 0u) << c.name;
        EXPECT_EQ(guest_ld8(p + PI_SEEN), c.handle ? 0x63u : 0x55u) << c.name;
        EXPECT_EQ(guest_ld16(p + PI_TYPE), c.handle ? 1u : 0u) << c.name;
        EXPECT_EQ(guest_ld32(p + PI_BUTTONS), c.word) << c.name;
        EXPECT_EQ(guest_ld8(p + PI_ANALOG + 0), c.a0) << c.name;
        EXPECT_EQ(guest_ld8(p + PI_ANALOG + 1), c.a1) << c.name;
        EXPECT_EQ(guest_ld8(p + PI_ANALOG + 2), c.a2) << c.name;
        EXPECT_EQ(guest_ld8(p + PI_ANALOG + 15), 0u) << c.name;
        const int16_t sticks[4] = {(int16_t)guest_ld16(p + PI_STICK1), (int16_t)guest_ld16(p + PI_STICK1 + 2),
                                   (int16_t)guest_ld16(p + PI_STICK2), (int16_t)guest_ld16(p + PI_STICK2 + 2)};
        if (c.handle) {
            EXPECT_EQ(sticks[0], 63) << c.name;
            EXPECT_EQ(sticks[1], -31) << c.name;
            EXPECT_EQ(sticks[2], -127) << c.name;
            EXPECT_EQ(sticks[3], 0) << c.name;
        } else {
            for (int16_t s : sticks)
                EXPECT_EQ(s, 0) << c.name;
        }
    }
}

TEST(title_pads, stick_polar_and_radial_dead_zone)
{
    static const struct {
        int16_t x, y, dz;
        int16_t mag, degrees;
        float radians;
        bool zeroed;
    } cases[] = {
        {0, 0, 0, 0, 0, 0.0f, false},
        {100, 0, 0, 100, 0, 0.0f, false},
        {0, -100, 0, 100, 90, 1.5707964f, false},
        {0, 100, 0, 100, 270, 4.712389f, false},
        {127, 127, 0, 127, 315, 5.497787f, false}, // corner: magnitude capped, x and y kept
        {30, 40, 50, 50, 306, 5.3558908f, false},  // magnitude at the dead zone stays
        {30, 40, 51, 0, 0, 0.0f, true},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        translation_tables(g);
        const guest_addr b = g.alloc(12);
        g.write16(b + SB_X, (uint16_t)c.x);
        g.write16(b + SB_Y, (uint16_t)c.y);
        g.call_cdecl(gfn::input_stick_polar, {b, 0xABCD0000u | (uint16_t)c.dz});
        EXPECT_EQ((int16_t)guest_ld16(b + SB_MAGNITUDE), c.mag) << c.x << "," << c.y;
        EXPECT_EQ((int16_t)guest_ld16(b + SB_DEGREES), c.degrees) << c.x << "," << c.y;
        EXPECT_NEAR(guest_ldf32(b + SB_RADIANS), c.radians, 1e-5) << c.x << "," << c.y;
        EXPECT_EQ((int16_t)guest_ld16(b + SB_X), c.zeroed ? 0 : c.x);
        EXPECT_EQ((int16_t)guest_ld16(b + SB_Y), c.zeroed ? 0 : c.y);
    }
}

TEST(title_pads, read_adds_direction_codes_and_handles)
{
    TitleGuest g;
    translation_tables(g);
    axis_constants(g);
    SdkFakes sdk(SDK_LIB_INPUT);
    guest_fill(PAD_DEVICES, 0, PAD_RECORD_SIZE * 4);
    g.write32(PAD_DEVICES + PR_HANDLE, 0x31);
    state_block(sdk, 0x01, 32767);           // left stick right and up (y = -x)
    g.write16(PAD_SETTINGS + PS_DEAD1, 200); // pad 0's stick 1 reads centred after the dead zone
    g.call_cdecl(gfn::input_read);
    // Pad 0, before the dead zone: stick 1 at (190, 190), past the grid, on
    // its corner cell 63 (code 15); stick 2 centred, cell 27 (code 11).
    // Function bit 0x100 and the remap of nibble 0 (15).
    const guest_addr p0 = PAD_INPUTS;
    EXPECT_EQ(guest_ld32(p0 + PI_BUTTONS), 0x00BF010Fu);
    EXPECT_EQ(guest_ld32(p0 + PI_HANDLE), 0x31u);
    EXPECT_EQ(guest_ld16(p0 + PI_STICK1 + SB_MAGNITUDE), 0u) << "below the dead zone of 200";
    EXPECT_EQ(std::memcmp(guest_ptr(PAD_FRAME_COPIES), guest_ptr(PAD_DEVICES), 4 * PAD_RECORD_SIZE), 0);
    // Pad 4 has no device: the centred cell (27) in both nibbles, the remap of 0.
    const guest_addr p4 = PAD_INPUTS + 4 * PAD_INPUT_SIZE;
    EXPECT_EQ(guest_ld32(p4 + PI_BUTTONS), 0x00BB000Fu);
    EXPECT_EQ(guest_ld8(p4 + PI_CONNECTED), 0u);
    EXPECT_EQ(guest_ld32(p4 + PI_HANDLE), 0u);
}

// ---- Pad states ----------------------------------------------------------------------------

TEST(title_pads, setup_and_states_with_hold_counters)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(input_devices_init, CDECL, 0), TITLE_SERVICE(input_read, CDECL, 0)});
    f.script("input_devices_init", {7});
    for (uint32_t i = 0; i < 44; i++)
        g.write8(PAD_DEFAULT_CONFIG + i, (uint8_t)i);
    EXPECT_EQ(g.call_cdecl(gfn::input_pads_setup), 7u);
    EXPECT_EQ(guest_ld32(PAD_STATES_PTR_WORD), PAD_STATES);
    EXPECT_EQ(guest_ld8(PAD_CONFIGS + 4 * 44 + 43), 43u);
    EXPECT_EQ(guest_ld16(PAD_SETTINGS + 4 * 8 + PS_THRESHOLD), 0x2524u);
    EXPECT_EQ(guest_ld16(PAD_SETTINGS + 4 * 8 + PS_DEAD2), 0x2928u);
    EXPECT_EQ(guest_ld32(PAD_STATES + 4 * PAD_STATE_BYTES + PM_HOLD), 0u);

    for (uint32_t j = 0; j < 24; j++)
        g.write32(PAD_FUNCTION_BITS + 4 * j, 1u << j);
    const guest_addr p = PAD_INPUTS + 2 * PAD_INPUT_SIZE;
    const guest_addr m = PAD_STATES + 2 * PAD_STATE_BYTES;
    guest_fill(PAD_INPUTS, 0, 5 * PAD_INPUT_SIZE);
    g.write8(p + PI_CONNECTED, 1);
    g.write32(p + PI_STICK2 + 8, 0x12345678);
    auto frame = [&](uint32_t word) {
        g.write32(p + PI_BUTTONS, word);
        g.call_cdecl(gfn::gfx_pad_map_update);
    };
    frame(0x3);
    EXPECT_EQ(guest_ld32(m + PM_PRESSED), 0x3u);
    EXPECT_EQ(guest_ld32(m + PM_PRESSED2), 0x3u);
    EXPECT_EQ(guest_ld32(m + PM_STICK2 + 8), 0x12345678u);
    EXPECT_EQ(guest_ld8(m + PM_CONNECTED), 1u);
    for (int i = 1; i < 300; i++)
        frame(0x3);
    EXPECT_EQ(guest_ld16(m + PM_HOLD + 0), 255u);
    EXPECT_EQ(guest_ld16(m + PM_HOLD + 2), 255u);
    EXPECT_EQ(guest_ld32(m + PM_PRESSED), 0u);
    frame(0x2 | 0x800000);
    EXPECT_EQ(guest_ld16(m + PM_HOLD + 0), 0u) << "released this frame";
    EXPECT_EQ(guest_ld16(m + PM_HOLD + 2), 255u);
    EXPECT_EQ(guest_ld16(m + PM_HOLD + 2 * 23), 1u);
    EXPECT_EQ(guest_ld32(m + PM_PREVIOUS), 0x3u);
    EXPECT_EQ(guest_ld32(m + PM_RELEASED), 0x1u);
    EXPECT_EQ(guest_ld32(m + PM_PRESSED), 0x800000u);
    EXPECT_EQ(guest_ld32(m + PM_CHANGED), 0x800001u);
    EXPECT_EQ(f.count("input_read"), 301u);
}

TEST(title_pads, sound_work_forward_reaches_the_sound_library)
{
    TitleGuest g;
    SdkFakes sdk(SDK_LIB_DSOUND);
    sdk.returns(gfn::sdk_dsound_do_work, 0x51);
    EXPECT_EQ(g.call_cdecl(gfn::sound_work_forward), 0x51u);
    EXPECT_EQ(sdk.count(gfn::sdk_dsound_do_work), 1u);
}
