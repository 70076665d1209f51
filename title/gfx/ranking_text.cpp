#include "title/gfx/ranking_text.h"

#include <algorithm>

#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/core/records.h"
#include "title/gfx/tim2_pictures.h"

namespace {

enum : uint32_t {
    GLYPH_BLANK_WORD = 0x60C0, // (0xC0, 0x60): the empty cell
    GLYPH_COUNT_PLURAL = 0x30E0,
    GLYPH_ORIGIN = 0,
    BCD_DIGITS = 11,
    PICTURE_SLOT = (uint32_t)TIM2D_SIZE + (uint32_t)PICTURE_LAYOUT_SIZE, // descriptor and layout
};

// A picture parsed into a descriptor and laid out for the blit.
struct Picture {
    guest_addr d, layout;
};

guest_addr glyph_word(uint32_t index)
{
    return guest_ld32(GLYPH_TABLE + 4 * std::min<uint32_t>(index, GLYPH_INDEX_COUNT - 1));
}

void draw_glyph(const Picture& to, uint32_t x, uint32_t y, const Picture& sheet, uint32_t word, uint32_t size)
{
    guest_call_cdecl(tex_picture_blit, {to.layout, x, y, sheet.layout, word & 0xFF, (word >> 8) & 0xFF, size, size});
}

// The sheet's colours for the target picture, at most what the target's
// CLUT holds.
void copy_clut(const Picture& to, const Picture& sheet, uint32_t bytes)
{
    const uint32_t room = guest_ld32(guest_ld32(to.d + TIM2D_PICTURE) + TIM2_PIC_CLUT_SIZE);
    const guest_addr dst = guest_ld32(to.d + TIM2D_CLUT), src = guest_ld32(sheet.d + TIM2D_CLUT);
    for (uint32_t i = 0; i < std::min(bytes, room); i++)
        guest_st8(dst + i, guest_ld8(src + i));
}

uint32_t sheet_clut_bytes(const Picture& sheet)
{
    return guest_ld32(guest_ld32(sheet.d + TIM2D_PICTURE) + TIM2_PIC_CLUT_SIZE);
}

// Locals for n pictures: descriptor and layout each.
class Pictures {
public:
    explicit Pictures(uint32_t n) : locals_(n * PICTURE_SLOT) {}
    Picture at(uint32_t i) const
    {
        const guest_addr base = locals_.at(i * PICTURE_SLOT);
        return Picture{base, base + TIM2D_SIZE};
    }

private:
    GuestLocals locals_;
};

Picture parse(const Picture& p, guest_addr file, uint32_t bytes_per_pixel)
{
    guest_call_cdecl(gfn::tex_tim2_header_parse, {p.d, file});
    tim2_picture_layout(p.layout, p.d, bytes_per_pixel);
    return p;
}

Picture build(const Picture& p, guest_addr buffer)
{
    guest_call_cdecl(tex_tim2_header_build, {p.d, buffer, RANKING_PICTURE_WIDTH, RANKING_PICTURE_HEIGHT, 8});
    return parse(p, buffer, 1);
}

void blank_line(const Picture& to, const Picture& sheet, uint32_t line)
{
    for (uint32_t cell = 0; cell < RANKING_CELLS; cell++)
        draw_glyph(to, RANKING_CELL * cell, RANKING_CELL * line, sheet, GLYPH_BLANK_WORD, RANKING_CELL);
}

guest_addr ranking_table(int8_t mode)
{
    switch (mode) {
    case 0:
        return RANKING_TABLE_0;
    case 1:
        return RANKING_TABLE_1;
    case 2:
        return RANKING_TABLE_2;
    default:
        return 0;
    }
}

uint32_t lookup(uint8_t c, uint8_t set) { return glyph_word(glyph_index(c, set)); }

} // namespace

uint32_t glyph_index(uint8_t c, uint8_t s)
{
    static const char LETTERS_0[] = "stndhr";
    static const char WINS[] = "WINS";
    switch (s) {
    case 0:
        if (c >= '0' && c <= '9')
            return c - '0';
        for (uint32_t i = 0; i < 6; i++)
            if (c == (uint8_t)LETTERS_0[i])
                return 0x14 + i;
        return GLYPH_BLANK;
    case 1:
        if (c <= 9)
            return c + 0x0A;
        if (c == 0x1B)
            return 0x38;
        if (c >= 'A' && c <= 'Z')
            return c - 0x23u;
        return GLYPH_BLANK;
    case 2:
        for (uint32_t i = 0; i < 4; i++)
            if (c == (uint8_t)WINS[i])
                return 0x3C + i;
        return GLYPH_BLANK;
    case 3:
        if (c <= 10)
            return c + 0x41u;
        for (uint32_t i = 0; i < 4; i++)
            if (c == (uint8_t)WINS[i])
                return 0x4C + i;
        return GLYPH_BLANK_SET3; // not used by the title: the set's blank
    default:
        return GLYPH_BLANK; // sets above 3 are not used by the title
    }
}

GUEST_FUNCTION(tex_glyph_lookup)
{
    GuestCpuState* cpu = guest_cpu();
    cpu->eax = lookup((uint8_t)cpu->eax, (uint8_t)cpu->ecx);
}

GUEST_FUNCTION(tex_ranking_line_draw)
{
    const int32_t a = (int32_t)guest_arg32(0);
    const uint32_t b = guest_arg32(1);
    const guest_addr gs = game_state();
    const guest_addr data = guest_ld32(gs + RANKING_SCREEN_DATA);
    Pictures pics(3);
    const Picture names = build(pics.at(0), data + RANKING_NAMES), sheet = parse(pics.at(1), data, 1);
    if (guest_ld8(GLYPH_SHEET_REORDERED) == 0) {
        guest_call_cdecl(gfn::tex_tim2_palette_reorder, {names.d});
        guest_call_cdecl(gfn::tex_tim2_palette_reorder, {sheet.d});
        guest_st8(GLYPH_SHEET_REORDERED, (uint8_t)(guest_ld8(GLYPH_SHEET_REORDERED) + 1));
    }
    copy_clut(names, sheet, sheet_clut_bytes(sheet));
    const int8_t mode = (int8_t)guest_ld8(gs + GAME_STATE_RANKING_MODE);
    const guest_addr table = ranking_table(mode);
    if (a < 0) {
        blank_line(names, sheet, b);
        const Picture scores = build(pics.at(2), data + RANKING_SCORES);
        blank_line(scores, sheet, b);
        copy_clut(scores, sheet, sheet_clut_bytes(sheet));
        return;
    }
    // Modes other than 0-2 have no ranking table; the title never draws then.
    if (table == 0)
        return;
    const guest_addr r = table + RANKING_RECORD_SIZE * (uint32_t)a;
    const uint32_t y = RANKING_CELL * b;
    auto cell = [&](uint32_t n, uint32_t word) { draw_glyph(names, RANKING_CELL * n, y, sheet, word, RANKING_CELL); };

    const guest_addr label = guest_ld32(RANK_LABEL_TABLE + 4 * (uint32_t)(int32_t)(int8_t)guest_ld8(r + RANKING_RANK));
    for (uint32_t i = 0; i < 4; i++)
        cell(i, lookup(guest_ld8(label + i), 0));
    for (uint32_t i = 0; i < 3; i++) {
        const uint8_t c = guest_ld8(r + RANKING_INITIALS + i);
        // The initials table holds 56 characters; any other byte is blank.
        cell(4 + i, c < GLYPH_INITIALS_COUNT ? guest_ld32(GLYPH_INITIALS_TABLE + 4u * c) : glyph_word(GLYPH_BLANK));
    }
    cell(7, guest_ld8(r + RANKING_FLAG) == 0 ? GLYPH_BLANK_WORD : GLYPH_ORIGIN);
    const uint8_t count = guest_ld8(r + RANKING_COUNT);
    const uint8_t tens = count / 10, ones = count % 10;
    cell(8, tens == 0 ? glyph_word(GLYPH_BLANK) : lookup(tens, 1));
    cell(9, lookup(ones, 1));
    for (uint32_t n = 10; n <= 12; n++)
        cell(n, lookup(guest_ld8(RANKING_WORD_CELLS + n), 2));
    cell(13, count <= 1 ? GLYPH_BLANK_WORD : GLYPH_COUNT_PLURAL);

    if (mode != 1) {
        build(pics.at(2), data + RANKING_SCORES);
        guest_call_cdecl(tex_bcd_number_draw, {guest_ld32(r + RANKING_SCORE_HIGH), guest_ld32(r + RANKING_SCORE_LOW),
                                               data + RANKING_SCORES, RANKING_CELLS, SCORE_ROW_TABLE + b});
    }
}

GUEST_FUNCTION(tex_bcd_number_draw)
{
    const uint32_t high = guest_arg32(0);
    const uint32_t low = guest_arg32(1);
    const guest_addr file = guest_arg32(2);
    const int32_t columns = (int32_t)guest_arg32(3);
    const guest_addr row_at = guest_arg32(4);
    Pictures pics(2);
    const Picture to = parse(pics.at(0), file, 1);
    const Picture sheet = parse(pics.at(1), guest_ld32(game_state() + RANKING_SCREEN_DATA), 1);
    // A column count of 0 or below has no cell for any digit.
    if (columns > 0) {
        const uint32_t row = guest_ld8(row_at);
        bool seen = false;
        for (uint32_t i = 0; i < BCD_DIGITS; i++) {
            const uint32_t digit = i < 3 ? (high >> (8 - 4 * i)) & 0xF : (low >> (28 - 4 * (i - 3))) & 0xF;
            uint32_t glyph = digit;
            if (i < BCD_DIGITS - 1 && digit == 0 && !seen)
                glyph = GLYPH_DIGIT_BLANK;
            else
                seen = true;
            // Nibbles above 9 are no decimal digits: drawn as the blank.
            const guest_addr pos = GLYPH_DIGITS_TABLE + 8 * std::min<uint32_t>(glyph, GLYPH_DIGIT_BLANK);
            guest_call_cdecl(tex_picture_blit, {to.layout, RANKING_CELL * (i % (uint32_t)columns),
                                                RANKING_CELL * (i / (uint32_t)columns + row), sheet.layout,
                                                guest_ld32(pos), guest_ld32(pos + 4), RANKING_CELL, RANKING_CELL});
        }
    }
    copy_clut(to, sheet, BCD_CLUT_BYTES);
}

GUEST_FUNCTION(tex_wins_pictures_draw)
{
    const uint32_t n = guest_arg32(0);
    const guest_addr record = guest_arg32(1);
    const uint32_t tens = n / 10, ones = n % 10;
    Pictures pics(2);
    const guest_addr sheet_file = guest_ld32(game_state() + RANKING_SCREEN_DATA);
    auto with_depth = [](const Picture& p, guest_addr file) {
        guest_call_cdecl(gfn::tex_tim2_header_parse, {p.d, file});
        tim2_picture_layout(p.layout, p.d,
                            tim2_bits_per_pixel(guest_ld8(guest_ld32(p.d + TIM2D_PICTURE) + TIM2_PIC_IMAGE_TYPE)) / 8);
        return p;
    };
    const Picture sheet = with_depth(pics.at(1), sheet_file);
    auto draw = [&](uint32_t offset, std::initializer_list<uint32_t> glyphs) {
        const Picture to = with_depth(pics.at(0), guest_ld32(record + offset));
        uint32_t i = 0;
        for (uint32_t g : glyphs) {
            draw_glyph(to, WINS_CELL * (i % 2), WINS_CELL * (i / 2), sheet, glyph_word(g), WINS_CELL);
            i++;
        }
        copy_clut(to, sheet, sheet_clut_bytes(sheet));
    };
    const uint32_t tens_glyph = tens == 0 ? GLYPH_BLANK_SET3 : glyph_index((uint8_t)std::min<uint32_t>(tens, 255), 3);
    draw(WINS_TENS_PICTURE, {tens_glyph});
    draw(WINS_ONES_PICTURE, {glyph_index((uint8_t)ones, 3)});
    uint32_t word[4];
    for (uint32_t i = 0; i < 4; i++)
        word[i] = glyph_index(guest_ld8(WINS_WORD + i), 3);
    if (n <= 1)
        word[3] = GLYPH_BLANK_SET3;
    draw(WINS_WORD_PICTURE, {word[0], word[1], word[2], word[3]});
}
GUEST_MODULE_LIST(title_gfx_ranking_text_planned_functions, "title/gfx/ranking_text",
                  TITLE_GFX_RANKING_TEXT_PLANNED_FUNCTIONS);
