#include "tests/kit/xbe_builder.h"

#include <cstring>

#include "runtime/kernel/memory/xbe_image.h"

namespace {

enum : uint32_t {
    HEADER_SIZE = 0x178,
    CERT_SIZE = 0x1D0,
    RAW_ALIGN = 0x1000,
};

void put32(std::vector<uint8_t>& v, size_t off, uint32_t x)
{
    if (off + 4 > v.size())
        v.resize(off + 4);
    std::memcpy(v.data() + off, &x, 4);
}

uint32_t align_up(uint32_t x, uint32_t a) { return (x + a - 1) & ~(a - 1); }

} // namespace

XbeSpec xbe_spec_small()
{
    XbeSpec spec;
    std::vector<uint8_t> code(0x200);
    for (size_t i = 0; i < code.size(); i++)
        code[i] = (uint8_t)(0x90 + (i & 7));
    xbe_add_section(spec, ".text", 0x11000, 0x1000, code, XBE_SEC_FLAG_EXECUTABLE);
    std::vector<uint8_t> data(0x1000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 7 + 1);
    xbe_add_section(spec, ".data", 0x12000, 0x2000, data);
    xbe_add_section(spec, ".bss", 0x14000, 0x2000, {});
    return spec;
}

size_t xbe_add_section(XbeSpec& spec, const std::string& name, uint32_t vaddr, uint32_t vsize,
                       std::vector<uint8_t> data, uint32_t flags)
{
    XbeSectionSpec s;
    s.name = name;
    s.vaddr = vaddr;
    s.vsize = vsize;
    s.data = std::move(data);
    s.flags = flags;
    spec.sections.push_back(std::move(s));
    return spec.sections.size() - 1;
}

bool xbe_put(XbeSpec& spec, uint32_t va, const void* bytes, size_t n)
{
    for (XbeSectionSpec& s : spec.sections) {
        const uint64_t lo = s.vaddr, hi = (uint64_t)s.vaddr + s.vsize;
        if (va < lo || (uint64_t)va + n > hi)
            continue;
        const size_t off = va - s.vaddr;
        if (s.data.size() < off + n)
            s.data.resize(off + n);
        std::memcpy(s.data.data() + off, bytes, n);
        return true;
    }
    return false;
}

bool xbe_put32(XbeSpec& spec, uint32_t va, uint32_t value) { return xbe_put(spec, va, &value, 4); }

bool xbe_set_kernel_imports(XbeSpec& spec, const std::vector<uint32_t>& ordinals, uint32_t va)
{
    if (va == 0) {
        for (const XbeSectionSpec& s : spec.sections)
            if (s.name == ".data")
                va = s.vaddr;
    }
    if (va == 0)
        return false;
    std::vector<uint32_t> words;
    for (uint32_t o : ordinals)
        words.push_back(0x80000000u | o);
    words.push_back(0);
    if (!xbe_put(spec, va, words.data(), words.size() * 4))
        return false;
    spec.thunk_addr = va;
    return true;
}

bool xbe_set_tls(XbeSpec& spec, uint32_t dir_va, uint32_t raw_va, const std::vector<uint8_t>& raw, uint32_t zero_fill)
{
    // start, end, index address, callbacks, zero fill, characteristics
    const uint32_t dir[6] = {raw_va, raw_va + (uint32_t)raw.size(), 0, 0, zero_fill, 0};
    if (!xbe_put(spec, dir_va, dir, sizeof(dir)))
        return false;
    if (!raw.empty() && !xbe_put(spec, raw_va, raw.data(), raw.size()))
        return false;
    spec.tls_dir = dir_va;
    return true;
}

std::vector<uint8_t> xbe_build(const XbeSpec& spec)
{
    const uint32_t cert_off = HEADER_SIZE;
    const uint32_t sec_off = cert_off + CERT_SIZE;
    const uint32_t names_off = sec_off + (uint32_t)spec.sections.size() * XBE_SECTION_HEADER_SIZE;
    uint32_t names_size = 0;
    for (const XbeSectionSpec& s : spec.sections)
        names_size += (uint32_t)s.name.size() + 1;
    const uint32_t headers_size = align_up(names_off + names_size, 4);

    std::vector<uint8_t> img(headers_size, 0);
    std::memcpy(img.data(), "XBEH", 4);

    // Certificate: size, then the title name at +0x0C.
    put32(img, cert_off, CERT_SIZE);
    for (size_t i = 0; i < spec.title_name.size() && i < 40; i++) {
        const uint16_t ch = (uint16_t)spec.title_name[i];
        std::memcpy(img.data() + cert_off + XBE_CERT_TITLE_NAME + 2 * i, &ch, 2);
    }
    img.resize(std::max<size_t>(img.size(), cert_off + CERT_SIZE));

    // Section headers, names and raw data.
    uint32_t name_at = names_off;
    uint32_t raw_at = align_up(headers_size, RAW_ALIGN);
    uint32_t image_end = spec.base + headers_size;
    for (size_t i = 0; i < spec.sections.size(); i++) {
        const XbeSectionSpec& s = spec.sections[i];
        const size_t h = sec_off + i * XBE_SECTION_HEADER_SIZE;
        std::memcpy(img.data() + name_at, s.name.c_str(), s.name.size() + 1);
        put32(img, h + XBE_SEC_FLAGS, s.flags);
        put32(img, h + XBE_SEC_VADDR, s.vaddr);
        put32(img, h + XBE_SEC_VSIZE, s.vsize);
        put32(img, h + XBE_SEC_RAW_ADDR, s.data.empty() ? 0 : raw_at);
        put32(img, h + XBE_SEC_RAW_SIZE, (uint32_t)s.data.size());
        put32(img, h + XBE_SEC_NAME_ADDR, spec.base + name_at);
        name_at += (uint32_t)s.name.size() + 1;
        if (!s.data.empty()) {
            img.resize(raw_at, 0);
            img.insert(img.end(), s.data.begin(), s.data.end());
            raw_at = align_up(raw_at + (uint32_t)s.data.size(), RAW_ALIGN);
        }
        if (s.vaddr + s.vsize > image_end)
            image_end = s.vaddr + s.vsize;
    }

    put32(img, XBE_OFF_BASE, spec.base);
    put32(img, XBE_OFF_HEADERS_SIZE, headers_size);
    put32(img, 0x10C, image_end - spec.base); // size of image
    put32(img, 0x110, HEADER_SIZE);           // size of image header
    put32(img, XBE_OFF_CERTIFICATE, spec.base + cert_off);
    put32(img, XBE_OFF_SECTION_COUNT, (uint32_t)spec.sections.size());
    put32(img, XBE_OFF_SECTION_HEADERS, spec.base + sec_off);
    put32(img, XBE_OFF_ENTRY, spec.entry ^ XBE_ENTRY_MASK_RETAIL);
    put32(img, XBE_OFF_TLS, spec.tls_dir);
    uint32_t thunk = 0;
    if (spec.thunk_raw_override != 0)
        thunk = spec.thunk_raw_override;
    else if (spec.thunk_addr != 0)
        thunk = spec.thunk_addr ^ (spec.thunk_debug_mask ? XBE_THUNK_MASK_DEBUG : XBE_THUNK_MASK_RETAIL);
    put32(img, XBE_OFF_KERNEL_THUNK, thunk);
    return img;
}

size_t xbe_section_header_offset(const std::vector<uint8_t>& image, size_t index)
{
    return (size_t)(xbe_read32(image, XBE_OFF_SECTION_HEADERS) - xbe_read32(image, XBE_OFF_BASE)) +
           index * XBE_SECTION_HEADER_SIZE;
}

uint32_t xbe_read32(const std::vector<uint8_t>& image, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= image.size())
        std::memcpy(&v, image.data() + offset, 4);
    return v;
}

void xbe_poke32(std::vector<uint8_t>& image, size_t offset, uint32_t value) { put32(image, offset, value); }
