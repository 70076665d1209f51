// Text and integer conversions of the runtime library, and the code-page
// conversions into plain buffers.
#include <cstdlib>
#include <cstring>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/rtl/kernel_rtl.h"

static const char rtl_digit_table[] = "0123456789ABCDEF";

static int rtl_digit_value(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return (int)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (int)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return (int)(c - 'A' + 10);
    return 99;
}

// Reads characters of a narrow zero-terminated text (limit = none) or of a
// 16-bit counted string (limit = its units).
struct RtlReader {
    guest_addr at;
    uint32_t left; // characters that may still be read
    int wide;
};

static uint32_t rtl_peek(const RtlReader* r, uint32_t k)
{
    if (k >= r->left)
        return 0;
    return r->wide ? guest_ld16(r->at + 2 * k) : guest_ld8(r->at + k);
}

static void rtl_skip(RtlReader* r, uint32_t k)
{
    r->at += r->wide ? 2 * k : k;
    r->left -= k;
}

static uint32_t rtl_parse(RtlReader* r, uint32_t base, uint32_t* out)
{
    for (;;) {
        const uint32_t c = rtl_peek(r, 0);
        const bool space = r->wide ? (c == 9 || c == 10 || c == 13 || c == ' ') : ((c >= 9 && c <= 13) || c == ' ');
        if (!space || r->left == 0)
            break;
        rtl_skip(r, 1);
    }
    bool negative = false;
    if (r->left && (rtl_peek(r, 0) == '-' || rtl_peek(r, 0) == '+')) {
        negative = rtl_peek(r, 0) == '-';
        rtl_skip(r, 1);
    }
    if (base == 0) {
        const bool room = !r->wide || r->left >= 2;
        if (room && rtl_peek(r, 0) == '0' && (rtl_peek(r, 1) == 'x' || rtl_peek(r, 1) == 'X')) {
            base = 16;
            rtl_skip(r, 2);
        } else if (r->left && rtl_peek(r, 0) == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    uint32_t value = 0, status = KSTATUS_SUCCESS;
    while (r->left) {
        const int d = rtl_digit_value(rtl_peek(r, 0));
        if (d >= (int)base)
            break;
        if ((0xFFFFFFFFu - (uint32_t)d) / base < value) {
            value = 0xFFFFFFFF;
            status = KSTATUS_INTEGER_OVERFLOW;
            break;
        }
        value = value * base + (uint32_t)d;
        rtl_skip(r, 1);
    }
    *out = negative ? 0u - value : value;
    return status;
}

static bool rtl_base_ok(uint32_t base) { return base == 0 || (base >= 2 && base <= 16); }

uint32_t kernel_rtl_text_to_integer(guest_addr text, uint32_t base, guest_addr value_out)
{
    if (!rtl_base_ok(base) || !value_out)
        return KSTATUS_INVALID_PARAMETER;
    uint32_t value = 0, status = KSTATUS_SUCCESS;
    if (text) {
        RtlReader r = {text, 0xFFFFFFFF, 0};
        status = rtl_parse(&r, base, &value);
    }
    guest_st32(value_out, value);
    return status;
}

uint32_t kernel_rtl_unicode_string_to_integer(guest_addr string, uint32_t base, guest_addr value_out)
{
    if (!rtl_base_ok(base) || !value_out)
        return KSTATUS_INVALID_PARAMETER;
    uint32_t value = 0, status = KSTATUS_SUCCESS;
    if (string && guest_ld32(string + GSTRING_BUFFER)) {
        RtlReader r = {guest_ld32(string + GSTRING_BUFFER), guest_ld16(string + GSTRING_LENGTH) / 2u, 1};
        status = rtl_parse(&r, base, &value);
    }
    guest_st32(value_out, value);
    return status;
}

// Digits of value in base, most significant first; returns their count.
static uint32_t rtl_digits(uint32_t value, uint32_t base, char out[33])
{
    char rev[33];
    uint32_t n = 0;
    do {
        rev[n++] = rtl_digit_table[value % base];
        value /= base;
    } while (value);
    for (uint32_t i = 0; i < n; i++)
        out[i] = rev[n - 1 - i];
    return n;
}

uint32_t kernel_rtl_integer_to_text(uint32_t value, uint32_t base, uint32_t length, guest_addr buffer)
{
    if (base < 2 || base > 16 || !buffer)
        return KSTATUS_INVALID_PARAMETER;
    char digits[33];
    const uint32_t n = rtl_digits(value, base, digits);
    if (length < n)
        return KSTATUS_BUFFER_TOO_SMALL;
    guest_fill(buffer, '0', length - n);
    guest_write(buffer + (length - n), digits, n);
    guest_st8(buffer + length, 0);
    return KSTATUS_SUCCESS;
}

uint32_t kernel_rtl_integer_to_unicode_string(uint32_t value, uint32_t base, guest_addr string)
{
    if (base < 2 || base > 16 || !string || !guest_ld32(string + GSTRING_BUFFER))
        return KSTATUS_INVALID_PARAMETER;
    const bool negative = base == 10 && (int32_t)value < 0;
    char digits[33];
    const uint32_t n = rtl_digits(negative ? 0u - value : value, base, digits);
    const uint32_t needed = ((negative ? 1 : 0) + n) * 2;
    const uint32_t max = guest_ld16(string + GSTRING_MAX_LENGTH);
    if (max < needed)
        return KSTATUS_BUFFER_TOO_SMALL;
    const guest_addr buf = guest_ld32(string + GSTRING_BUFFER);
    uint32_t at = 0;
    if (negative)
        guest_st16(buf + 2 * at++, '-');
    for (uint32_t i = 0; i < n; i++)
        guest_st16(buf + 2 * at++, (uint16_t)digits[i]);
    // The zero unit only where the string has room for it.
    if (max >= needed + 2)
        guest_st16(buf + needed, 0);
    guest_st16(string + GSTRING_LENGTH, (uint16_t)needed);
    return KSTATUS_SUCCESS;
}

static void rtl_store_count(guest_addr out, uint32_t bytes)
{
    if (out)
        guest_st32(out, bytes);
}

static const char* rtl_narrow_view(guest_addr a) { return a ? (const char*)guest_ptr(a) : nullptr; }
static const uint16_t* rtl_wide_view(guest_addr a) { return a ? (const uint16_t*)guest_ptr(a) : nullptr; }

uint32_t kernel_rtl_multibyte_to_unicode(guest_addr dst, uint32_t dst_max, guest_addr bytes_out, guest_addr src,
                                         uint32_t src_bytes)
{
    if (!dst && dst_max)
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t units = kernel_rtl_host_mb_to_wide(rtl_narrow_view(src), src_bytes,
                                                      dst ? (uint16_t*)guest_ptr(dst) : nullptr, dst_max / 2);
    rtl_store_count(bytes_out, units * 2);
    return units ? KSTATUS_SUCCESS : KSTATUS_UNSUCCESSFUL;
}

uint32_t kernel_rtl_multibyte_to_unicode_size(guest_addr bytes_out, guest_addr src, uint32_t src_bytes)
{
    const uint32_t units = kernel_rtl_host_mb_to_wide(rtl_narrow_view(src), src_bytes, nullptr, 0);
    rtl_store_count(bytes_out, units * 2);
    return units ? KSTATUS_SUCCESS : KSTATUS_UNSUCCESSFUL;
}

uint32_t kernel_rtl_unicode_to_multibyte(guest_addr dst, uint32_t dst_max, guest_addr bytes_out, guest_addr src,
                                         uint32_t src_bytes)
{
    if (!dst && dst_max)
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t bytes =
        kernel_rtl_host_wide_to_mb(rtl_wide_view(src), src_bytes / 2, dst ? (char*)guest_ptr(dst) : nullptr, dst_max);
    rtl_store_count(bytes_out, bytes);
    return bytes ? KSTATUS_SUCCESS : KSTATUS_UNSUCCESSFUL;
}

uint32_t kernel_rtl_unicode_to_multibyte_size(guest_addr bytes_out, guest_addr src, uint32_t src_bytes)
{
    const uint32_t bytes = kernel_rtl_host_wide_to_mb(rtl_wide_view(src), src_bytes / 2, nullptr, 0);
    rtl_store_count(bytes_out, bytes);
    return bytes ? KSTATUS_SUCCESS : KSTATUS_UNSUCCESSFUL;
}

uint32_t kernel_rtl_upcase_unicode_to_multibyte(guest_addr dst, uint32_t dst_max, guest_addr bytes_out, guest_addr src,
                                                uint32_t src_bytes)
{
    if (!src && src_bytes)
        return KSTATUS_INVALID_PARAMETER;
    if (!dst && dst_max)
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t units = src_bytes / 2;
    uint16_t* upper = (uint16_t*)std::malloc(units ? units * 2 : 2);
    if (!upper)
        return KSTATUS_NO_MEMORY;
    for (uint32_t i = 0; i < units; i++)
        upper[i] = kernel_rtl_wide_upper(guest_ld16(src + 2 * i));
    const uint32_t bytes = kernel_rtl_host_wide_to_mb(upper, units, dst ? (char*)guest_ptr(dst) : nullptr, dst_max);
    std::free(upper);
    rtl_store_count(bytes_out, bytes);
    return bytes ? KSTATUS_SUCCESS : KSTATUS_UNSUCCESSFUL;
}

void kernel_bridge_rtl_267()
{
    kernel_result(kernel_rtl_text_to_integer(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_309()
{
    kernel_result(kernel_rtl_unicode_string_to_integer(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_292()
{
    kernel_result(kernel_rtl_integer_to_text(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3)));
}
void kernel_bridge_rtl_293()
{
    kernel_result(kernel_rtl_integer_to_unicode_string(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_299()
{
    kernel_result(kernel_rtl_multibyte_to_unicode(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3),
                                                  bridge_arg32(4)));
}
void kernel_bridge_rtl_300()
{
    kernel_result(kernel_rtl_multibyte_to_unicode_size(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_310()
{
    kernel_result(kernel_rtl_unicode_to_multibyte(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3),
                                                  bridge_arg32(4)));
}
void kernel_bridge_rtl_311()
{
    kernel_result(kernel_rtl_unicode_to_multibyte_size(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_315()
{
    kernel_result(kernel_rtl_upcase_unicode_to_multibyte(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2),
                                                         bridge_arg32(3), bridge_arg32(4)));
}
