// The C runtime's formatters: the title's kinds of format against the
// kernel's formatter, and results cut at the bound of the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/sdk/crt.h"

namespace {

// Guest argument words, 8-byte values at 4-byte granularity as the title
// pushes them.
struct Args {
    std::vector<uint32_t> words;
    Args& i(uint32_t v)
    {
        words.push_back(v);
        return *this;
    }
    Args& d(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        words.push_back((uint32_t)bits);
        words.push_back((uint32_t)(bits >> 32));
        return *this;
    }
};

guest_addr put_args(TestGuest& g, const Args& a)
{
    const guest_addr at = g.alloc(4 * (uint32_t)a.words.size() + 4, 4) + 4; // 4 past 8-alignment
    for (size_t k = 0; k < a.words.size(); k++)
        guest_st32(at + 4 * (uint32_t)k, a.words[k]);
    return at;
}

guest_addr put_string(TestGuest& g, const std::string& s)
{
    const guest_addr at = g.alloc((uint32_t)s.size() + 1);
    g.write_string(at, s.c_str());
    return at;
}

} // namespace

TEST(crt_format, title_formats_give_the_c_library_text)
{
    TestGuest g;
    const guest_addr media = put_string(g, "d:\\media"), bank = put_string(g, "voices.bnk");
    const struct {
        const char* format;
        Args args;
        const char* want;
    } cases[] = {
        {"%d", Args().i(7), "7"},                                     // tally count
        {"%02d", Args().i(5), "05"},                                  // tally time fields
        {"%03d", Args().i(999), "999"},                               // tally number
        {"%d", Args().i((uint32_t)-12), "-12"},                       // signed
        {"%s\\%s", Args().i(media).i(bank), "d:\\media\\voices.bnk"}, // bank path
        {"%.2f fps", Args().d(59.94), "59.94 fps"},                   // the rate, a double right after the format
        {"%d %.1f", Args().i(3).d(0.75), "3 0.8"},                    // a double after an odd word count stays in place
        {"%08X %x", Args().i(0xBEEF).i(0xAB), "0000BEEF ab"},
        {"[%-5s|%5s]", Args().i(bank).i(0), "[voices.bnk|(null)]"},
        {"%c%c", Args().i('o').i('k'), "ok"},
        {"100%%", Args(), "100%"},
        {"%u", Args().i(0xFFFFFFFF), "4294967295"},
    };
    for (const auto& c : cases) {
        const guest_addr dst = g.alloc(300), fmt = put_string(g, c.format);
        const uint32_t n = crt_format(dst, fmt, put_args(g, c.args));
        EXPECT_STREQ((const char*)guest_ptr(dst), c.want) << c.format;
        EXPECT_EQ(n, std::strlen(c.want)) << c.format;
    }
}

TEST(crt_format, results_are_cut_at_the_callers_buffer)
{
    TestGuest g;
    const guest_addr stack_buffer = g.alloc(4096) + 16; // room for the guard bytes on both sides
    // Literal text: one conversion alone yields at most 511 characters.
    const guest_addr fmt = put_string(g, std::string(3000, 'x')), args = 0;
    const struct {
        guest_addr dst;
        uint32_t bound; // bytes including the terminator
    } cases[] = {
        {CRT_MEDIA_FILE_MESSAGE, CRT_MESSAGE_BYTES},
        {CRT_AUDIO_MESSAGE, CRT_MESSAGE_BYTES},
        {CRT_TEXT_QUEUE + CRT_TEXT_ENTRY_TEXT, 60},                                  // first text entry
        {CRT_TEXT_QUEUE + 127 * CRT_TEXT_ENTRY_BYTES + CRT_TEXT_ENTRY_TEXT, 60},     // last one
        {CRT_TEXT_QUEUE2 + 5 * CRT_TEXT_ENTRY_BYTES + CRT_TEXT_ENTRY_TEXT + 10, 50}, // inside a field
        {stack_buffer, CRT_FORMAT_DEFAULT_BOUND},                                    // the graphics log's line
    };
    for (const auto& c : cases) {
        guest_fill(c.dst - 8, 0xEE, c.bound + 16);
        EXPECT_EQ(crt_format(c.dst, fmt, args), c.bound - 1) << std::hex << c.dst;
        EXPECT_EQ(guest_ld8(c.dst + c.bound - 2), 'x');
        EXPECT_EQ(guest_ld8(c.dst + c.bound - 1), 0) << "terminator at the bound";
        for (uint32_t k = 0; k < 8; k++) {
            EXPECT_EQ(guest_ld8(c.dst + c.bound + k), 0xEE) << "written past the buffer";
            EXPECT_EQ(guest_ld8(c.dst - 8 + k), 0xEE) << "written before the buffer";
        }
    }
    // Just before a text field (an entry's style word) the default applies,
    // and a text that fits is not cut.
    EXPECT_EQ(crt_format_bound(CRT_TEXT_QUEUE + 4), CRT_FORMAT_DEFAULT_BOUND);
    EXPECT_EQ(crt_format_bound(CRT_TEXT_QUEUE2 + 16 * CRT_TEXT_ENTRY_BYTES + CRT_TEXT_ENTRY_TEXT),
              CRT_FORMAT_DEFAULT_BOUND);
    const guest_addr dst = CRT_TEXT_QUEUE + CRT_TEXT_ENTRY_TEXT;
    const guest_addr fits = put_string(g, std::string(59, 'y'));
    EXPECT_EQ(crt_format(dst, put_string(g, "%s"), put_args(g, Args().i(fits))), 59u);
}

TEST(crt_format, an_unterminated_format_is_read_to_its_limit)
{
    TestGuest g;
    const guest_addr fmt = g.alloc(CRT_FORMAT_FORMAT_MAX + 64);
    guest_fill(fmt, 'f', CRT_FORMAT_FORMAT_MAX + 64);
    const guest_addr dst = g.alloc(CRT_FORMAT_DEFAULT_BOUND + 16);
    EXPECT_EQ(crt_format(dst, fmt, 0), CRT_FORMAT_DEFAULT_BOUND - 1);
}
