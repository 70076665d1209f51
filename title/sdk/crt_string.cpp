// String routines of the title's C runtime on guest memory. Every walk goes
// byte by byte (or unit by unit) through guest addresses, which wrap inside
// the guest window, and stops at CRT_STRING_MAX units.
#include "title/sdk/crt.h"

guest_addr crt_strncpy(guest_addr dst, guest_addr src, uint32_t n)
{
    uint32_t i = 0;
    for (; i < n; i++) {
        const uint8_t ch = guest_ld8(src + i);
        if (!ch)
            break;
        guest_st8(dst + i, ch);
    }
    for (; i < n; i++)
        guest_st8(dst + i, 0);
    return dst;
}

static int crt_digit_value(uint8_t ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    return 99;
}

static bool crt_is_space(uint8_t ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

uint32_t crt_strtoul(guest_addr src, guest_addr end, uint32_t base)
{
    uint32_t i = 0;
    while (i < CRT_STRING_MAX && crt_is_space(guest_ld8(src + i)))
        i++;
    bool negative = false;
    const uint8_t sign = guest_ld8(src + i);
    if (sign == '-' || sign == '+') {
        negative = sign == '-';
        i++;
    }
    const bool hex_prefix = guest_ld8(src + i) == '0' && (guest_ld8(src + i + 1) | 0x20) == 'x';
    if (base == 0)
        base = hex_prefix ? 16 : (guest_ld8(src + i) == '0' ? 8 : 10);
    if (base == 16 && hex_prefix && crt_digit_value(guest_ld8(src + i + 2)) < 16)
        i += 2;
    if (base < 2 || base > 36) {
        if (end)
            guest_st32(end, src);
        return 0;
    }
    const uint32_t first_digit = i;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < CRT_STRING_MAX; i++) {
        const int d = crt_digit_value(guest_ld8(src + i));
        if (d >= (int)base)
            break;
        value = value * base + (uint32_t)d;
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (end)
        guest_st32(end, i == first_digit ? src : src + i);
    if (i == first_digit)
        return 0;
    if (overflow)
        return 0xFFFFFFFFu;
    return negative ? 0u - (uint32_t)value : (uint32_t)value;
}

guest_addr crt_itoa(int32_t value, guest_addr dst, uint32_t radix)
{
    if (radix < 2 || radix > 36)
        return dst;
    char digits[33];
    int n = 0;
    const bool negative = radix == 10 && value < 0;
    uint32_t v = negative ? 0u - (uint32_t)value : (uint32_t)value;
    do {
        const uint32_t d = v % radix;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        v /= radix;
    } while (v);
    uint32_t at = 0;
    if (negative)
        guest_st8(dst + at++, '-');
    while (n)
        guest_st8(dst + at++, (uint8_t)digits[--n]);
    guest_st8(dst + at, 0);
    return dst;
}

guest_addr crt_wcscpy(guest_addr dst, guest_addr src)
{
    for (uint32_t i = 0; i < CRT_STRING_MAX; i++) {
        const uint16_t unit = guest_ld16(src + 2 * i);
        guest_st16(dst + 2 * i, unit);
        if (!unit)
            break;
    }
    return dst;
}

int32_t crt_wcscmp(guest_addr a, guest_addr b)
{
    for (uint32_t i = 0; i < CRT_STRING_MAX; i++) {
        const uint16_t ua = guest_ld16(a + 2 * i), ub = guest_ld16(b + 2 * i);
        if (ua != ub)
            return ua < ub ? -1 : 1;
        if (!ua)
            break;
    }
    return 0;
}

// ---- Guest entries ----------------------------------------------------------------------

#define TITLE_SDK_CRT_STRING_FUNCTIONS(FN) \
    FN(guest_crt_strncpy, CDECL, 3)        \
    FN(guest_crt_strtoul, CDECL, 3)        \
    FN(guest_crt_itoa, CDECL, 3)           \
    FN(guest_crt_wcscpy, CDECL, 2)         \
    FN(guest_crt_wcscmp, CDECL, 2)         \
    FN(guest_crt_method_zero, THISCALL, 1)

GUEST_FUNCTION(guest_crt_strncpy)
{
    const guest_addr dst = guest_arg32(0);
    const guest_addr src = guest_arg32(1);
    const uint32_t n = guest_arg32(2);
    guest_cpu()->eax = crt_strncpy(dst, src, n);
}

GUEST_FUNCTION(guest_crt_strtoul)
{
    const guest_addr src = guest_arg32(0);
    const guest_addr end = guest_arg32(1);
    const uint32_t base = guest_arg32(2);
    guest_cpu()->eax = crt_strtoul(src, end, base);
}

GUEST_FUNCTION(guest_crt_itoa)
{
    const int32_t value = (int32_t)guest_arg32(0);
    const guest_addr dst = guest_arg32(1);
    const uint32_t radix = guest_arg32(2);
    guest_cpu()->eax = crt_itoa(value, dst, radix);
}

GUEST_FUNCTION(guest_crt_wcscpy)
{
    const guest_addr dst = guest_arg32(0);
    const guest_addr src = guest_arg32(1);
    guest_cpu()->eax = crt_wcscpy(dst, src);
}

GUEST_FUNCTION(guest_crt_wcscmp)
{
    const guest_addr a = guest_arg32(0);
    const guest_addr b = guest_arg32(1);
    guest_cpu()->eax = (uint32_t)crt_wcscmp(a, b);
}

// A method of one argument that answers 0; the save file object's stub
// method is the same routine.
GUEST_FUNCTION(guest_crt_method_zero) { guest_cpu()->eax = 0; }

GUEST_MODULE_LIST(title_sdk_crt_string_functions, "title/sdk/crt_string", TITLE_SDK_CRT_STRING_FUNCTIONS);
