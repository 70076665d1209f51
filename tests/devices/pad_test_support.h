#pragma once
// Shared by the pad tests: switches, a settable clock and a clean pad model.
#include <cstdlib>
#include <string>

#include "runtime/devices/pad.h"
#include "runtime/devices/pad_mkb.h"

inline uint32_t g_pad_test_now = 1000;
inline uint32_t pad_test_clock() { return g_pad_test_now; }

inline void pad_test_env(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

inline void pad_test_clean()
{
    for (const char* n :
         {"RECOMP_KEYBOARD", "RECOMP_PAD_PRESS", "RECOMP_PAD_DEBUG", "RECOMP_PAD_DEADZONE", "RECOMP_PAD_TRIGGER_DZ",
          "RECOMP_PAD_STICK_DPAD", "RECOMP_PAD_MAP", "RECOMP_PAD_FAKE", "RECOMP_INPUT_DIAG", "RECOMP_RUMBLE",
          "RECOMP_PAD_SCRIPT", "RECOMP_PAD_LIVE", "RECOMP_MKB", "RECOMP_MKB_INI", "RECOMP_MKB_SENS"})
        pad_test_env(n, nullptr);
    g_pad_test_now = 1000;
    pad_set_clock_for_test(pad_test_clock);
    pad_reset_for_test();
    mkb_set_for_test(0);
    keys_clear_all();
    keys_set_lookup(nullptr);
    for (uint32_t k = 0; k < 4; ++k)
        pad_host_override(k, nullptr);
}
