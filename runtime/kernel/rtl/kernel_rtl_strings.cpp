// Counted-string exports of the runtime library.
#include <cctype>
#include <cstdlib>
#include <cwctype>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/rtl/kernel_rtl.h"

static uint16_t str_len(guest_addr s) { return guest_ld16(s + GSTRING_LENGTH); }
static uint16_t str_max(guest_addr s) { return guest_ld16(s + GSTRING_MAX_LENGTH); }
static guest_addr str_buf(guest_addr s) { return guest_ld32(s + GSTRING_BUFFER); }

uint16_t kernel_rtl_wide_lower(uint16_t c) { return (uint16_t)std::towlower(c); }
uint16_t kernel_rtl_wide_upper(uint16_t c) { return (uint16_t)std::towupper(c); }
uint8_t kernel_rtl_char_lower(uint8_t c) { return (uint8_t)std::tolower(c); }
uint8_t kernel_rtl_char_upper(uint8_t c) { return (uint8_t)std::toupper(c); }

uint32_t kernel_rtl_ansi_to_unicode_string(guest_addr dst, guest_addr src, uint32_t allocate)
{
    if (!dst || !src || !str_buf(src))
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t length = str_len(src);
    const uint32_t needed = length * 2 + 2;
    if (allocate) {
        const guest_addr buf = kernel_guest_alloc_zeroed(needed);
        if (!buf)
            return KSTATUS_NO_MEMORY;
        guest_st16(dst + GSTRING_MAX_LENGTH, (uint16_t)needed);
        guest_st32(dst + GSTRING_BUFFER, buf);
    } else {
        if (str_max(dst) < needed)
            return KSTATUS_STRING_TOO_SMALL;
        if (!str_buf(dst))
            return KSTATUS_INVALID_PARAMETER;
    }
    const guest_addr out = str_buf(dst);
    const uint32_t units =
        kernel_rtl_host_mb_to_wide((const char*)guest_ptr(str_buf(src)), length, (uint16_t*)guest_ptr(out), length + 1);
    if (units == 0)
        return KSTATUS_UNSUCCESSFUL;
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)(units * 2));
    guest_st16(out + units * 2, 0);
    return KSTATUS_SUCCESS;
}

uint32_t kernel_rtl_unicode_to_ansi_string(guest_addr dst, guest_addr src, uint32_t allocate)
{
    if (!dst || !src || !str_buf(src))
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t units = str_len(src) / 2u;
    const uint32_t needed = units + 1;
    const uint32_t max_on_entry = str_max(dst);
    if (allocate) {
        const guest_addr buf = kernel_guest_alloc_zeroed(needed);
        if (!buf)
            return KSTATUS_NO_MEMORY;
        guest_st16(dst + GSTRING_MAX_LENGTH, (uint16_t)needed);
        guest_st32(dst + GSTRING_BUFFER, buf);
    } else {
        if (max_on_entry < needed)
            return KSTATUS_STRING_TOO_SMALL;
        if (!str_buf(dst))
            return KSTATUS_INVALID_PARAMETER;
    }
    const guest_addr out = str_buf(dst);
    const uint32_t bytes =
        kernel_rtl_host_wide_to_mb((const uint16_t*)guest_ptr(str_buf(src)), units, (char*)guest_ptr(out), needed);
    if (bytes == 0)
        return KSTATUS_UNSUCCESSFUL;
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)bytes);
    if (bytes < max_on_entry)
        guest_st8(out + bytes, 0);
    return KSTATUS_SUCCESS;
}

// Appends n bytes at the end of the destination's text, when they fit.
static uint32_t rtl_append(guest_addr dst, guest_addr from, uint32_t n)
{
    const uint32_t length = str_len(dst);
    if (str_max(dst) < length + n)
        return KSTATUS_BUFFER_TOO_SMALL;
    if (n)
        guest_copy(str_buf(dst) + length, from, n);
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)(length + n));
    return KSTATUS_SUCCESS;
}

uint32_t kernel_rtl_append_string(guest_addr dst, guest_addr src)
{
    if (!dst || !src || !str_buf(dst) || !str_buf(src))
        return KSTATUS_INVALID_PARAMETER;
    return rtl_append(dst, str_buf(src), str_len(src));
}

uint32_t kernel_rtl_append_unicode_text(guest_addr dst, guest_addr text)
{
    if (!dst || !text || !str_buf(dst))
        return KSTATUS_INVALID_PARAMETER;
    return rtl_append(dst, text, guest_wstr_bytes(text));
}

int32_t kernel_rtl_compare_string(guest_addr s1, guest_addr s2, uint32_t fold)
{
    if (!s1 || !s2 || !str_buf(s1) || !str_buf(s2))
        return 0;
    const uint32_t l1 = str_len(s1), l2 = str_len(s2), n = l1 < l2 ? l1 : l2;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t c1 = guest_ld8(str_buf(s1) + i), c2 = guest_ld8(str_buf(s2) + i);
        if (fold) {
            c1 = kernel_rtl_char_lower(c1);
            c2 = kernel_rtl_char_lower(c2);
        }
        if (c1 != c2)
            return (int32_t)c1 - (int32_t)c2;
    }
    return (int32_t)l1 - (int32_t)l2;
}

int32_t kernel_rtl_compare_unicode_string(guest_addr s1, guest_addr s2, uint32_t fold)
{
    if (!s1 || !s2 || !str_buf(s1) || !str_buf(s2))
        return 0;
    const uint32_t l1 = str_len(s1), l2 = str_len(s2), n = (l1 < l2 ? l1 : l2) / 2;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t c1 = guest_ld16(str_buf(s1) + 2 * i), c2 = guest_ld16(str_buf(s2) + 2 * i);
        if (fold) {
            c1 = kernel_rtl_wide_lower(c1);
            c2 = kernel_rtl_wide_lower(c2);
        }
        if (c1 != c2)
            return (int32_t)c1 - (int32_t)c2;
    }
    return (int32_t)l1 - (int32_t)l2;
}

// Copies min(source length, destination maximum) bytes, optionally
// upper-cased; the destination's length follows even without buffers.
static void rtl_copy(guest_addr dst, guest_addr src, int upper)
{
    if (!dst || !src)
        return;
    const uint32_t l = str_len(src), m = str_max(dst), n = l < m ? l : m;
    const guest_addr from = str_buf(src), to = str_buf(dst);
    if (n && from && to) {
        if (upper)
            for (uint32_t i = 0; i < n; i++)
                guest_st8(to + i, kernel_rtl_char_upper(guest_ld8(from + i)));
        else
            guest_copy(to, from, n);
    }
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)n);
}

void kernel_rtl_copy_string(guest_addr dst, guest_addr src) { rtl_copy(dst, src, 0); }
void kernel_rtl_upper_copy_string(guest_addr dst, guest_addr src) { rtl_copy(dst, src, 1); }

uint32_t kernel_rtl_create_unicode_string(guest_addr dst, guest_addr text)
{
    if (!dst || !text)
        return 0;
    const uint32_t n = guest_wstr_bytes(text);
    const guest_addr buf = kernel_guest_alloc_zeroed(n + 2);
    if (!buf)
        return 0;
    guest_copy(buf, text, n);
    guest_st16(buf + n, 0);
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)n);
    guest_st16(dst + GSTRING_MAX_LENGTH, (uint16_t)(n + 2));
    guest_st32(dst + GSTRING_BUFFER, buf);
    return 1;
}

uint32_t kernel_rtl_case_unicode_string(guest_addr dst, guest_addr src, uint32_t allocate, int upper)
{
    if (!dst || !src)
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t length = str_len(src);
    if (length != 0 && !str_buf(src))
        return KSTATUS_INVALID_PARAMETER;
    if (allocate) {
        const guest_addr buf = kernel_guest_alloc_zeroed(length + 2);
        if (!buf)
            return KSTATUS_NO_MEMORY;
        guest_st16(dst + GSTRING_MAX_LENGTH, (uint16_t)(length + 2));
        guest_st32(dst + GSTRING_BUFFER, buf);
    } else {
        if (str_max(dst) < length)
            return KSTATUS_BUFFER_TOO_SMALL;
        if (length != 0 && !str_buf(dst))
            return KSTATUS_INVALID_PARAMETER;
    }
    const guest_addr from = str_buf(src), to = str_buf(dst);
    for (uint32_t i = 0; i < length / 2; i++) {
        const uint16_t c = guest_ld16(from + 2 * i);
        guest_st16(to + 2 * i, upper ? kernel_rtl_wide_upper(c) : kernel_rtl_wide_lower(c));
    }
    // The zero unit only where the destination has room for it.
    if (to && str_max(dst) >= length + 2)
        guest_st16(to + length, 0);
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)length);
    return KSTATUS_SUCCESS;
}

uint32_t kernel_rtl_equal_string(guest_addr s1, guest_addr s2, uint32_t fold)
{
    if (!s1 || !s2 || !str_buf(s1) || !str_buf(s2) || str_len(s1) != str_len(s2))
        return 0;
    const uint32_t n = str_len(s1);
    for (uint32_t i = 0; i < n; i++) {
        uint8_t c1 = guest_ld8(str_buf(s1) + i), c2 = guest_ld8(str_buf(s2) + i);
        if (fold) {
            c1 = kernel_rtl_char_lower(c1);
            c2 = kernel_rtl_char_lower(c2);
        }
        if (c1 != c2)
            return 0;
        if (c1 == 0)
            break; // compared as zero-terminated text
    }
    return 1;
}

uint32_t kernel_rtl_equal_unicode_string(guest_addr s1, guest_addr s2, uint32_t fold)
{
    if (!s1 || !s2 || str_len(s1) != str_len(s2))
        return 0;
    const uint32_t n = str_len(s1);
    if (!str_buf(s1) || !str_buf(s2))
        return n == 0;
    for (uint32_t i = 0; i < n / 2; i++) {
        uint16_t c1 = guest_ld16(str_buf(s1) + 2 * i), c2 = guest_ld16(str_buf(s2) + 2 * i);
        if (fold) {
            c1 = kernel_rtl_wide_lower(c1);
            c2 = kernel_rtl_wide_lower(c2);
        }
        if (c1 != c2)
            return 0;
    }
    return 1;
}

void kernel_rtl_init_string(guest_addr dst, guest_addr text, int wide)
{
    if (!dst)
        return;
    if (!text) {
        guest_st16(dst + GSTRING_LENGTH, 0);
        guest_st16(dst + GSTRING_MAX_LENGTH, 0);
        guest_st32(dst + GSTRING_BUFFER, 0);
        return;
    }
    uint32_t length;
    if (wide) {
        length = guest_wstr_bytes(text); // capped at 65,534
    } else {
        length = 0;
        while (length < 65535 && guest_ld8(text + length) != 0)
            length++;
        if (length >= 65535)
            length = 65534;
    }
    guest_st16(dst + GSTRING_LENGTH, (uint16_t)length);
    guest_st16(dst + GSTRING_MAX_LENGTH, (uint16_t)(length + (wide ? 2 : 1)));
    guest_st32(dst + GSTRING_BUFFER, text);
}

void kernel_rtl_free_string(guest_addr s)
{
    if (!s || !str_buf(s))
        return;
    if (kernel_seams.guest_free)
        kernel_seams.guest_free(str_buf(s));
    guest_st16(s + GSTRING_LENGTH, 0);
    guest_st16(s + GSTRING_MAX_LENGTH, 0);
    guest_st32(s + GSTRING_BUFFER, 0);
}

// ---- bridges ----

void kernel_bridge_rtl_260()
{
    kernel_result(kernel_rtl_ansi_to_unicode_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_308()
{
    kernel_result(kernel_rtl_unicode_to_ansi_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_append_string() { kernel_result(kernel_rtl_append_string(bridge_arg32(0), bridge_arg32(1))); }
void kernel_bridge_rtl_263() { kernel_result(kernel_rtl_append_unicode_text(bridge_arg32(0), bridge_arg32(1))); }
void kernel_bridge_rtl_270()
{
    kernel_result((uint32_t)kernel_rtl_compare_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_271()
{
    kernel_result((uint32_t)kernel_rtl_compare_unicode_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}

void kernel_bridge_rtl_copy_string()
{
    kernel_rtl_copy_string(bridge_arg32(0), bridge_arg32(1));
    kernel_result(0);
}

void kernel_bridge_rtl_274() { kernel_result(kernel_rtl_create_unicode_string(bridge_arg32(0), bridge_arg32(1))); }
void kernel_bridge_rtl_276()
{
    kernel_result(kernel_rtl_case_unicode_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), 0));
}
void kernel_bridge_rtl_314()
{
    kernel_result(kernel_rtl_case_unicode_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), 1));
}
void kernel_bridge_rtl_279()
{
    kernel_result(kernel_rtl_equal_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_280()
{
    kernel_result(kernel_rtl_equal_unicode_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}

void kernel_bridge_rtl_free_string()
{
    kernel_rtl_free_string(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_rtl_289()
{
    kernel_rtl_init_string(bridge_arg32(0), bridge_arg32(1), 0);
    kernel_result(0);
}

void kernel_bridge_rtl_290()
{
    kernel_rtl_init_string(bridge_arg32(0), bridge_arg32(1), 1);
    kernel_result(0);
}

void kernel_bridge_rtl_317()
{
    kernel_rtl_upper_copy_string(bridge_arg32(0), bridge_arg32(1));
    kernel_result(0);
}

void kernel_bridge_rtl_275() { kernel_result(kernel_rtl_wide_lower((uint16_t)bridge_arg32(0))); }
void kernel_bridge_rtl_313() { kernel_result(kernel_rtl_wide_upper((uint16_t)bridge_arg32(0))); }
void kernel_bridge_rtl_296() { kernel_result(kernel_rtl_char_lower((uint8_t)bridge_arg32(0))); }
void kernel_bridge_rtl_316() { kernel_result(kernel_rtl_char_upper((uint8_t)bridge_arg32(0))); }
