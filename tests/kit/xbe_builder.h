// Synthetic title images for tests: an XBE header, certificate, section
// headers with names, a kernel import table and a TLS directory, laid out in a
// byte vector the way the loader expects.
//
// Typical use:
//     XbeSpec spec = xbe_spec_small();                  // .text, .data, .bss
//     xbe_set_kernel_imports(spec, {156, 2});           // in .data
//     std::vector<uint8_t> image = xbe_build(spec);
//     xbox_MemoryLayoutInit(image.data(), image.size());
// Malformed images: build a good one, then cut it or poke fields with
// xbe_poke32 at the XBE_OFF_* offsets of runtime/kernel/memory/xbe_image.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct XbeSectionSpec {
    std::string name;
    uint32_t vaddr = 0;
    uint32_t vsize = 0;        // bytes in guest memory (BSS past the data)
    std::vector<uint8_t> data; // raw bytes in the file (raw size = data.size())
    uint32_t flags = 0;        // XBE_SEC_FLAG_EXECUTABLE for code
};

struct XbeSpec {
    uint32_t base = 0x10000;
    uint32_t entry = 0x11000;
    std::u16string title_name = u"SYNTHETIC TITLE";
    std::vector<XbeSectionSpec> sections;

    // Kernel import table: guest address inside a section (0: none), stored
    // masked with the retail mask (or the debug mask). raw_override, when
    // non-zero, is stored as the header word unchanged.
    uint32_t thunk_addr = 0;
    bool thunk_debug_mask = false;
    uint32_t thunk_raw_override = 0;

    // TLS directory: guest address inside a section (0: none).
    uint32_t tls_dir = 0;
};

// Small image: .text (executable) at 0x11000, .data at 0x12000 (4 KB raw,
// 8 KB virtual), .bss at 0x14000 (8 KB, no raw data).
XbeSpec xbe_spec_small();

// Adds a section; returns its index.
size_t xbe_add_section(XbeSpec& spec, const std::string& name, uint32_t vaddr, uint32_t vsize,
                       std::vector<uint8_t> data, uint32_t flags = 0);

// Writes bytes at guest address va into the raw data of the section that
// covers it (growing its raw data up to its virtual size). False when no
// section can hold them.
bool xbe_put(XbeSpec& spec, uint32_t va, const void* bytes, size_t n);
bool xbe_put32(XbeSpec& spec, uint32_t va, uint32_t value);

// Kernel import table at va (default: start of .data): one word per ordinal
// with the top bit set, then a zero word.
bool xbe_set_kernel_imports(XbeSpec& spec, const std::vector<uint32_t>& ordinals, uint32_t va = 0);

// TLS directory at dir_va with raw TLS data [raw_va, raw_va + raw.size()) and
// zero_fill bytes; the raw bytes are written too.
bool xbe_set_tls(XbeSpec& spec, uint32_t dir_va, uint32_t raw_va, const std::vector<uint8_t>& raw, uint32_t zero_fill);

// The image file. Layout: header (0x178 bytes), certificate, section
// headers, section names, then each section's raw data at a 4 KB-aligned file
// offset. The size-of-headers field covers everything before the raw data.
std::vector<uint8_t> xbe_build(const XbeSpec& spec);

// File offset of section header index (from the header's own fields), and
// reading or overwriting one 32-bit field of an image (poke grows the image
// when the offset lies past its end).
size_t xbe_section_header_offset(const std::vector<uint8_t>& image, size_t index);
uint32_t xbe_read32(const std::vector<uint8_t>& image, size_t offset);
void xbe_poke32(std::vector<uint8_t>& image, size_t offset, uint32_t value);
