#include "title/core/layout.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"

namespace {

struct Glyph {
    int32_t u0, v0, u1, v1;
    int32_t w() const { return (int32_t)((uint32_t)u1 - (uint32_t)u0); }
    int32_t h() const { return (int32_t)((uint32_t)v1 - (uint32_t)v0); }
};

Glyph glyph_at(guest_addr a)
{
    return {(int32_t)guest_ld32(a), (int32_t)guest_ld32(a + 4), (int32_t)guest_ld32(a + 8),
            (int32_t)guest_ld32(a + 12)};
}

Glyph main_glyph(uint32_t c) { return glyph_at(GLYPHS_MAIN + 16 * c); }
Glyph extended_glyph(uint32_t n) { return glyph_at(GLYPHS_EXTENDED + 16 * n); }

float texel(int32_t t, int32_t size) { return title_x87_to_f32(title_x87_div(t, size)); }

uint32_t be16(guest_addr a) { return (uint32_t)guest_ld8(a) << 8 | guest_ld8(a + 1); }

void report_runaway(const char* what, guest_addr a)
{
    std::fprintf(stderr, "[TITLE] %s at 0x%08X: no end within %u bytes; stopped there\n", what, a,
                 (unsigned)LAYOUT_SCAN_LIMIT);
}

void quad_draw_glyph(const Glyph& g, int32_t left, int32_t top, int32_t width_extra, int32_t height_extra,
                     int32_t tex_w, int32_t tex_h, float depth, uint32_t colour)
{
    LayoutQuad q;
    q.left = left;
    q.top = top;
    q.right = left + g.w() + width_extra;
    q.bottom = top + g.h() + height_extra;
    q.u0 = texel(g.u0, tex_w);
    q.v0 = texel(g.v0, tex_h);
    q.u1 = texel(g.u1, tex_w);
    q.v1 = texel(g.v1, tex_h);
    q.depth = depth;
    q.colour = layout_color_adjust(colour);
    layout_quad_draw(q);
}

} // namespace

uint32_t layout_color_darken(uint32_t colour, int32_t amount)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        int64_t ch = (int64_t)((colour >> shift) & 0xFF) - amount;
        ch = ch < 0 ? 0 : ch > 255 ? 255 : ch;
        out |= (uint32_t)ch << shift;
    }
    return out;
}

uint32_t layout_color_adjust(uint32_t colour)
{
    const uint8_t dim = guest_ld8(SCREEN_DIM);
    if (dim != 0)
        return layout_color_darken(colour, dim + LAYOUT_DIM_BASE);
    if (guest_ld32(LAYOUT_FADE) == 0)
        return colour;
    colour &= 0x00FFFFFF;
    const uint32_t direction = guest_ld32(LAYOUT_FADE + 4);
    const uint32_t fade = guest_ld32(LAYOUT_FADE + 8);
    if (direction == 1)
        colour |= 0xFF000000 - fade;
    else if (direction == 0)
        colour |= fade;
    return colour;
}

void layout_quad_draw(const LayoutQuad& q)
{
    // The title binds the font texture for every quad, whatever texture its
    // caller names; so does this.
    guest_call_cdecl(gfn::gfx_render_state_set, {RENDER_STATE_TEXTURE, guest_ld32(FONT_TEXTURE_HANDLE)});
    GuestLocals block(13 * 4);
    const float corners[] = {(float)q.left,  (float)q.top,    q.depth, 1.0f,
                             (float)q.right, (float)q.bottom, q.depth, 1.0f};
    for (uint32_t i = 0; i < 8; i++)
        guest_stf32(block.at(4 * i), corners[i]);
    guest_st32(block.at(32), q.colour);
    guest_stf32(block.at(36), q.u0);
    guest_stf32(block.at(40), q.v0);
    guest_stf32(block.at(44), q.u1);
    guest_stf32(block.at(48), q.v1);
    guest_call_cdecl(gfn::gfx_vertices_draw_d, {block.at(0)});
}

void layout_element_run(guest_addr table, int32_t x, int32_t y, float list_depth, uint32_t* cursor)
{
    const guest_addr start = table + *cursor;
    auto next = [&] { return guest_ld8(table + (*cursor)++); };
    auto runaway = [&] { return *cursor - (start - table) > LAYOUT_SCAN_LIMIT; };

    uint8_t alpha = 0xFF, red = 0xFF, green = 0xFF, blue = 0xFF;
    uint32_t spacing = 0;
    // Every element's glyphs are cut from a 512 x 512 texture; the texture
    // size code only says so again.
    const int32_t tex = LAYOUT_TEXTURE_SIZE;
    const uint32_t gap = next();
    int32_t ex = 0, ey = 0;
    float depth = list_depth;

    for (bool header = true; header;) {
        if (runaway()) {
            report_runaway("layout element header", start);
            return;
        }
        switch (next()) {
        case LAYOUT_HDR_POSITION: {
            ex = x + (int32_t)be16(table + *cursor);
            ey = y + (int32_t)be16(table + *cursor + 2);
            const uint8_t d = guest_ld8(table + *cursor + 4);
            *cursor += 5;
            const float own = title_x87_to_f32(d * (double)guest_ldf32(LAYOUT_DEPTH_SCALE));
            const float match = guest_ldf32(LAYOUT_DEPTH_MATCH);
            depth = own == match ? own : list_depth; // NaN compares unequal
            header = false;
            break;
        }
        case LAYOUT_HDR_SPACING:
            spacing = next();
            break;
        case LAYOUT_HDR_TEXTURE_SLOT:
            next();
            break; // the quads bind the font texture
        case LAYOUT_HDR_TEXTURE_SIZE:
            *cursor += 2;
            break;
        case LAYOUT_HDR_ALPHA:
            alpha = next();
            break;
        case LAYOUT_HDR_RED:
            red = next();
            break;
        case LAYOUT_HDR_GREEN:
            green = next();
            break;
        case LAYOUT_HDR_BLUE:
            blue = next();
            break;
        default:
            break; // codes 9-12 do nothing; 0 and 13 and above are skipped
        }
    }

    const uint32_t colour = (uint32_t)alpha << 24 | (uint32_t)red << 16 | (uint32_t)green << 8 | blue;
    for (;;) {
        if (runaway()) {
            report_runaway("layout element", start);
            break;
        }
        const uint8_t code = next();
        if (code == LAYOUT_END)
            break;
        Glyph g;
        int32_t raise = 0;
        switch (code) {
        case LAYOUT_SET_X:
            ex = (int32_t)be16(table + *cursor);
            *cursor += 5;
            continue;
        case LAYOUT_NEW_LINE: {
            const uint32_t extra = next();
            ey += (int32_t)(extra + guest_ld32(LAYOUT_PEN_LINE));
            guest_st32(LAYOUT_PEN_ADVANCE, 0);
            guest_st32(LAYOUT_PEN_LINE, 0);
            continue;
        }
        case LAYOUT_SPACE:
            ex += (int32_t)spacing;
            continue;
        case LAYOUT_SMALL_SPACE:
            ex += LAYOUT_SMALL_SPACE_WIDTH;
            continue;
        case LAYOUT_EXTENDED_GLYPH:
            g = extended_glyph(next());
            break;
        case LAYOUT_RAISED_GLYPH:
            g = main_glyph(code);
            raise = LAYOUT_RAISE;
            break;
        default:
            g = main_glyph(code);
            break;
        }
        const uint32_t advance = guest_ld32(LAYOUT_PEN_ADVANCE);
        quad_draw_glyph(g, ex + (int32_t)advance, ey - raise, 0, 0, tex, tex, depth, colour);
        guest_st32(LAYOUT_PEN_ADVANCE, advance + (uint32_t)g.w() + gap);
        if (g.h() > (int32_t)guest_ld32(LAYOUT_PEN_LINE))
            guest_st32(LAYOUT_PEN_LINE, (uint32_t)g.h());
    }
    guest_st32(LAYOUT_PEN_ADVANCE, 0);
    guest_st32(LAYOUT_PEN_LINE, 0);
}

void debug_text_line(guest_addr text)
{
    if (text == 0) {
        guest_st32(DEBUG_TEXT_LINE, DEBUG_TEXT_TOP);
        return;
    }
    const uint32_t line = guest_ld32(DEBUG_TEXT_LINE) + DEBUG_TEXT_LINE_HEIGHT;
    guest_st32(DEBUG_TEXT_LINE, line);
    guest_call_cdecl(gfn::layout_element_draw,
                     {text, guest_ld32(DEBUG_TEXT_X), line, 0, 0xFFFFFFFF, LAYOUT_TEXTURE_SIZE, LAYOUT_TEXTURE_SIZE});
}

GUEST_FUNCTION(layout_list_draw)
{
    const guest_addr table = guest_arg32(0);
    const int32_t x = (int32_t)guest_arg32(1);
    const int32_t y = (int32_t)guest_arg32(2);
    const float depth = std::bit_cast<float>(guest_arg32(3));
    const uint32_t n = guest_ld8(table);
    uint32_t cursor = 1;
    for (uint32_t i = 0; i < n; i++)
        layout_element_run(table, x, y, depth, &cursor);
    guest_cpu()->eax = 0;
}

// The marker finder: where marker n (a spacing code of the body) lies, without
// drawing. It knows header codes 1 and 5 only.
GUEST_FUNCTION(layout_text_draw)
{
    const guest_addr table = guest_arg32(0);
    const guest_addr x_out = guest_arg32(1);
    const guest_addr y_out = guest_arg32(2);
    const guest_addr spacing_out = guest_arg32(3);
    const uint32_t n = guest_arg32(4);
    GuestCpuState* c = guest_cpu();
    c->eax = 0;

    const uint32_t gap = guest_ld8(table);
    int32_t spacing = -1;
    int32_t x = 0, y = 0, advance = 0, line = 0;
    uint32_t counter = 0;
    guest_addr p = table + 1;
    for (;;) {
        if (p - table > LAYOUT_SCAN_LIMIT) {
            report_runaway("layout header", table);
            c->eax = 0xFFFFFFFF;
            return;
        }
        const uint8_t b = guest_ld8(p++);
        if (b == LAYOUT_HDR_SPACING) {
            spacing = guest_ld8(p++);
        } else if (b == LAYOUT_HDR_POSITION) {
            x = (int32_t)be16(p);
            y = (int32_t)be16(p + 2);
            p += 5;
            break;
        }
    }
    if (spacing == -1) {
        c->eax = 0xFFFFFFFF;
        return;
    }
    for (;;) {
        if (p - table > LAYOUT_SCAN_LIMIT) {
            report_runaway("layout element", table);
            return;
        }
        const uint8_t code = guest_ld8(p++);
        Glyph g;
        switch (code) {
        case LAYOUT_END:
            return;
        case LAYOUT_SET_X:
            x = (int32_t)be16(p);
            p += 5;
            continue;
        case LAYOUT_NEW_LINE:
            p++;
            y += line; // the extra line space is not added here
            advance = 0;
            line = 0;
            continue;
        case LAYOUT_SPACE:
            if (counter == n) {
                guest_st32(x_out, (uint32_t)(x + advance));
                guest_st32(y_out, (uint32_t)(y + line));
                guest_st32(spacing_out, (uint32_t)spacing);
                return;
            }
            advance += spacing;
            counter++;
            continue;
        case LAYOUT_EXTENDED_GLYPH:
            g = extended_glyph(guest_ld8(p++));
            break;
        default:
            g = main_glyph(code);
            break;
        }
        advance += g.w() + (int32_t)gap;
        if (g.h() > line)
            line = g.h();
    }
}

// The ASCII text drawer on the layout glyphs.
GUEST_FUNCTION(layout_element_draw)
{
    const guest_addr text = guest_arg32(0);
    const int32_t x = (int32_t)guest_arg32(1);
    const int32_t y = (int32_t)guest_arg32(2);
    const float depth = std::bit_cast<float>(guest_arg32(3));
    const uint32_t colour = guest_arg32(4);
    const int32_t tex_w = (int32_t)guest_arg32(5);
    const int32_t tex_h = (int32_t)guest_arg32(6);
    int32_t run = 0;
    for (uint32_t i = 0;; i++) {
        if (i == LAYOUT_SCAN_LIMIT) {
            report_runaway("text", text);
            break;
        }
        const uint8_t ch = guest_ld8(text + i);
        if (ch == 0)
            break;
        Glyph g;
        int32_t inset = 0, drop = 0;
        if (ch >= '0' && ch <= '9')
            g = main_glyph(16 + (ch - '0'));
        else if (ch >= 'A' && ch <= 'Z')
            g = main_glyph(26 + (ch - 'A'));
        else if (ch >= 'a' && ch <= 'z')
            g = main_glyph(52 + (ch - 'a'));
        else if (ch == '/')
            g = main_glyph(81);
        else if (ch == ':')
            g = main_glyph(145);
        else if (ch == '-')
            g = main_glyph(146);
        else if (ch == ',') {
            g = main_glyph(149);
            drop = 2;
        } else if (ch == '+')
            g = main_glyph(204);
        else if (ch == '#' || ch == '$' || ch == '%') {
            g = extended_glyph(146);
            inset = 2;
            drop = 1;
        } else if (ch == ' ')
            g = Glyph{400, 400, 424, 424};
        else
            continue; // no glyph: nothing drawn, no advance
        quad_draw_glyph(g, x + run + inset, y + drop, inset, drop, tex_w, tex_h, depth, colour);
        run += g.w();
    }
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_core_layout_functions, "title/core/layout", TITLE_LAYOUT_FUNCTIONS);
