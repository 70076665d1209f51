#include "runtime/kernel/hal/kernel_nvsettings.h"

#include <cstring>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/diag/kernel_log.h"

static NvsTimeZone nvs_zone;
static int nvs_zone_taken;
static uint32_t nvs_stored_value = 16;

static void nvs_name(const uint16_t* host, char out[4])
{
    bool ended = false;
    for (int i = 0; i < 4; i++) {
        const uint16_t c = ended ? 0 : host[i];
        if (c == 0) {
            ended = true;
            out[i] = 0;
        } else {
            out[i] = c >= 0x20 && c <= 0x7E ? (char)c : '?';
        }
    }
}

void kernel_nvs_snapshot_from(const NvsHostZone* host, NvsTimeZone* out)
{
    *out = {};
    out->bias = host->bias;
    out->standard_bias = host->standard_bias;
    out->daylight_bias = host->daylight_bias;
    for (int i = 0; i < 4; i++) {
        out->standard_date[i] = (uint8_t)host->standard_date[i];
        out->daylight_date[i] = (uint8_t)host->daylight_date[i];
    }
    nvs_name(host->standard_name, out->standard_name);
    nvs_name(host->daylight_name, out->daylight_name);
}

void kernel_nvs_set_zone_for_test(const NvsHostZone* host)
{
    if (host) {
        kernel_nvs_snapshot_from(host, &nvs_zone);
        nvs_zone_taken = 1;
    } else {
        nvs_zone_taken = 0;
    }
    nvs_stored_value = 16;
}

static void nvs_take_zone()
{
    if (__atomic_load_n(&nvs_zone_taken, __ATOMIC_ACQUIRE))
        return;
    NvsHostZone host = {};
    kernel_nvs_host_zone(&host);
    NvsTimeZone z;
    kernel_nvs_snapshot_from(&host, &z);
    nvs_zone = z;
    __atomic_store_n(&nvs_zone_taken, 1, __ATOMIC_RELEASE);
}

static uint32_t nvs_word(const void* four)
{
    uint32_t v;
    std::memcpy(&v, four, 4);
    return v;
}

// The single-value settings; 0 for an index that is not one.
static int nvs_single(uint32_t index, uint32_t* type, uint32_t* value)
{
    const NvsTimeZone& z = nvs_zone;
    *type = NVS_TYPE_NUMBER;
    switch (index) {
    case 0:
        *value = (uint32_t)z.bias;
        return 1;
    case 1:
        *type = NVS_TYPE_BINARY;
        *value = nvs_word(z.standard_name);
        return 1;
    case 2:
        *type = NVS_TYPE_BINARY;
        *value = nvs_word(z.daylight_name);
        return 1;
    case 3:
        *value = nvs_word(z.standard_date);
        return 1;
    case 4:
        *value = nvs_word(z.daylight_date);
        return 1;
    case 5:
        *value = (uint32_t)z.standard_bias;
        return 1;
    case 6:
        *value = (uint32_t)z.daylight_bias;
        return 1;
    case 7:
    case 18:
        *value = 1;
        return 1;
    case 8:
        *value = 3;
        return 1;
    case 9:
    case 10:
    case 12:
    case 17:
        *value = 0;
        return 1;
    default:
        return 0;
    }
}

uint32_t xbox_ExQueryNonVolatileSetting(uint32_t index, uint32_t* type, uint8_t* value, uint32_t length,
                                        uint32_t* result_length)
{
    if (!value)
        return KSTATUS_INVALID_PARAMETER;
    nvs_take_zone();
    kernel_log(KLOG_DEBUG, "XBOX", "ExQueryNonVolatileSetting: index=0x%02X len=%u", index, length);
    uint32_t t = 0, v = 0;
    if (nvs_single(index, &t, &v)) {
        if (length < 4)
            return KSTATUS_SUCCESS;
        std::memcpy(value, &v, 4);
        if (type)
            *type = t;
        if (result_length)
            *result_length = 4;
        return KSTATUS_SUCCESS;
    }
    if (index == NVS_INDEX_BLOCK) {
        if (type)
            *type = NVS_TYPE_BINARY;
        if (result_length)
            *result_length = NVS_BLOCK_SIZE;
        if (length < NVS_BLOCK_SIZE)
            return KSTATUS_BUFFER_TOO_SMALL;
        uint8_t b[NVS_BLOCK_SIZE] = {};
        const NvsTimeZone& z = nvs_zone;
        const uint32_t one = 1, three = 3;
        std::memcpy(b + 4, &z.bias, 4);
        std::memcpy(b + 8, z.standard_name, 4);
        std::memcpy(b + 12, z.daylight_name, 4);
        std::memcpy(b + 24, z.standard_date, 4);
        std::memcpy(b + 28, z.daylight_date, 4);
        std::memcpy(b + 40, &z.standard_bias, 4);
        std::memcpy(b + 44, &z.daylight_bias, 4);
        std::memcpy(b + 48, &one, 4);
        std::memcpy(b + 52, &three, 4);
        std::memcpy(b + 92, &one, 4);
        std::memset(value, 0, length);
        std::memcpy(value, b, NVS_BLOCK_SIZE);
        return KSTATUS_SUCCESS;
    }
    kernel_log(KLOG_WARN, "XBOX", "ExQueryNonVolatileSetting: unhandled index 0x%02X", index);
    std::memset(value, 0, length);
    if (type)
        *type = NVS_TYPE_NUMBER;
    if (result_length)
        *result_length = length;
    return KSTATUS_SUCCESS;
}

uint32_t xbox_ExSaveNonVolatileSetting(uint32_t index, uint32_t type, const uint8_t* value, uint32_t length)
{
    (void)type;
    (void)value;
    kernel_log(KLOG_INFO, "XBOX", "ExSaveNonVolatileSetting: index=0x%02X len=%u (ignored - read-only on PC)", index,
               length);
    return KSTATUS_SUCCESS;
}

static uint64_t* nvs_ptr64(guest_addr a) { return (uint64_t*)guest_ptr(a); }
static uint32_t* nvs_ptr32(guest_addr a) { return (uint32_t*)guest_ptr(a); }

uint64_t kernel_nvs_interlocked_add64(guest_addr a, uint64_t increment)
{
    if (!a)
        return 0;
    if (((uintptr_t)guest_ptr(a) & 7) == 0)
        return __atomic_fetch_add(nvs_ptr64(a), increment, __ATOMIC_SEQ_CST);
    const uint64_t old = guest_ld64(a); // unaligned: halves, not atomic
    guest_st64(a, old + increment);
    return old;
}

uint64_t kernel_nvs_compare_exchange64(guest_addr a, uint64_t value, uint64_t comparand)
{
    if (!a)
        return 0;
    if (((uintptr_t)guest_ptr(a) & 7) == 0) {
        __atomic_compare_exchange_n(nvs_ptr64(a), &comparand, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
        return comparand;
    }
    const uint64_t old = guest_ld64(a);
    if (old == comparand)
        guest_st64(a, value);
    return old;
}

guest_addr kernel_nvs_list_insert_head(guest_addr head, guest_addr entry)
{
    if (!head)
        return 0;
    const guest_addr old = __atomic_exchange_n(nvs_ptr32(head + LIST_NEXT), entry, __ATOMIC_SEQ_CST);
    guest_st32(entry + LIST_NEXT, old);
    guest_st32(entry + LIST_PREV, head);
    if (old)
        guest_st32(old + LIST_PREV, entry);
    return old;
}

guest_addr kernel_nvs_list_insert_tail(guest_addr head, guest_addr entry)
{
    if (!head)
        return 0;
    const guest_addr old = __atomic_exchange_n(nvs_ptr32(head + LIST_PREV), entry, __ATOMIC_SEQ_CST);
    guest_st32(entry + LIST_NEXT, head);
    guest_st32(entry + LIST_PREV, old);
    if (old)
        guest_st32(old + LIST_NEXT, entry);
    return old;
}

guest_addr kernel_nvs_list_remove_head(guest_addr head)
{
    if (!head)
        return 0;
    for (;;) {
        guest_addr first = __atomic_load_n(nvs_ptr32(head + LIST_NEXT), __ATOMIC_SEQ_CST);
        if (first == head || first == 0)
            return 0;
        const guest_addr next = guest_ld32(first + LIST_NEXT);
        if (__atomic_compare_exchange_n(nvs_ptr32(head + LIST_NEXT), &first, next, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            if (next)
                guest_st32(next + LIST_PREV, head);
            return first;
        }
    }
}

// ---- bridges ----

static uint8_t* nvs_view(guest_addr a) { return a ? guest_ptr(a) : nullptr; }

void kernel_bridge_ExQueryNonVolatileSetting()
{
    const guest_addr type_out = bridge_arg32(1), length_out = bridge_arg32(4);
    uint32_t type = type_out ? guest_ld32(type_out) : 0, result = length_out ? guest_ld32(length_out) : 0;
    const uint32_t status =
        xbox_ExQueryNonVolatileSetting(bridge_arg32(0), type_out ? &type : nullptr, nvs_view(bridge_arg32(2)),
                                       bridge_arg32(3), length_out ? &result : nullptr);
    if (type_out)
        guest_st32(type_out, type);
    if (length_out)
        guest_st32(length_out, result);
    kernel_result(status);
}

void kernel_bridge_ExSaveNonVolatileSetting()
{
    kernel_result(
        xbox_ExSaveNonVolatileSetting(bridge_arg32(0), bridge_arg32(1), nvs_view(bridge_arg32(2)), bridge_arg32(3)));
}

void kernel_bridge_nvs_18()
{
    if (const guest_addr a = bridge_arg32(0))
        guest_fill(a, 0, 24);
    kernel_result(0);
}

static void nvs_result64(uint64_t v)
{
    guest_cpu()->edx = (uint32_t)(v >> 32);
    kernel_result((uint32_t)v);
}

void kernel_bridge_nvs_19()
{
    nvs_result64(kernel_nvs_interlocked_add64(bridge_arg32(0), (uint64_t)bridge_arg32(2) << 32 | bridge_arg32(1)));
}

void kernel_bridge_nvs_20()
{
    kernel_nvs_interlocked_add64(bridge_arg32(0), (uint64_t)(int64_t)(int32_t)bridge_arg32(1));
    kernel_result(0);
}

void kernel_bridge_nvs_21()
{
    nvs_result64(kernel_nvs_compare_exchange64(bridge_arg32(0), (uint64_t)bridge_arg32(2) << 32 | bridge_arg32(1),
                                               bridge_arg32(3)));
}

void kernel_bridge_nvs_32() { kernel_result(kernel_nvs_list_insert_head(bridge_arg32(1), bridge_arg32(0))); }
void kernel_bridge_nvs_33() { kernel_result(kernel_nvs_list_insert_tail(bridge_arg32(1), bridge_arg32(0))); }
void kernel_bridge_nvs_34() { kernel_result(kernel_nvs_list_remove_head(bridge_arg32(0))); }
void kernel_bridge_nvs_35() { kernel_result(nvs_stored_value); }

void kernel_bridge_nvs_37()
{
    nvs_stored_value = bridge_arg32(0);
    kernel_result(0);
}

void kernel_bridge_nvs_ignore_arg1() { kernel_result(0); }
void kernel_bridge_nvs_ignore_args2() { kernel_result(0); }

void kernel_bridge_nvs_44()
{
    const uint32_t level = bridge_arg32(0);
    if (const guest_addr out = bridge_arg32(1))
        guest_st8(out, (uint8_t)level);
    kernel_result(level);
}

void kernel_bridge_nvs_205()
{
    const uint32_t handle = bridge_arg32(0);
    const bool tagged = (handle & 0xFFFFC000u) == KERNEL_HANDLE_TAG;
    if (tagged && ((handle & 0x3FFF) == 0)) {
        kernel_result(0);
        return;
    }
    if (const KernelHostUse h = kernel_host_handle_from_guest(handle))
        kernel_nvs_host_pulse(h.get());
    kernel_result(0);
}

void kernel_bridge_nvs_return_zero() { kernel_result(0); }
