#include "runtime/gpu/nv2a_regs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("");

volatile uint32_t* nv2a_reg_ptr(uint32_t offset)
{
    if ((uint64_t)offset + 4 > NV2A_WINDOW_SIZE)
        return nullptr;
    uint8_t* base = guest_memory_base();
    if (!base || !guest_window_contains(MEMLAYOUT_NV2A_BASE))
        return nullptr;
    return reinterpret_cast<volatile uint32_t*>(base + MEMLAYOUT_NV2A_BASE + offset);
}

// One RECOMP_PEEK item: brackets (dereference count), a number, closing
// brackets, an optional +offset. Returns the text after the item, or null
// when the item does not start with a number.
static const char* peek_item(const char* p, MlogLine* line)
{
    int derefs = 0;
    while (*p == '[') {
        ++derefs;
        ++p;
    }
    char* end = nullptr;
    const unsigned long first = std::strtoul(p, &end, 0);
    if (end == p)
        return nullptr;
    p = end;
    while (*p == ']')
        ++p;
    uint32_t offset = 0;
    if (*p == '+') {
        offset = (uint32_t)std::strtoul(p + 1, &end, 0);
        p = end;
    }
    uint32_t a = (uint32_t)first;
    bool ok = true;
    for (int i = 0; i < derefs; ++i) {
        if (!guest_window_contains(a)) {
            ok = false;
            break;
        }
        const uint32_t w = guest_ld32(a);
        a = w;
        if (w == 0) {
            ok = false;
            break;
        }
    }
    a += offset;
    if (ok && guest_window_contains(a))
        mlog_line_add(line, " [%08X]=%08X", a, guest_ld32(a));
    else
        mlog_line_add(line, " [%08X]=??", a);
    return p;
}

void nv2a_peek_dump(const char* label)
{
    char text[256];
    if (!switch_text(SW_PEEK, text, sizeof text) || !text[0] || !guest_memory_base())
        return;
    MlogLine line{};
    const char* p = text;
    while (p && *p) {
        p = peek_item(p, &line);
        if (!p)
            break;
        while (*p && *p != ',')
            ++p;
        if (*p == ',')
            ++p;
    }
    LOG_INFO("  %s:%s", label ? label : "peek", line.text);
}
