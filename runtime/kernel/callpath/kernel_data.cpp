#include "runtime/kernel/callpath/kernel_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_kernel, "  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_xbe, "  [XBE] ");

enum : uint32_t {
    KDATA_TOP_BIT = 0x80000000u,
    KDATA_EXTRA_IMPORTS = 16,  // words in front of the table that may be imports too
    KDATA_TABLE_LOW = 0x10000, // the image's part of RAM starts at its header
    KDATA_LAUNCH_TYPE_VALUE = 3,
    KDATA_LAUNCH_TITLE_VALUE = 0x45410091,
    KDATA_ENV_MAX = 32768, // longest environment value the host allows, plus one
};

// Section header field that the section exports count in.
enum : uint32_t {
    KSECTION_REFCOUNT = 24
};

struct KernelDataState {
    guest_addr table_address = KDATA_TABLE_DEFAULT;
    uint32_t table_count = KDATA_TABLE_MAX;
};
static KernelDataState s_kdata;

struct KernelDataExport {
    uint16_t ordinal;
    uint16_t offset;
};

// The variables of the block, by ordinal.
static const KernelDataExport kernel_data_exports[] = {
    {16, KDATA_SELF_16},         {22, KDATA_SELF_22},    {30, KDATA_SELF_30},        {31, KDATA_SELF_31},
    {40, KDATA_VALUE_40},        {41, KDATA_DISK_MODEL}, {42, KDATA_DISK_SERIAL},    {64, KDATA_ZERO_64},
    {70, KDATA_ZERO_70},         {71, KDATA_SELF_71},    {156, KDATA_TICK_COUNT},    {157, KDATA_VALUE_157},
    {164, KDATA_LAUNCH_DATA},    {259, KDATA_SELF_259},  {322, KDATA_HARDWARE_INFO}, {323, KDATA_BLOCK_323},
    {324, KDATA_KERNEL_VERSION}, {325, KDATA_BLOCK_325}, {326, KDATA_IMAGE_NAME},    {353, KDATA_BLOCK_353},
    {354, KDATA_BLOCK_354},      {355, KDATA_BLOCK_355}, {356, KDATA_ZERO_356},      {357, KDATA_BLOCK_357},
};

void kernel_thunk_table_set(guest_addr address, uint32_t count)
{
    if (address == 0)
        return;
    s_kdata.table_address = address;
    if (count == 0)
        return;
    if (count > KDATA_TABLE_MAX) {
        LOG_INFO("  Kernel thunk bridge: XBE declares %u thunk slots, clamping to %d", count, (int)KDATA_TABLE_MAX);
        count = KDATA_TABLE_MAX;
    }
    s_kdata.table_count = count;
}

void kernel_thunk_table_get(guest_addr* address, uint32_t* count)
{
    if (address)
        *address = s_kdata.table_address;
    if (count)
        *count = s_kdata.table_count;
}

void kernel_data_reset_for_test() { s_kdata = KernelDataState{}; }

guest_addr kernel_data_block()
{
    const guest_addr toolkit = xbe_layout()->toolkit;
    return (toolkit ? toolkit : KDATA_TOOLKIT_DEFAULT) + KDATA_BLOCK_OFFSET;
}

int32_t kernel_data_export_offset(uint32_t ordinal)
{
    for (const KernelDataExport& e : kernel_data_exports)
        if (e.ordinal == ordinal)
            return e.offset;
    return -1;
}

static void kernel_data_string(guest_addr record, guest_addr text_at, const char* text)
{
    const uint16_t n = (uint16_t)strlen(text);
    guest_write(text_at, text, n + 1u);
    guest_st16(record + 0, n);
    guest_st16(record + 2, (uint16_t)(n + 1));
    guest_st32(record + 4, text_at);
}

// The launch data page exists only when RECOMP_CMDLINE gives a command line.
static guest_addr kernel_launch_data()
{
    char* text = (char*)malloc(KDATA_ENV_MAX);
    if (!text)
        return 0;
    guest_addr page = 0;
    if (switch_text(SW_CMDLINE, text, KDATA_ENV_MAX) && text[0] && kernel_seams.guest_alloc)
        page = kernel_seams.guest_alloc(KDATA_LAUNCH_PAGE_SIZE, 4096);
    if (page) {
        guest_fill(page, 0, KDATA_LAUNCH_PAGE_SIZE);
        guest_st32(page + KDATA_LAUNCH_TYPE, KDATA_LAUNCH_TYPE_VALUE);
        guest_st32(page + KDATA_LAUNCH_TITLE_ID, KDATA_LAUNCH_TITLE_VALUE);
        size_t n = strlen(text);
        if (n > KDATA_LAUNCH_CMDLINE_MAX)
            n = KDATA_LAUNCH_CMDLINE_MAX;
        guest_write(page + KDATA_LAUNCH_CMDLINE, text, n);
        guest_st8(page + KDATA_LAUNCH_CMDLINE + (uint32_t)n, 0);
        LOG_INFO("  Launch data: type 3 at 0x%08X, command line %s", page, text);
    }
    free(text);
    return page;
}

void kernel_data_exports_init()
{
    const guest_addr k = kernel_data_block();

    // Hardware record: bytes 6 and 7 keep what the window left there.
    guest_st32(k + KDATA_HARDWARE_INFO, 0);
    guest_st8(k + KDATA_HARDWARE_INFO + 4, 0xA1);
    guest_st8(k + KDATA_HARDWARE_INFO + 5, 0xB1);

    // The guest-visible version is 1.0.5849.0.
    guest_st16(k + KDATA_KERNEL_VERSION + 0, 1);
    guest_st16(k + KDATA_KERNEL_VERSION + 2, 0);
    guest_st16(k + KDATA_KERNEL_VERSION + 4, 5849);
    guest_st16(k + KDATA_KERNEL_VERSION + 6, 0);

    guest_st32(k + KDATA_TICK_COUNT, kernel_host_tick_ms());
    guest_st32(k + KDATA_LAUNCH_DATA, kernel_launch_data());

    static const uint32_t self_addressed[] = {KDATA_SELF_259, KDATA_SELF_16, KDATA_SELF_22,
                                              KDATA_SELF_30,  KDATA_SELF_31, KDATA_SELF_71};
    for (uint32_t off : self_addressed)
        guest_st32(k + off, k + off);
    guest_st32(k + KDATA_VALUE_157, 10000);
    guest_st32(k + KDATA_ZERO_356, 0);

    // Block of 357: zero, with an empty list head (both links to itself).
    guest_fill(k + KDATA_BLOCK_357, 0, 512);
    guest_st32(k + KDATA_BLOCK_357_LIST, k + KDATA_BLOCK_357_LIST);
    guest_st32(k + KDATA_BLOCK_357_LIST + 4, k + KDATA_BLOCK_357_LIST);

    guest_st32(k + KDATA_VALUE_40, 3);
    guest_st32(k + KDATA_ZERO_64, 0);
    guest_st32(k + KDATA_ZERO_70, 0);
    guest_fill(k + KDATA_BLOCK_323, 0, 16);
    guest_fill(k + KDATA_BLOCK_325, 0, 16);
    guest_fill(k + KDATA_BLOCK_353, 0, 16);
    guest_fill(k + KDATA_BLOCK_354, 0, 256);
    guest_fill(k + KDATA_BLOCK_355, 0, 284);

    kernel_data_string(k + KDATA_DISK_MODEL, k + KDATA_DISK_MODEL_TEXT, "VURAVOVARA VIRTUAL HDD");
    kernel_data_string(k + KDATA_DISK_SERIAL, k + KDATA_DISK_SERIAL_TEXT, "XR0000000000");
    kernel_data_string(k + KDATA_IMAGE_NAME, k + KDATA_IMAGE_NAME_TEXT, "\\Device\\CdRom0\\default.xbe");

    LOG_INFO("  Kernel data exports: initialized at Xbox VA 0x%08X", k);
}

// The entries that lie inside the image's part of guest RAM, up to the
// table's zero word. A table address near the end of RAM with the full count
// (an image whose table was found empty keeps 378) would otherwise rewrite,
// and make writable, words in the first mirror or in host memory past the
// window; the stored count is reported once and the rest skipped.
static uint32_t kernel_table_entries(guest_addr table, uint32_t count)
{
    const uint64_t ram_end = kernel_guest_ram_size();
    uint64_t fit = 0;
    if (table >= KDATA_TABLE_LOW && table < ram_end)
        fit = (ram_end - table) / 4;
    if (count > fit) {
        LOG_WARN("  WARNING: kernel import table at 0x%08X: %u entries would run past the end of RAM (0x%08X); "
                 "only %u are read",
                 table, count, (unsigned)ram_end, (unsigned)fit);
        count = (uint32_t)fit;
    }
    for (uint32_t i = 0; i < count; i++)
        if (guest_ld32(table + 4 * i) == 0)
            return i;
    return count;
}

void kernel_thunk_table_resolve()
{
    if (kernel_seams.thread_mark_guest)
        kernel_seams.thread_mark_guest();
    if (kernel_seams.cpu_lock_thread_start)
        kernel_seams.cpu_lock_thread_start();

    const guest_addr table = s_kdata.table_address;
    const uint32_t count = kernel_table_entries(table, s_kdata.table_count);
    LOG_INFO("  Kernel thunk bridge: resolving %d entries at 0x%08X", (int)count, table);
    const uint32_t old_table = kernel_host_make_writable(guest_ptr(table), count * 4);

    kernel_data_exports_init();
    const guest_addr k = kernel_data_block();

    int resolved = 0, bridged = 0, stubs = 0;
    for (uint32_t i = 0; i < count; i++) {
        const guest_addr at = table + 4 * i;
        const uint32_t w = guest_ld32(at);
        if (!(w & KDATA_TOP_BIT))
            continue;
        const uint32_t ordinal = w & ~KDATA_TOP_BIT;
        const int32_t offset = kernel_data_export_offset(ordinal);
        if (offset >= 0) {
            // A variable: the slot records the ordinal but gets no bridge.
            kernel_thunk_slot_fill_data(i, ordinal);
            guest_st32(at, k + (uint32_t)offset);
            bridged++;
            resolved++;
            continue;
        }
        kernel_thunk_slot_fill(i, ordinal);
        const guest_addr va = kernel_thunk_address(i);
        guest_st32(at, va);
        if (kernel_thunk_slot(i)->bridge) {
            bridged++;
        } else {
            stubs++;
            MLOG(mlog_kernel, MLOG_INFO, "unbridged function thunk: ordinal %lu (slot %u, VA 0x%08X)",
                 (unsigned long)ordinal, i, va);
        }
        resolved++;
    }

    // A few imports may sit in front of the table; they take the slots after
    // it (slot `count` itself stays unused). Only words of the image's part
    // of RAM are read, and none when the table itself lies outside it.
    uint32_t front = 0;
    if (table >= KDATA_TABLE_LOW && table < kernel_guest_ram_size())
        front = std::min<uint32_t>(KDATA_EXTRA_IMPORTS, (table - KDATA_TABLE_LOW) / 4);
    const guest_addr front_at = table - 4 * front;
    const uint32_t old_front = kernel_host_make_writable(guest_ptr(front_at), 4 * front);
    for (uint32_t j = 1; j <= front; j++) {
        const guest_addr at = table - 4 * j;
        const uint32_t w = guest_ld32(at);
        if (!(w & KDATA_TOP_BIT))
            continue;
        const uint32_t slot = count + j;
        if (slot >= KERNEL_THUNK_SLOTS)
            break;
        const uint32_t ordinal = w & ~KDATA_TOP_BIT;
        kernel_thunk_slot_fill(slot, ordinal);
        guest_st32(at, kernel_thunk_address(slot));
        MLOG(mlog_kernel, MLOG_INFO, "extra thunk at 0x%08X: ordinal %u (slot %d)", at, ordinal, (int)slot);
        if (kernel_thunk_slot(slot)->bridge)
            bridged++;
        else
            stubs++;
        resolved++;
    }
    kernel_host_restore_protection(guest_ptr(front_at), 4 * front, old_front);
    kernel_host_restore_protection(guest_ptr(table), count * 4, old_table);

    LOG_INFO("  Kernel thunk bridge: %d/%d resolved (%d bridged, %d stub)", resolved, (int)count, bridged, stubs);
    LOG_INFO("  Synthetic VA range: 0x%08X-0x%08X", KERNEL_THUNK_BASE,
             KERNEL_THUNK_BASE + 4u * (uint32_t)resolved - 4u);
}

uint32_t xbox_XeLoadSection(guest_addr section_header)
{
    if (section_header == 0)
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t count = guest_ld32(section_header + KSECTION_REFCOUNT) + 1;
    guest_st32(section_header + KSECTION_REFCOUNT, count);
    if (kernel_call_within_budget())
        MLOG(mlog_xbe, MLOG_INFO, "Xe%sSection(0x%08X) refcount=%u", "Load", section_header, count);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_XeUnloadSection(guest_addr section_header)
{
    if (section_header == 0)
        return KSTATUS_INVALID_PARAMETER;
    uint32_t count = guest_ld32(section_header + KSECTION_REFCOUNT);
    if (count != 0)
        count--;
    guest_st32(section_header + KSECTION_REFCOUNT, count);
    if (kernel_call_within_budget())
        MLOG(mlog_xbe, MLOG_INFO, "Xe%sSection(0x%08X) refcount=%u", "Unload", section_header, count);
    return KSTATUS_SUCCESS;
}

void kernel_bridge_XeLoadSection() { kernel_result(xbox_XeLoadSection(bridge_arg32(0))); }
void kernel_bridge_XeUnloadSection() { kernel_result(xbox_XeUnloadSection(bridge_arg32(0))); }
