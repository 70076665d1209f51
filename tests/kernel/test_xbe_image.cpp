// Placing the title image: header and sections, toolkit region, stack and
// heap, TIB and TLS block, extents, kernel import table, and malformed images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/dispatch.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

const std::vector<uint8_t> TLS_RAW = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                      0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// The small image with a kernel import table at 0x12000 and a 16-byte TLS
// template (directory at 0x12100, data at 0x12200, no zero fill).
XbeSpec full_spec()
{
    XbeSpec spec = xbe_spec_small();
    xbe_set_kernel_imports(spec, {156, 2});
    xbe_set_tls(spec, 0x12100, 0x12200, TLS_RAW, 0);
    return spec;
}

struct Placed {
    int ok = 0;
    std::string log;
    explicit Placed(const std::vector<uint8_t>& image)
    {
        kernel_data_reset_for_test();
        StderrCapture cap;
        ok = xbox_MemoryLayoutInit(image.empty() ? nullptr : image.data(), image.size());
        log = cap.take();
    }
    ~Placed() { xbox_MemoryLayoutShutdown(); }
    bool says(const std::string& s) const { return log.find(s) != std::string::npos; }
};

std::u16string g_title;
void title_sink(const uint16_t* name, size_t chars)
{
    g_title.clear();
    for (size_t i = 0; i < chars && name[i]; i++)
        g_title.push_back((char16_t)name[i]);
}

// Writes a section header that would zero .data at the first header-sized
// step from the real section headers that falls inside .text's raw data, so
// that a walk running past the header area would find it.
size_t plant_header_in_text_data(std::vector<uint8_t>& image)
{
    const size_t first = xbe_section_header_offset(image, 0);
    const uint32_t raw = xbe_read32(image, first + XBE_SEC_RAW_ADDR);
    const size_t steps = (raw - first + XBE_SECTION_HEADER_SIZE - 1) / XBE_SECTION_HEADER_SIZE;
    const size_t h = first + steps * XBE_SECTION_HEADER_SIZE;
    EXPECT_LE(h + XBE_SECTION_HEADER_SIZE, raw + 0x200u) << "inside .text's raw data";
    xbe_poke32(image, h + XBE_SEC_FLAGS, 0);
    xbe_poke32(image, h + XBE_SEC_VADDR, 0x12000);
    xbe_poke32(image, h + XBE_SEC_VSIZE, 0x1000);
    xbe_poke32(image, h + XBE_SEC_RAW_ADDR, 0);
    xbe_poke32(image, h + XBE_SEC_RAW_SIZE, 0);
    xbe_poke32(image, h + XBE_SEC_NAME_ADDR, 0);
    return h;
}

} // namespace

TEST(xbe_image, places_header_sections_and_main_thread)
{
    const XbeSpec spec = full_spec();
    const std::vector<uint8_t> image = xbe_build(spec);
    kernel_services = KernelServices{.title_name = title_sink};
    g_title.clear();
    Placed p(image);
    kernel_services = KernelServices{};
    ASSERT_EQ(p.ok, 1) << p.log;
    EXPECT_EQ(g_title, u"SYNTHETIC TITLE");

    // Header bytes at 0x10000.
    const uint32_t headers = xbe_read32(image, XBE_OFF_HEADERS_SIZE);
    EXPECT_EQ(std::memcmp(guest_ptr(XBE_HEADER_VA), image.data(), headers), 0);
    // Raw data at the link addresses, the rest of each section zero.
    for (const XbeSectionSpec& s : spec.sections) {
        if (!s.data.empty())
            EXPECT_EQ(std::memcmp(guest_ptr(s.vaddr), s.data.data(), s.data.size()), 0) << s.name;
        for (uint32_t a = s.vaddr + (uint32_t)s.data.size(); a < s.vaddr + s.vsize; a += 4)
            ASSERT_EQ(guest_ld32(a), 0u) << s.name << " " << std::hex << a;
    }
    EXPECT_TRUE(p.says("  [ 2] .bss         VA=0x00014000 vsize=8192     raw=0x00000000 rsize=0        (BSS)"))
        << p.log;
    EXPECT_TRUE(p.says("  Loaded 3/3 sections ("));

    const XbeLayout* lay = xbe_layout();
    EXPECT_EQ(lay->toolkit, 0x700000u);
    EXPECT_EQ(lay->stack_base, 0x780000u);
    EXPECT_EQ(lay->stack_size, 0x800000u);
    EXPECT_EQ(lay->heap_start, 0xF80000u);
    EXPECT_EQ(lay->main_esp, 0xF7FFF0u);
    EXPECT_EQ(guest_cpu()->esp, 0xF7FFF0u);
    EXPECT_EQ(lay->image_low, 0x11000u);
    EXPECT_EQ(lay->image_high, 0x16000u);
    EXPECT_EQ(lay->code_low, 0x11000u);
    EXPECT_EQ(lay->code_high, 0x12000u);
    guest_addr lo = 0, hi = 0;
    dispatch_code_range(&lo, &hi);
    EXPECT_EQ(lo, 0x11000u);
    EXPECT_EQ(hi, 0x12000u);

    // TIB words and the objects they point at.
    EXPECT_EQ(guest_ld32(0x4000), 0xFFFFFFFFu);
    EXPECT_EQ(guest_ld32(0x4004), 0x770000u + 20); // end of the TLS block
    EXPECT_EQ(guest_ld32(0x4008), 0x780000u);
    EXPECT_EQ(guest_ld32(0x4018), 0x4000u);
    EXPECT_EQ(guest_ld32(0x4020), 0x761000u);
    EXPECT_EQ(guest_ld32(0x4028), 0x760000u);
    EXPECT_EQ(guest_ld32(0x760028), 0x700000u);

    // TLS block: 16 raw bytes + 4, index -5; fs:[4] - 5*4 reaches its first
    // word, which points at the 64-byte data area.
    EXPECT_EQ(lay->tls_block_size, 20u);
    EXPECT_EQ(lay->tls_block, 0x770000u);
    EXPECT_EQ(guest_ld32(guest_ld32(0x4004) - 5 * 4), 0x770200u);
    EXPECT_EQ(std::memcmp(guest_ptr(0x770004), TLS_RAW.data() + 4, 12), 0);
    EXPECT_EQ(guest_ld32(0x770010), 0u);
    EXPECT_TRUE(p.says("  TLS: 20-byte block at 0x00770000, fs:[4] = 0x00770014 (index will be -5)")) << p.log;

    // The kernel import table was located for the thunk resolution.
    guest_addr table = 0;
    uint32_t count = 0;
    kernel_thunk_table_get(&table, &count);
    EXPECT_EQ(table, 0x12000u);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(p.says("  Kernel thunks: 2 entries at Xbox VA 0x00012000"));
}

TEST(xbe_image, toolkit_region_moves_above_a_large_image)
{
    static const struct {
        uint32_t vaddr, vsize;
        guest_addr toolkit;
        uint32_t stack;
        bool moved;
    } cases[] = {
        {0x6F0000, 0x1, 0x700000, 0x800000, false},    // ends 0x6F0001
        {0x6F0000, 0x10001, 0x710000, 0x800000, true}, // ends 0x700001
        {0x2000000, 0xB00000, 0x2B00000, 0x480000, true},
    };
    for (const auto& c : cases) {
        XbeSpec spec = full_spec();
        xbe_add_section(spec, ".big", c.vaddr, c.vsize, {1, 2, 3, 4});
        Placed p(xbe_build(spec));
        ASSERT_EQ(p.ok, 1) << p.log;
        const XbeLayout* lay = xbe_layout();
        EXPECT_EQ(lay->toolkit, c.toolkit);
        EXPECT_EQ(lay->stack_base, c.toolkit + 0x80000);
        EXPECT_EQ(lay->stack_size, c.stack);
        EXPECT_EQ(lay->heap_start, c.toolkit + 0x80000 + c.stack);
        EXPECT_EQ(guest_cpu()->esp, c.toolkit + 0x80000 + c.stack - 16);
        EXPECT_EQ(guest_ld32(0x4028), c.toolkit + 0x60000);
        EXPECT_EQ(lay->tls_block, c.toolkit + 0x70000);
        EXPECT_EQ(guest_ld32(c.toolkit + 0x70000), c.toolkit + 0x70200);
        EXPECT_EQ(p.says(" -- moved above the image"), c.moved);
        EXPECT_EQ(p.says("  Stack shrunk to "), c.stack != 0x800000u);
    }
}

TEST(xbe_image, stack_and_heap_sizing)
{
    const uint32_t MB = 1024 * 1024;
    static const struct {
        guest_addr image_end;
        int ok;
        guest_addr toolkit;
        uint32_t stack;
    } cases[] = {
        {0x16000, 1, 0x700000, 8 * MB},
        {0x2780000, 1, 0x2780000, 8 * MB},           // free exactly 24 MB
        {0x2780001, 1, 0x2790000, 0x7F0000},         // free 24 MB - 64 KB
        {0x2B80000, 1, 0x2B80000, 4 * MB},           // free 20 MB
        {0x2E80000, 1, 0x2E80000, 1 * MB},           // free 17 MB
        {0x2E70000, 1, 0x2E70000, 1 * MB + 0x10000}, // free 17 MB + 64 KB
        {0x3D80000, 1, 0x3D80000, 1 * MB},           // free exactly 2 MB
        {0x3D80001, 0, 0x3D90000, 0},                // 2 MB - 64 KB
        {0x4000000, 0, 0x4000000, 0},
        {0xFFFFFFFF, 0, 0, 0},
    };
    for (const auto& c : cases) {
        guest_addr r = 0;
        uint32_t stack = 0;
        EXPECT_EQ(xbe_size_regions(c.image_end, MEMLAYOUT_RAM_SIZE, &r, &stack), c.ok) << std::hex << c.image_end;
        if (c.ok) {
            EXPECT_EQ(r, c.toolkit) << std::hex << c.image_end;
            EXPECT_EQ(stack, c.stack) << std::hex << c.image_end;
        }
    }
}

TEST(xbe_image, sections_outside_ram_are_passed_over)
{
    XbeSpec spec = full_spec();
    xbe_add_section(spec, ".low", 0xF000, 0x1000, {9, 9, 9, 9});
    xbe_add_section(spec, ".over", 0x3FFF000, 0x1001, {8, 8, 8, 8});
    xbe_add_section(spec, ".sect", 0x20000, 0x100, std::vector<uint8_t>(0x100, 0xFF));
    // A later section over the same range is zeroed first, then copied.
    xbe_add_section(spec, ".zero", 0x20000, 0x80, {});
    Placed p(xbe_build(spec));
    ASSERT_EQ(p.ok, 1) << p.log;
    EXPECT_FALSE(p.says(".low"));
    EXPECT_FALSE(p.says(".over"));
    EXPECT_EQ(guest_ld8(0xF000), 0u);
    EXPECT_EQ(guest_ld32(0x20000), 0u);
    EXPECT_EQ(guest_ld32(0x2007C), 0u);
    EXPECT_EQ(guest_ld32(0x20080), 0xFFFFFFFFu);
    EXPECT_TRUE(p.says("  Loaded 5/7 sections"));
}

TEST(xbe_image, a_section_ending_at_the_end_of_ram_loads_but_leaves_no_room)
{
    XbeSpec spec = full_spec();
    xbe_add_section(spec, ".top", 0x3FFF000, 0x1000, {7, 7, 7, 7});
    Placed p(xbe_build(spec));
    EXPECT_EQ(p.ok, 0);
    EXPECT_EQ(guest_ld32(0x3FFF000), 0x07070707u);
    EXPECT_TRUE(p.says("  ERROR: the title image ends at 0x04000000; with the toolkit region at 0x04000000 that "
                       "leaves 0 KB below the end of RAM (0x04000000), less than the 1 MB stack + 1 MB heap minimum"))
        << p.log;
}

// Outside input: each malformed image takes the placement's own failure path
// and never reads or writes outside the image or the window.
TEST(xbe_image, malformed_images)
{
    struct Case {
        const char* what;
        std::function<void(XbeSpec&)> spec_edit;
        std::function<void(std::vector<uint8_t>&)> image_edit;
        int ok;
        const char* says;
        std::function<void()> check;
    };
    const auto no_tls = [] {
        EXPECT_EQ(xbe_layout()->tls_block_size, 0u);
        EXPECT_EQ(guest_ld32(0x4004), xbe_layout()->main_esp);
        EXPECT_EQ(guest_tls_block_alloc(), 0u);
    };
    // The small image's sections, placed as built.
    const auto well_formed_sections = [] {
        EXPECT_EQ(xbe_layout()->sections_loaded, 3u);
        EXPECT_EQ(xbe_layout()->image_high, 0x16000u);
        EXPECT_EQ(guest_ld32(0x11000), 0x93929190u);
        EXPECT_EQ(guest_ld32(0x12000), 0x8000009Cu) << ".data keeps its bytes";
        EXPECT_EQ(guest_ld32(0x12010), 0x867F7871u);
        EXPECT_EQ(guest_ld32(0x12FFC), 0xFAF3ECE5u);
    };
    const auto table_untouched = [] {
        guest_addr table = 0;
        uint32_t count = 0;
        kernel_thunk_table_get(&table, &count);
        EXPECT_EQ(table, (guest_addr)KDATA_TABLE_DEFAULT);
        EXPECT_EQ(count, (uint32_t)KDATA_TABLE_MAX);
    };
    const Case cases[] = {
        {"empty image", nullptr, [](std::vector<uint8_t>& i) { i.clear(); }, 0, "too short", nullptr},
        {"truncated header", nullptr, [](std::vector<uint8_t>& i) { i.resize(0x12F); }, 0,
         "  ERROR: the title image is 303 bytes, too short for its 304-byte header", nullptr},
        {"section raw data one byte past the end", nullptr, [](std::vector<uint8_t>& i) { i.resize(i.size() - 1); }, 1,
         "  WARNING: section 1 (.data) raw data 0x00002000+4096 runs past the 12287-byte image -- left zeroed",
         [] {
             EXPECT_EQ(guest_ld32(0x12000), 0u);
             EXPECT_EQ(xbe_layout()->section_errors, 1u);
             EXPECT_EQ(xbe_layout()->sections_loaded, 2u);
         }},
        // The file's section data, read as further section headers, holds
        // one that would zero .data: the header area ends the walk first.
        {"section count beyond the header area", nullptr,
         [](std::vector<uint8_t>& i) {
             xbe_poke32(i, XBE_OFF_SECTION_COUNT, 0xFFFFFFFF);
             plant_header_in_text_data(i);
         },
         1,
         "  WARNING: 4294967295 section headers declared, but the 1028-byte header area holds 3 from file offset "
         "0x00000348 -- the rest are ignored",
         well_formed_sections},
        {"header area ending inside the second section header", nullptr,
         [](std::vector<uint8_t>& i) {
             xbe_poke32(i, XBE_OFF_HEADERS_SIZE, (uint32_t)xbe_section_header_offset(i, 1) + 40);
         },
         1, "  WARNING: 3 section headers declared, but the 936-byte header area holds 1 from file offset 0x00000348",
         [] {
             EXPECT_EQ(xbe_layout()->sections_loaded, 1u);
             EXPECT_EQ(guest_ld32(0x11000), 0x93929190u) << ".text still loads";
             EXPECT_EQ(guest_ld32(0x12000), 0u);
         }},
        {"section headers below the base", nullptr,
         [](std::vector<uint8_t>& i) { xbe_poke32(i, XBE_OFF_SECTION_HEADERS, 0x100); }, 1, "  Loaded 0/3 sections",
         [] { EXPECT_EQ(guest_ld32(0x4004), xbe_layout()->main_esp); }},
        {"section headers past the end", nullptr,
         [](std::vector<uint8_t>& i) { xbe_poke32(i, XBE_OFF_SECTION_HEADERS, 0x10000 + (uint32_t)i.size() - 8); }, 1,
         "  Loaded 0/3 sections", nullptr},
        {"section headers past the header area, inside the image", nullptr,
         [](std::vector<uint8_t>& i) {
             xbe_poke32(i, XBE_OFF_SECTION_HEADERS, 0x10000 + (uint32_t)plant_header_in_text_data(i));
         },
         1, "  WARNING: 3 section headers declared, but the 1028-byte header area holds 0 from file offset 0x0000",
         [] {
             EXPECT_EQ(xbe_layout()->sections_loaded, 0u);
             EXPECT_EQ(xbe_layout()->image_high, 0u);
         }},
        {"section name past the end", nullptr,
         [](std::vector<uint8_t>& i) {
             xbe_poke32(i, xbe_section_header_offset(i, 0) + XBE_SEC_NAME_ADDR, 0x10000 + (uint32_t)i.size() - 4);
             xbe_poke32(i, xbe_section_header_offset(i, 1) + XBE_SEC_NAME_ADDR, 0xFFFFFFF0);
             xbe_poke32(i, xbe_section_header_offset(i, 2) + XBE_SEC_NAME_ADDR, 0x10000 + (uint32_t)i.size() - 9);
         },
         1, "  [ 0] ?            VA=0x00011000", [] { EXPECT_EQ(xbe_layout()->sections_loaded, 3u); }},
        {"TLS directory outside the sections", [](XbeSpec& s) { s.tls_dir = 0x90000000; }, nullptr, 1,
         "  WARNING: TLS directory at 0x90000000 lies outside the loaded sections -- no TLS block", no_tls},
        {"TLS directory straddling the image end", [](XbeSpec& s) { s.tls_dir = 0x15FF0; }, nullptr, 1,
         "lies outside the loaded sections", no_tls},
        {"TLS data outside the sections",
         [](XbeSpec& s) {
             xbe_put32(s, 0x12100, 0x500000);
             xbe_put32(s, 0x12104, 0x500010);
         },
         nullptr, 1, "  WARNING: TLS data 0x00500000-0x00500010 lies outside the loaded sections -- no TLS block",
         no_tls},
        {"TLS zero fill too large", [](XbeSpec& s) { xbe_put32(s, 0x12110, 0xFFFFFFF0); }, nullptr, 1,
         "  WARNING: TLS block of 4294967300 bytes does not fit below 0x00770200 -- no TLS block", no_tls},
        {"thunk address outside RAM under both masks", [](XbeSpec& s) { s.thunk_raw_override = 0x12345678; }, nullptr,
         1, "  WARNING: kernel thunk VA 0xFD85A72A out of range (raw=0x12345678)", table_untouched},
        {"thunk table at the last word of RAM",
         [](XbeSpec& s) { s.thunk_raw_override = 0x3FFFFFC ^ XBE_THUNK_MASK_RETAIL; }, nullptr, 1,
         "  Kernel thunks: 0 entries at Xbox VA 0x03FFFFFC", nullptr},
        {"thunk table with the debug mask", [](XbeSpec& s) { s.thunk_debug_mask = true; }, nullptr, 1,
         "  Kernel thunks: 2 entries at Xbox VA 0x00012000", nullptr},
        {"image too large to leave 2 MB", [](XbeSpec& s) { xbe_add_section(s, ".huge", 0x3000000, 0xD80001, {}); },
         nullptr, 0, "less than the 1 MB stack + 1 MB heap minimum", nullptr},
        {"certificate outside the image", nullptr,
         [](std::vector<uint8_t>& i) { xbe_poke32(i, XBE_OFF_CERTIFICATE, 0x10000 + (uint32_t)i.size() - 0x5B); }, 1,
         "  Loaded 3/3 sections", [] { EXPECT_TRUE(g_title.empty()); }},
        {"headers size out of range", nullptr,
         [](std::vector<uint8_t>& i) { xbe_poke32(i, XBE_OFF_HEADERS_SIZE, 0x10001); }, 1,
         "  XBE header: 4096 bytes at", nullptr},
    };
    kernel_services = KernelServices{.title_name = title_sink};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XbeSpec spec = full_spec();
        if (c.spec_edit)
            c.spec_edit(spec);
        std::vector<uint8_t> image = xbe_build(spec);
        if (c.image_edit)
            c.image_edit(image);
        g_title.clear();
        Placed p(image);
        EXPECT_EQ(p.ok, c.ok) << p.log;
        EXPECT_TRUE(p.says(c.says)) << p.log;
        if (c.check)
            c.check();
    }
    kernel_services = KernelServices{};
}

namespace {
struct AllocLog {
    uint32_t size = 0, align = 0;
    guest_addr next = 0x2000000;
    bool fail = false;
} g_alloc;
guest_addr fake_alloc(uint32_t size, uint32_t align)
{
    g_alloc.size = size;
    g_alloc.align = align;
    if (g_alloc.fail)
        return 0;
    const guest_addr a = (g_alloc.next + align - 1) & ~(align - 1);
    g_alloc.next = a + size;
    return a;
}
} // namespace

TEST(guest_tls, block_copies_the_main_thread_environment)
{
    Placed p(xbe_build(full_spec()));
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(guest_tls_block_alloc(), 0u); // no heap installed yet

    KernelSeams seams = {};
    seams.guest_alloc = fake_alloc;
    kernel_seams_install(&seams);
    g_alloc = AllocLog{};
    guest_fill(0x2000000, 0xEE, 0x400);
    const guest_addr b = guest_tls_block_alloc();
    ASSERT_NE(b, 0u);
    EXPECT_EQ(g_alloc.size, 148u); // 64 + 20 + 64
    EXPECT_EQ(g_alloc.align, 16u);
    EXPECT_EQ(b % 16, 0u);
    EXPECT_EQ(guest_ld32(b + 0), 0xFFFFFFFFu);
    EXPECT_EQ(guest_ld32(b + 4), b + 84);
    EXPECT_EQ(std::memcmp(guest_ptr(b + 8), guest_ptr(0x4008), 56), 0); // the rest of the TIB header
    EXPECT_EQ(guest_ld32(b + 64), b + 84);                              // TLS copy's first word
    EXPECT_EQ(std::memcmp(guest_ptr(b + 68), guest_ptr(0x770004), 16), 0);
    for (uint32_t i = 0; i < 64; i++)
        ASSERT_EQ(guest_ld8(b + 84 + i), 0u) << i;
    EXPECT_EQ(guest_ld8(b + 148), 0xEEu); // nothing written past the block
    // fs:[4] plus the negative index times 4 reaches the copy's first word.
    EXPECT_EQ(guest_ld32(guest_ld32(b + 4) - 5 * 4), b + 84);

    g_alloc.fail = true;
    EXPECT_EQ(guest_tls_block_alloc(), 0u);
    kernel_seams_install(nullptr);
}

TEST(guest_tls, no_block_without_a_tls_directory)
{
    Placed p(xbe_build(xbe_spec_small()));
    ASSERT_EQ(p.ok, 1);
    KernelSeams seams = {};
    seams.guest_alloc = fake_alloc;
    kernel_seams_install(&seams);
    g_alloc = AllocLog{};
    EXPECT_EQ(xbe_layout()->tls_block_size, 0u);
    EXPECT_EQ(guest_tls_block_alloc(), 0u);
    EXPECT_EQ(g_alloc.size, 0u);
    EXPECT_EQ(guest_ld32(0x4004), 0xF7FFF0u);
    kernel_seams_install(nullptr);
}
