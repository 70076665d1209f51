// The switch table and its accessors: each flag rule, number syntax, defaults,
// set-but-empty values and long texts, on real rows of the table.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "runtime/core/switches.h"

// Only SW_ constants of the right kind reach an accessor: no name strings, no
// plain numbers, no flag read as a number.
static_assert(!std::is_convertible_v<const char*, SwitchFlag>);
static_assert(!std::is_convertible_v<int, SwitchFlag>);
static_assert(!std::is_convertible_v<SwitchInt, SwitchFlag>);
static_assert(!std::is_convertible_v<SwitchFlag, SwitchInt>);
static_assert(!std::is_convertible_v<SwitchText, SwitchInt>);
static_assert(!std::is_invocable_v<decltype(&switch_flag), SwitchText>);
static_assert(!std::is_invocable_v<decltype(&switch_int), SwitchFlag>);

namespace {

// Sets (value) or removes (null) one variable for the length of a scope.
class ScopedSwitch {
public:
    ScopedSwitch(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
    ~ScopedSwitch() { SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

const char* const UNSET = nullptr;

} // namespace

TEST(switches, flag_rules)
{
    static const struct {
        SwitchFlag id;
        const char* value;
        bool on;
    } cases[] = {
        // Set at all, even empty.
        {SW_IDLE_SPIN, UNSET, false},
        {SW_IDLE_SPIN, "", true},
        {SW_IDLE_SPIN, "0", true},
        // Not empty and not starting with '0'.
        {SW_STUB_LOG, UNSET, false},
        {SW_STUB_LOG, "", false},
        {SW_STUB_LOG, "0", false},
        {SW_STUB_LOG, "01", false},
        {SW_STUB_LOG, "yes", true},
        {SW_STUB_LOG, "2", true},
        // Starting with '1'.
        {SW_GUEST_LOCK, UNSET, false},
        {SW_GUEST_LOCK, "", false},
        {SW_GUEST_LOCK, "1", true},
        {SW_GUEST_LOCK, "10", true},
        {SW_GUEST_LOCK, "2", false},
        {SW_GUEST_LOCK, "yes", false},
        // On unless starting with '0'; unset is the default.
        {SW_RUMBLE, UNSET, true},
        {SW_RUMBLE, "", true},
        {SW_RUMBLE, "0", false},
        {SW_RUMBLE, "off", true},
        {SW_PAD_DEBUG, UNSET, false},
        {SW_PAD_DEBUG, "", true},
        {SW_PAD_DEBUG, "0", false},
        // Decimal number not 0; empty reads as unset.
        {SW_DPC_WAKE, UNSET, false},
        {SW_DPC_WAKE, "", false},
        {SW_DPC_WAKE, "0", false},
        {SW_DPC_WAKE, "7", true},
        {SW_DPC_WAKE, "-1", true},
        {SW_DPC_WAKE, "abc", false},
        {SW_DPC_WAKE, "0x10", false},
        {SW_IRQ_SAFE_POINTS, UNSET, true},
        {SW_IRQ_SAFE_POINTS, "", true},
        {SW_IRQ_SAFE_POINTS, "0", false},
        {SW_IRQ_SAFE_POINTS, "no", false},
        {SW_IRQ_SAFE_POINTS, "1", true},
    };
    for (const auto& c : cases) {
        ScopedSwitch s(switch_name(c.id), c.value);
        EXPECT_EQ(switch_flag(c.id), c.on) << switch_name(c.id) << "=" << (c.value ? c.value : "(unset)");
        EXPECT_EQ(switch_set(c.id), c.value != nullptr) << switch_name(c.id);
    }
}

TEST(switches, numbers)
{
    static const struct {
        SwitchInt id;
        const char* value;
        int64_t value_read;
        bool given;
    } cases[] = {
        // Decimal: default when unset or empty, 0 for text, no base prefixes.
        {SW_AUDIO_BUF_SAMPLES, UNSET, 512, false},
        {SW_AUDIO_BUF_SAMPLES, "", 512, false},
        {SW_AUDIO_BUF_SAMPLES, "1024", 1024, true},
        {SW_AUDIO_BUF_SAMPLES, " -7", -7, true},
        {SW_AUDIO_BUF_SAMPLES, "12ms", 12, true},
        {SW_AUDIO_BUF_SAMPLES, "abc", 0, false},
        {SW_AUDIO_BUF_SAMPLES, "0x10", 0, true},
        {SW_AUDIO_BUF_SAMPLES, "010", 10, true},
        // C base prefixes; addresses above 2^31 keep their value.
        {SW_KERNEL_LOG_BUDGET, UNSET, 200, false},
        {SW_KERNEL_LOG_BUDGET, "0x10", 16, true},
        {SW_KERNEL_LOG_BUDGET, "010", 8, true},
        {SW_KERNEL_WATCH, "0x80010000", 0x80010000LL, true},
        // No fixed default.
        {SW_USB_PORT, UNSET, 0, false},
        {SW_USB_PORT, "3", 3, true},
    };
    for (const auto& c : cases) {
        ScopedSwitch s(switch_name(c.id), c.value);
        const char* shown = c.value ? c.value : "(unset)";
        int64_t given_value = -12345;
        EXPECT_EQ(switch_int_given(c.id, &given_value), c.given) << switch_name(c.id) << "=" << shown;
        if (c.given)
            EXPECT_EQ(given_value, c.value_read) << switch_name(c.id) << "=" << shown;
        else
            EXPECT_EQ(given_value, std::strtoll(switch_rows()[c.id].def, nullptr, 10)) << switch_name(c.id);
        EXPECT_EQ(switch_int(c.id), c.value_read) << switch_name(c.id) << "=" << shown;
    }
}

TEST(switches, real_and_text)
{
    {
        ScopedSwitch s("RECOMP_AUDIO_WAV_SECS", "2.5");
        EXPECT_DOUBLE_EQ(switch_real(SW_AUDIO_WAV_SECS), 2.5);
    }
    EXPECT_DOUBLE_EQ(switch_real(SW_AUDIO_WAV_SECS), 0.0);

    char buf[8] = "junk";
    EXPECT_FALSE(switch_text(SW_PAD_MAP, buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    {
        ScopedSwitch s("RECOMP_PAD_MAP", "");
        EXPECT_TRUE(switch_text(SW_PAD_MAP, buf, sizeof buf));
        EXPECT_STREQ(buf, "");
    }
    {
        // Longer than the buffer: set, and the start is kept.
        const std::string long_value(5000, 'x');
        ScopedSwitch s("RECOMP_PAD_MAP", (long_value + "tail").c_str());
        EXPECT_TRUE(switch_text(SW_PAD_MAP, buf, sizeof buf));
        EXPECT_STREQ(buf, "xxxxxxx");
        // A long number still reads from its start.
        ScopedSwitch n("RECOMP_AUDIO_BUF_COUNT", ("6" + std::string(100, ' ')).c_str());
        EXPECT_EQ(switch_int(SW_AUDIO_BUF_COUNT), 6);
    }
    {
        // A flag's text, for reports that show it.
        ScopedSwitch s("RECOMP_KEYBOARD", "1");
        EXPECT_TRUE(switch_text(SW_KEYBOARD, buf, sizeof buf));
        EXPECT_STREQ(buf, "1");
    }
}

TEST(switches, putenv_is_seen)
{
    // Start-up and many tests write through the C runtime.
    _putenv_s("RECOMP_PB_WALK", "dma");
    char buf[16];
    EXPECT_TRUE(switch_text(SW_PB_WALK, buf, sizeof buf));
    EXPECT_STREQ(buf, "dma");
    _putenv_s("RECOMP_PB_WALK", "");
    EXPECT_FALSE(switch_set(SW_PB_WALK));
}

TEST(switches, table_is_sound)
{
    std::set<std::string> names;
    for (int i = 0; i < SWI_COUNT; ++i) {
        const SwitchRow& r = switch_rows()[i];
        EXPECT_TRUE(names.insert(r.name).second) << "listed twice: " << r.name;
        EXPECT_TRUE(r.meaning && r.meaning[0]) << r.name;
        switch (r.type) {
        case SWT_INT:
        case SWT_NUMBER: {
            char* end = nullptr;
            std::strtoll(r.def, &end, 10);
            EXPECT_TRUE(r.def[0] == '\0' || *end == '\0') << r.name << " default " << r.def;
            break;
        }
        default:
            break;
        }
    }
    EXPECT_EQ(std::string(switch_name(SW_SAVE_DIR)), "RECOMP_SAVE_DIR");
    EXPECT_EQ(std::string(switch_rows()[SWI_VBLANK].start), "paced");
}
