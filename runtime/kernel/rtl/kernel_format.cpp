#include "runtime/kernel/rtl/kernel_format.h"

#include <cstdio>
#include <cstring>

#include "runtime/kernel/memory/guest_range.h"

static constexpr int KFMT_SCRATCH = 512; // one conversion yields at most 511 characters
static constexpr int KFMT_MAX_FLAGS = 7;
static constexpr int KFMT_MAX_FIELD = 100000; // width or precision; more only wastes time

// A %s argument copied to out (KFMT_SCRATCH bytes): the guest string need not
// be terminated, so the copy stops at the precision, at what a conversion can
// show, and where the string's guest window ends.
static void format_guest_string(char* out, guest_addr s, int precision)
{
    const size_t limit = precision >= 0 && precision < KFMT_SCRATCH - 1 ? (size_t)precision : KFMT_SCRATCH - 1;
    const bool checked = guest_range_windows_known();
    size_t n = 0;
    for (uint64_t a = s; s && n < limit && a <= 0xFFFFFFFFu; a++) {
        if (checked && (n == 0 || (a & 0xFFF) == 0) && !guest_range_ok((guest_addr)a, 1, GUEST_WIN_ANY))
            break;
        const uint8_t c = guest_ld8((guest_addr)a);
        if (c == 0)
            break;
        out[n++] = (char)c;
    }
    out[n] = 0;
}

struct FormatOut {
    char* dst;
    uint64_t capacity;
    uint64_t count;
};

// The stored count plus one must stay below the capacity, leaving room for
// the terminator.
static bool format_put(FormatOut* o, char c)
{
    if (o->count + 1 >= o->capacity)
        return false;
    o->dst[o->count++] = c;
    return true;
}

static uint32_t format_next32(guest_addr* cursor)
{
    const uint32_t v = guest_ld32(*cursor);
    *cursor += 4;
    return v;
}

// Guest varargs hold 8-byte values at 4-byte granularity (the 32-bit x86
// calling convention), so they are read where they are, without rounding.
static uint64_t format_next64(guest_addr* cursor)
{
    const uint64_t lo = guest_ld32(*cursor), hi = guest_ld32(*cursor + 4);
    *cursor += 8;
    return lo | hi << 32;
}

static int format_is_flag(char c) { return c && std::strchr("-+ 0#", c) != nullptr; }

static const char* format_digits(const char* p, int* value)
{
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < KFMT_MAX_FIELD)
            v = v * 10 + (*p - '0');
        p++;
    }
    *value = (int)(v < KFMT_MAX_FIELD ? v : KFMT_MAX_FIELD);
    return p;
}

uint32_t kernel_format_guest_args(char* destination, uint64_t capacity, const char* format, guest_addr cursor)
{
    if (!destination || capacity == 0)
        return 0;
    FormatOut o = {destination, capacity, 0};
    const char* p = format;
    while (p && *p) {
        if (*p != '%') {
            if (!format_put(&o, *p++))
                break;
            continue;
        }
        p++;
        if (*p == '%') {
            if (!format_put(&o, '%'))
                break;
            p++;
            continue;
        }
        char flags[KFMT_MAX_FLAGS + 2] = {};
        int nflags = 0;
        bool alt = false;
        while (nflags < KFMT_MAX_FLAGS && format_is_flag(*p)) {
            alt = alt || *p == '#';
            flags[nflags++] = *p++;
        }
        int width = -1, precision = -1;
        if (*p == '*') {
            const int32_t w = (int32_t)format_next32(&cursor);
            if (w < 0) {
                flags[nflags++] = '-';
                width = (w < -KFMT_MAX_FIELD) ? KFMT_MAX_FIELD : -w;
            } else {
                width = w > KFMT_MAX_FIELD ? KFMT_MAX_FIELD : w;
            }
            p++;
        } else if (*p >= '0' && *p <= '9') {
            p = format_digits(p, &width);
        }
        if (*p == '.') {
            p++;
            if (*p == '*') {
                const int32_t v = (int32_t)format_next32(&cursor);
                precision = v < 0 ? 0 : (v > KFMT_MAX_FIELD ? KFMT_MAX_FIELD : v);
                p++;
            } else {
                p = format_digits(p, &precision);
            }
        }
        const char* length = "";
        if (p[0] == 'h' && p[1] == 'h') {
            length = "hh";
            p += 2;
        } else if (p[0] == 'h') {
            length = "h";
            p++;
        } else if (p[0] == 'l' && p[1] == 'l') {
            length = "ll";
            p += 2;
        } else if (p[0] == 'l') {
            p++; // a single 'l' is the same width as none here
        } else if (p[0] == 'q') {
            length = "ll";
            p++;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            length = "ll";
            p += 3;
        }
        const char conv = *p;
        if (conv == 0)
            break; // the format ends inside a specification
        p++;

        char spec[64];
        char width_text[16] = "", precision_text[16] = "";
        if (width >= 0)
            std::snprintf(width_text, sizeof width_text, "%d", width);
        if (precision >= 0)
            std::snprintf(precision_text, sizeof precision_text, ".%d", precision);
        const bool wide = std::strcmp(length, "ll") == 0;
        char scratch[KFMT_SCRATCH];
        scratch[0] = 0;
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const char c = conv == 'i' ? 'd' : conv;
            std::snprintf(spec, sizeof spec, "%%%s%s%s%s%c", flags, width_text, precision_text, length, c);
            if (wide)
                std::snprintf(scratch, sizeof scratch, spec, (unsigned long long)format_next64(&cursor));
            else if (c == 'd')
                std::snprintf(scratch, sizeof scratch, spec, (int)(int32_t)format_next32(&cursor));
            else
                std::snprintf(scratch, sizeof scratch, spec, (unsigned)format_next32(&cursor));
            break;
        }
        case 'c':
            std::snprintf(spec, sizeof spec, "%%%s%s%sc", flags, width_text, precision_text);
            std::snprintf(scratch, sizeof scratch, spec, (int)format_next32(&cursor));
            break;
        case 's': {
            const guest_addr s = format_next32(&cursor);
            char text[KFMT_SCRATCH];
            format_guest_string(text, s, precision);
            std::snprintf(spec, sizeof spec, "%%%s%s%ss", flags, width_text, precision_text);
            std::snprintf(scratch, sizeof scratch, spec, s ? text : "(null)");
            break;
        }
        case 'p':
            std::snprintf(scratch, sizeof scratch, alt ? "%#08x" : "%08x", (unsigned)format_next32(&cursor));
            break;
        case 'n': {
            const guest_addr at = format_next32(&cursor);
            if (at)
                guest_st32(at, (uint32_t)o.count);
            continue;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            const uint64_t bits = format_next64(&cursor);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            std::snprintf(spec, sizeof spec, "%%%s%s%s%c", flags, width_text, precision_text, conv);
            std::snprintf(scratch, sizeof scratch, spec, d);
            break;
        }
        default:
            scratch[0] = '%';
            scratch[1] = conv;
            scratch[2] = 0;
            break;
        }
        bool full = false;
        for (const char* s = scratch; *s; s++)
            if (!format_put(&o, *s)) {
                full = true;
                break;
            }
        if (full)
            break;
    }
    destination[o.count] = 0;
    return (uint32_t)o.count;
}
