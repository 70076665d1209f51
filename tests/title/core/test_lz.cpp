// The word LZ unpacking on small synthetic streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/lz.h"

namespace {

enum : uint16_t {
    UNTOUCHED = 0xEEEE
};

std::vector<uint16_t> unpack(TitleGuest& g, const std::vector<uint16_t>& stream, size_t room = 64)
{
    const guest_addr src = g.alloc((uint32_t)stream.size() * 2 + 2);
    const guest_addr dst = g.alloc((uint32_t)room * 2);
    for (size_t i = 0; i < stream.size(); i++)
        g.write16(src + 2 * (uint32_t)i, stream[i]);
    for (size_t i = 0; i < room; i++)
        g.write16(dst + 2 * (uint32_t)i, UNTOUCHED);
    EXPECT_EQ(g.call_cdecl(gfn::lz16_decompress, {src, dst}), 0u);
    std::vector<uint16_t> out;
    for (size_t i = 0; i < room && guest_ld16(dst + 2 * (uint32_t)i) != UNTOUCHED; i++)
        out.push_back(guest_ld16(dst + 2 * (uint32_t)i));
    return out;
}

} // namespace

TEST(title_lz, streams)
{
    static const struct {
        const char* name;
        std::vector<uint16_t> stream;
        std::vector<uint16_t> out;
    } cases[] = {
        {"end at once", {0x8000, 0x0000, 0x0000}, {}},
        {"distance 1 repeats the last word",
         {0x6000, 0x1234, 0x1801, 0x0000, 0x0000},
         {0x1234, 0x1234, 0x1234, 0x1234}},
        {"distance 2 overlaps what it writes",
         {0x3000, 0x00A1, 0x00B2, 0x1802, 0x0000, 0x0000},
         {0xA1, 0xB2, 0xA1, 0xB2, 0xA1}},
        {"zero run, then the stream goes on",
         {0x5000, 0x0007, 0x0000, 0x0005, 0x0009, 0x0000, 0x0000},
         {7, 0, 0, 0, 0, 0, 9}},
        {"short zero run in one word", {0xC000, 0x2000, 0x0000, 0x0000}, {0, 0, 0, 0}},
        // 15 literals and a two-word reference fill the first flag word's 16
        // items; the next word is the next flag word.
        {"16 items per flag word",
         {0x0001, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x0001, 0x0002, 0x8000, 0x0000, 0x0000},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15}},
        {"extended count 0 with a distance copies nothing", {0x7000, 0x0005, 0x0001, 0x0000, 0x0000, 0x0000}, {5}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        StderrCapture err;
        EXPECT_EQ(unpack(g, c.stream), c.out) << c.name;
        const std::string report = err.take();
        EXPECT_EQ(report.find("count 0") != std::string::npos, std::string(c.name).find("count 0") != std::string::npos)
            << c.name << ": " << report;
    }
}

TEST(title_lz, a_stream_without_end_stops_at_the_limit)
{
    TitleGuest g;
    // All zero: flag words of literals, for ever.
    const guest_addr src = g.alloc(0x400);
    const guest_addr dst = g.alloc(0x400);
    g.write16(dst + 2 * 100, UNTOUCHED);
    StderrCapture err;
    uint32_t written = 0;
    g.run_host([&] { written = lz16_unpack(src, dst, 100); });
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(guest_ld16(dst + 2 * 100), UNTOUCHED);
    EXPECT_NE(err.take().find("no end"), std::string::npos);

    // A zero run that would run past the limit is cut at it.
    g.write16(src, 0x8000);
    g.write16(src + 2, 0x0000);
    g.write16(src + 4, 0x0200); // 512 zero words
    g.write16(dst + 2 * 100, UNTOUCHED);
    written = 0;
    g.run_host([&] { written = lz16_unpack(src, dst, 100); });
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(guest_ld16(dst + 2 * 100), UNTOUCHED);
}
