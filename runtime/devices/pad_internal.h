#pragma once
// Shared between the pad model's files.
#include <cstdint>

enum : uint32_t {
    PAD_FAKE_MAX = 8
};

// A simulated host pad connection, in ms from the first poll that finds one.
struct PadFakeEntry {
    uint32_t pad;
    uint32_t start_ms;
    uint32_t end_ms; // UINT32_MAX: for ever
};
const PadFakeEntry* pad_fake_entries(void);
void pad_map_config_forget(void);

// Host XInput, loaded at run time; 0 on success or the platform's error.
uint32_t pad_xinput_get_state(uint32_t k, struct PadHostState* state);
uint32_t pad_xinput_set_state(uint32_t k, uint16_t left, uint16_t right);
// 1 with type and subtype when the capabilities query succeeds.
int pad_xinput_caps(uint32_t k, uint32_t* type, uint32_t* subtype);
void pad_report_forget(void);
void pad_script_forget(void);
