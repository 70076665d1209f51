// Non-volatile settings (time zone from the host, fixed machine settings,
// saves accepted and ignored) and small executive exports: 64-bit
// interlocked arithmetic, interlocked lists, constant and do-nothing exports.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    NVS_TYPE_BINARY = 3,
    NVS_TYPE_NUMBER = 4,
    NVS_INDEX_BLOCK = 255,
    NVS_BLOCK_SIZE = 96,
    LIST_NEXT = 0, // guest list entry {next, previous}
    LIST_PREV = 4,
};

// The host time zone as the settings report it.
struct NvsTimeZone {
    int32_t bias, standard_bias, daylight_bias;
    uint8_t standard_date[4], daylight_date[4]; // month, day, day of week, hour
    char standard_name[4], daylight_name[4];
};

// Host values of one time zone (from kernel_nvsettings_win32.cpp).
struct NvsHostZone {
    int32_t bias, standard_bias, daylight_bias;
    uint16_t standard_date[4], daylight_date[4]; // month, day, day of week, hour
    uint16_t standard_name[32], daylight_name[32];
};
int kernel_nvs_host_zone(NvsHostZone* out);

// The snapshot rule, exposed for tests.
void kernel_nvs_snapshot_from(const NvsHostZone* host, NvsTimeZone* out);
// Overrides the snapshot (null: take it from the host again). For tests.
void kernel_nvs_set_zone_for_test(const NvsHostZone* host);

uint32_t xbox_ExQueryNonVolatileSetting(uint32_t index, uint32_t* type, uint8_t* value, uint32_t length,
                                        uint32_t* result_length);
uint32_t xbox_ExSaveNonVolatileSetting(uint32_t index, uint32_t type, const uint8_t* value, uint32_t length);

uint64_t kernel_nvs_interlocked_add64(guest_addr a, uint64_t increment);                  // 19, 20; old value
uint64_t kernel_nvs_compare_exchange64(guest_addr a, uint64_t value, uint64_t comparand); // 21
guest_addr kernel_nvs_list_insert_head(guest_addr head, guest_addr entry);
guest_addr kernel_nvs_list_insert_tail(guest_addr head, guest_addr entry);
guest_addr kernel_nvs_list_remove_head(guest_addr head);
void kernel_nvs_host_pulse(void* host_event);
