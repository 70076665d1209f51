#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/gfx/pic.h"
#include "title/gfx/pixels.h"

namespace {

void put_be16(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = (uint8_t)(v >> 8);
    f[at + 1] = (uint8_t)v;
}
void put_be32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    put_be16(f, at, v >> 16);
    put_be16(f, at + 2, v & 0xFFFF);
}

const float RATIO = 1.25f;

uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A picture file: header, packets, then the scanline stream.
std::vector<uint8_t> pic_file(uint32_t w, uint32_t h, std::vector<uint32_t> packets, std::vector<uint8_t> stream)
{
    std::vector<uint8_t> f(PIC_OFF_PACKETS + 4 * packets.size());
    put_be32(f, PIC_OFF_MAGIC, PIC_MAGIC);
    put_be32(f, PIC_OFF_ID, PIC_ID_PICT);
    put_be16(f, PIC_OFF_WIDTH, w);
    put_be16(f, PIC_OFF_HEIGHT, h);
    put_be32(f, PIC_OFF_RATIO, float_bits(RATIO));
    put_be16(f, PIC_OFF_FIELDS, PIC_FIELDS_FULL_FRAME);
    for (size_t i = 0; i < packets.size(); i++)
        put_be32(f, PIC_OFF_PACKETS + 4 * i, packets[i]);
    f.insert(f.end(), stream.begin(), stream.end());
    return f;
}

// The arena forwarders, with the temporary buffer followed by guard bytes.
struct PicWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    guest_addr buffer;
    explicit PicWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        g.writef32(PIC_RATIO_CONSTANT, RATIO);
        buffer = g.alloc(0x1000);
        tex_mem_fill(buffer, 0xEE, 0x1000);
        fakes.add({TITLE_SERVICE(gfx_tex_object_call_a, CDECL, 1), TITLE_SERVICE(gfx_tex_object_call_b, CDECL, 1),
                   TITLE_CALLEE_FAKE(gfx_tex_object_call_c, CDECL, 1)});
        fakes.script("gfx_tex_object_call_a", {buffer});
    }
    guest_addr load(const std::vector<uint8_t>& f)
    {
        const guest_addr at = g.alloc((uint32_t)f.size() + 16);
        g.write_bytes(at, f.data(), f.size());
        return at;
    }
    // A 4-byte 8-8-8-8 destination.
    guest_addr destination(int32_t w, int32_t h)
    {
        PixelLayout l{};
        l.width = w;
        l.height = h;
        l.bytes_per_pixel = 4;
        l.pitch = 4 * (uint32_t)w;
        l.data = g.alloc(l.pitch * (uint32_t)h);
        l.red = {8, 16, 255};
        l.green = {8, 8, 255};
        l.blue = {8, 0, 255};
        l.alpha = {8, 24, 255};
        const guest_addr at = g.alloc(PIXEL_LAYOUT_BYTES);
        pixel_layout_store(at, l);
        return at;
    }
    uint32_t decode(guest_addr dst, guest_addr file)
    {
        uint32_t r = 0;
        g.run_host([&] { r = tex_pic_decode(dst, file); });
        return r;
    }
};

std::vector<uint32_t> pixels_of(guest_addr layout)
{
    const PixelLayout l = pixel_layout_load(layout);
    std::vector<uint32_t> v((size_t)l.width * l.height);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = guest_ld32(l.data + 4 * (uint32_t)i);
    return v;
}

} // namespace

TEST(title_pic, headers_rejected)
{
    static const struct {
        const char* what;
        size_t at;
        uint32_t value;
        bool word; // 32-bit field, else 16-bit
    } cases[] = {
        {"magic", PIC_OFF_MAGIC, 0x5380F635, true},
        {"id", PIC_OFF_ID, 0x50494358, true},
        {"pixel ratio", PIC_OFF_RATIO, 0x3F800000, true},
        {"NaN ratio", PIC_OFF_RATIO, 0x7FC00000, true},
        {"fields 1", PIC_OFF_FIELDS, 1, false},
        {"fields 2", PIC_OFF_FIELDS, 2, false},
        {"one packet with alpha", PIC_OFF_PACKETS, 0x000802F0, true},
        {"uncompressed", PIC_OFF_PACKETS, 0x000800E0, true},
        {"pure run-length", PIC_OFF_PACKETS, 0x000801E0, true},
        {"16-bit channels", PIC_OFF_PACKETS, 0x001002E0, true},
        {"chained without alpha", PIC_OFF_PACKETS, 0x010802E0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        PicWorld w(g);
        std::vector<uint8_t> f = pic_file(2, 1, {PIC_PACKETS_RGB, 0}, {0x81, 1, 2, 3});
        if (c.word)
            put_be32(f, c.at, c.value);
        else
            put_be16(f, c.at, c.value);
        const guest_addr file = w.load(f);
        const guest_addr layout = g.alloc(PIXEL_LAYOUT_BYTES);
        tex_mem_fill(layout, 0xAB, PIXEL_LAYOUT_BYTES);
        EXPECT_EQ(tex_pic_parse(layout, file), 0u);
        EXPECT_EQ(guest_ld32(layout + PIXEL_LAYOUT_WIDTH), 0xABABABABu);
        EXPECT_EQ(w.decode(w.destination(2, 1), file), 0u);
        EXPECT_EQ(w.fakes.count("gfx_tex_object_call_a"), 0u);
    }
}

TEST(title_pic, layouts_from_headers)
{
    TitleGuest g;
    PicWorld w(g);
    for (const auto& [packets, bpp] :
         {std::pair{std::vector<uint32_t>{PIC_PACKETS_RGB}, 3u},
          std::pair{std::vector<uint32_t>{PIC_PACKET_RGB_CHAINED, PIC_PACKET_ALPHA}, 4u}}) {
        const guest_addr file = w.load(pic_file(300, 7, packets, {}));
        const guest_addr layout = g.alloc(PIXEL_LAYOUT_BYTES);
        g.write32(layout + PIXEL_LAYOUT_DATA, 0x1234);
        EXPECT_EQ(tex_pic_parse(layout, file), 1u);
        const PixelLayout l = pixel_layout_load(layout);
        EXPECT_EQ(l.flags, 0u);
        EXPECT_EQ(l.width, 300);
        EXPECT_EQ(l.height, 7);
        EXPECT_EQ(l.bytes_per_pixel, bpp);
        EXPECT_EQ(l.pitch, 300 * bpp);
        EXPECT_EQ(l.data, 0x1234u) << "the data word is not written";
        EXPECT_EQ(l.red.shift, 16u);
        EXPECT_EQ(l.blue.shift, 0u);
        EXPECT_EQ(l.alpha.bits, bpp == 4 ? 8u : 0u);
        EXPECT_EQ(l.alpha.max, bpp == 4 ? 255u : 0u);
    }
}

TEST(title_pic, decoding_runs)
{
    static const struct {
        const char* what;
        uint32_t w, h;
        bool alpha;
        std::vector<uint8_t> stream;
        std::vector<uint32_t> pixels; // 0xAARRGGBB of the 4-byte destination
        uint32_t temp_bytes;          // the temporary buffer, guard bytes behind it
    } cases[] = {
        {"RGB literal, repeat and long runs",
         4,
         2,
         false,
         {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9, /* row 1 */ 0x80, 0, 4, 0xA, 0xB, 0xC},
         {0x010203, 0x040506, 0x070809, 0x070809, 0x0A0B0C, 0x0A0B0C, 0x0A0B0C, 0x0A0B0C},
         24},
        {"RGBA; a long run of 0 skips its pixel",
         3,
         1,
         true,
         {0x80, 0, 0, 9, 9, 9, 0x82, 1, 2, 3, /* alpha */ 0x02, 0x10, 0x20, 0x30},
         {0x10010203, 0x20010203, 0x30010203},
         12},
        {"runs past the row end are clipped",
         2,
         2,
         false,
         [] {
             std::vector<uint8_t> s{0x7F}; // a literal run of 128
             for (int i = 0; i < 128; i++)
                 s.insert(s.end(), {(uint8_t)i, 0x11, 0x22});
             s.insert(s.end(), {0xFF, 0x33, 0x44, 0x55}); // a repeat run of 128
             return s;
         }(),
         {0x001122, 0x011122, 0x334455, 0x334455},
         12},
        {"RGBA alpha runs past the row end", 1, 1, true, {0x00, 1, 2, 3, 0x80, 0x01, 0x00, 0x7F}, {0x7F010203}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        PicWorld w(g);
        const std::vector<uint32_t> packets = c.alpha ? std::vector<uint32_t>{PIC_PACKET_RGB_CHAINED, PIC_PACKET_ALPHA}
                                                      : std::vector<uint32_t>{PIC_PACKETS_RGB};
        const guest_addr file = w.load(pic_file(c.w, c.h, packets, c.stream));
        const guest_addr dst = w.destination((int32_t)c.w, (int32_t)c.h);
        EXPECT_EQ(w.decode(dst, file), 1u);
        EXPECT_EQ(pixels_of(dst), c.pixels);
        EXPECT_EQ(w.fakes["gfx_tex_object_call_a"].call(0).args[0], c.temp_bytes);
        for (uint32_t i = c.temp_bytes; i < c.temp_bytes + 32; i++)
            EXPECT_EQ(guest_ld8(w.buffer + i), 0xEE) << "past the temporary buffer at " << i;
        // Marked before the allocation and released to the same marker.
        const uint32_t marker = w.fakes["gfx_tex_object_call_b"].call(0).args[0];
        EXPECT_EQ(w.fakes["gfx_tex_object_call_c"].call(0).args[0], marker);
        EXPECT_EQ(
            trace_of(w.fakes.order(), {"gfx_tex_object_call_a", "gfx_tex_object_call_b", "gfx_tex_object_call_c"}),
            (std::vector<std::string>{"gfx_tex_object_call_b", "gfx_tex_object_call_a", "gfx_tex_object_call_c"}));
    }
}

TEST(title_pic, no_room_and_huge_pictures)
{
    TitleGuest g;
    PicWorld w(g);
    w.fakes.script("gfx_tex_object_call_a", {0});
    const guest_addr dst = w.destination(2, 1);
    EXPECT_EQ(w.decode(dst, w.load(pic_file(2, 1, {PIC_PACKETS_RGB}, {0x81, 1, 2, 3}))), 0u);
    EXPECT_EQ(guest_ld32(pixel_layout_load(dst).data), 0u);
    // 65535 x 65535 x 4 bytes passes 32 bits: refused before any allocation.
    w.fakes.script("gfx_tex_object_call_a", {w.buffer});
    EXPECT_EQ(w.decode(dst, w.load(pic_file(65535, 65535, {PIC_PACKET_RGB_CHAINED, PIC_PACKET_ALPHA}, {}))), 0u);
    EXPECT_EQ(w.fakes.count("gfx_tex_object_call_a"), 1u);
}
