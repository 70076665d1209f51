#include "title/core/layer_pass.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/x87_math.h"
#include "title/core/draw_layers.h"
#include "title/core/entries/platform.h"
#include "title/core/objects.h"
#include "title/core/world_matrix.h"
#include "title/game/entries/screens.h"

TITLE_CALLEE(gfx_world_transform_reset);
TITLE_CALLEE(gfx_projection_set);
TITLE_CALLEE(sprite_slots_age);

namespace {

std::atomic<bool> s_layer_reported{false};
std::atomic<bool> s_owner_reported{false};

const float FAR_DISTANCE = 120000.0f;

float constant(guest_addr a) { return guest_ldf32(a); }

// One x87 product or sum, rounded as the guest's precision control says.
double mul(double a, double b) { return title_x87_round(a * b); }
double add(double a, double b) { return title_x87_round(a + b); }

void layer_draw(guest_addr obj, bool owned)
{
    if (guest_ld8(obj + OBJ_ACTIVE) == 0)
        return;
    const int8_t layer = (int8_t)guest_ld8(obj + OBJ_LAYER);
    if (layer < 0 || layer >= (int8_t)DRAW_LAYERS) {
        draw_report_once(s_layer_reported, "object on a draw layer outside 0-15: not drawn", obj);
        return;
    }
    guest_addr table = guest_ld32(obj + OBJ_FRAME_TABLE);
    if (owned) {
        const uint8_t k = guest_ld8(obj + OBJ_OWNER_RECORD);
        if (k >= FIGHTER_RECORD_COUNT) {
            draw_report_once(s_owner_reported, "object owned by a fighter record outside 0-5: not drawn", obj);
            return;
        }
        table = guest_ld32(fighter_record_at(k) + OBJ_FRAME_TABLE);
    } else {
        title_callee_call(callee_gfx_world_transform_reset, GUEST_CONV_CDECL, {});
    }
    float sx, sy;
    {
        GuestLocals out(12);
        title_callee_call(callee_gfx_projection_set, GUEST_CONV_CDECL,
                          {guest_ld32(obj + OBJ_POS), guest_ld32(obj + OBJ_POS + 4), guest_ld32(obj + OBJ_POS + 8),
                           out.at(0), out.at(4), out.at(8)});
        sx = guest_ldf32(out.at(0));
        sy = guest_ldf32(out.at(4));
    }
    const double camera_z = guest_ldf32(CAMERA_POSITION_Z);
    const guest_addr depth = LAYER_DEPTHS + 4 * (uint32_t)layer;
    guest_stf32(obj + DS_X, sx);
    guest_stf32(obj + DS_Y,
                title_x87_to_f32(add(sy, -mul(guest_ldf32(CAMERA_VERTICAL_OFFSET), constant(LAYER_VERTICAL_FACTOR)))));
    guest_stf32(obj + DS_DEPTH, title_x87_to_f32(add(guest_ldf32(depth), mul(camera_z, constant(LAYER_DEPTH_FACTOR)))));
    guest_st16(obj + DS_ANCHOR_X, guest_ld16(obj + OBJ_ANCHOR_SOURCE_X));
    guest_st16(obj + DS_ANCHOR_Y, guest_ld16(obj + OBJ_ANCHOR_SOURCE_X + 2));
    const uint32_t angle = guest_ld32(obj + OBJ_ROT + 8);
    const uint32_t facing = (uint32_t)(int32_t)(int16_t)guest_ld16(obj + DS_FACING);
    guest_st32(obj + DS_ANGLE, angle);
    guest_st32(obj + DS_MIRROR, facing);
    guest_st32(obj + OBJ_DISPLAY_WORD_11C, 0);

    const double p =
        title_x87_round(title_x87_div(constant(LAYER_OPACITY_THRESHOLD), mul(camera_z, constant(LAYER_PERSPECTIVE))));
    const float scale_x = title_x87_to_f32(mul(mul(guest_ldf32(obj + OBJ_SCALE), constant(LAYER_SCALE_X)), p));
    const float scale_y = title_x87_to_f32(mul(mul(guest_ldf32(obj + OBJ_SCALE + 4), constant(LAYER_SCALE_Y)), p));
    guest_stf32(obj + DS_SCALE_X, scale_x);
    guest_stf32(obj + DS_SCALE_Y, scale_y);

    const uint8_t index = guest_ld8(obj + OBJ_FRAME_ENTRY);
    if (index != 0) {
        const guest_addr e = table + FRAME_ENTRY_SIZE * index;
        const double step = constant(LAYER_STEP);
        guest_stf32(obj + DS_SCALE_X, title_x87_to_f32(mul(mul(guest_ld16(e), step), scale_x)));
        guest_stf32(obj + DS_SCALE_Y, title_x87_to_f32(mul(mul(guest_ld16(e + 2), step), scale_y)));
        guest_st32(obj + DS_ANGLE, (guest_ld16(e + 4) + angle) & 0xFFFF);
        guest_st16(obj + DS_ANCHOR_X, guest_ld16(e + 6));
        guest_st16(obj + DS_ANCHOR_Y, guest_ld16(e + 8));
        guest_st32(obj + DS_MIRROR, guest_ld16(e + 10) ^ facing);
    }

    const uint32_t n = guest_call_cdecl(gfn::object_draw_transform, {obj});
    const guest_addr gs = game_state();
    guest_st32(gs + GS_SPRITES_DRAWN, guest_ld32(gs + GS_SPRITES_DRAWN) + n);
    guest_stf32(depth, title_x87_to_f32(add(guest_ldf32(depth), mul(n, constant(LAYER_STEP)))));
}

void draw_one(guest_addr obj)
{
    if (guest_ld8(obj + OBJ_LIST) == 0)
        object_layer_draw(obj);
    else
        object_layer_draw_owned(obj);
}

bool translucent(guest_addr obj) { return guest_ldf32(obj + DS_OPACITY) < constant(LAYER_OPACITY_THRESHOLD); }

// Every entry of every layer in order; the translucent flag is raised by
// any translucent entry of the first walk.
bool walk(bool second)
{
    bool seen = false;
    for (uint32_t layer = 0; layer < DRAW_LAYERS; layer++) {
        const int8_t count = (int8_t)guest_ld8(DRAW_LAYER_COUNTS + layer);
        // A count past the layer's room is stale: the entries beyond it
        // belong to the next layer.
        const uint32_t n = count <= 0                              ? 0
                           : (uint32_t)count > DRAW_LAYER_CAPACITY ? DRAW_LAYER_CAPACITY
                                                                   : (uint32_t)count;
        for (uint32_t i = 0; i < n; i++) {
            const guest_addr obj = guest_ld32(draw_layer_entry(layer, i));
            if (obj == 0)
                continue;
            const bool see_through = translucent(obj);
            seen |= see_through;
            if (see_through == second)
                draw_one(obj);
        }
    }
    return seen;
}

} // namespace

void object_layer_draw(guest_addr obj) { layer_draw(obj, false); }

void object_layer_draw_owned(guest_addr obj)
{
    const uint8_t list = guest_ld8(obj + OBJ_LIST);
    if (list < 1 || list > DRAW_LAYER_LAST_LIST)
        return;
    layer_draw(obj, true);
}

void draw_layer_pass()
{
    render_state_set(DRAW_RS_98, 0x10000);
    render_state_set(DRAW_RS_99, 0x20000);
    render_state_set(DRAW_RS_13, 0);
    render_state_set(DRAW_RS_93, guest_ld32(STATE_93_WORD_B) | guest_ld32(STATE_93_WORD_A));
    guest_call_cdecl(gfn::screen_scroll_update, {CAMERA_BLOCK, 0, f32_bits(FAR_DISTANCE)});
    const bool any_translucent = walk(false);
    render_state_set(DRAW_RS_107, 0);
    if (any_translucent)
        walk(true);
    render_state_set(DRAW_RS_107, 1);
    render_state_set(DRAW_RS_98, 0);
    render_state_set(DRAW_RS_99, 0);
    title_callee_call(callee_sprite_slots_age, GUEST_CONV_CDECL, {});
}
