#include "title/core/draw_dispatch.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/x87_math.h"
#include "title/game/entries/camera.h"

TITLE_CALLEE(gfx_model_draw);
TITLE_CALLEE(gfx_matrix_clear);
TITLE_CALLEE(gfx_matrix_kernel_fwd);

namespace {

std::atomic<bool> s_frame_reported{false};
std::atomic<bool> s_part_reported{false};
std::atomic<bool> s_walk_reported{false};

// A table that lies in one of the descriptors' shared pools must not be
// indexed past the pool's end (nor before its start).
bool inside_pool(guest_addr table, int64_t index, uint32_t size, guest_addr pool)
{
    const uint64_t end = (uint64_t)pool + (uint64_t)MODEL_POOL_ENTRIES * size;
    if (table < pool || table >= end)
        return index >= 0; // a table of its own: only a negative index is wrong
    const int64_t at = (int64_t)table + index * size;
    return index >= 0 && at + size <= (int64_t)end;
}

uint32_t colour_byte(double v) { return (uint32_t)title_x87_trunc32(v * guest_ldf32(COLOUR_SCALE)) & 0xFF; }

void toggles_on(uint32_t flags)
{
    if (flags & OBJ_FLAG_STATE_108)
        render_state_set(DRAW_RS_108, 7);
    if (flags & OBJ_FLAG_STATE_107)
        render_state_set(DRAW_RS_107, 0);
    if (flags & OBJ_FLAG_STATE_99)
        render_state_set(DRAW_RS_99, 0x20000);
    if (flags & OBJ_FLAG_STATE_98)
        render_state_set(DRAW_RS_98, 0x10000);
}

void toggles_off(uint32_t flags)
{
    if (flags & OBJ_FLAG_STATE_108)
        render_state_set(DRAW_RS_108, 3);
    if (flags & OBJ_FLAG_STATE_107)
        render_state_set(DRAW_RS_107, 1);
    if (flags & OBJ_FLAG_STATE_99)
        render_state_set(DRAW_RS_99, 0);
    if (flags & OBJ_FLAG_STATE_98)
        render_state_set(DRAW_RS_98, 0);
}

void part_draw(guest_addr obj, guest_addr node)
{
    const int32_t index = (int32_t)guest_ld32(node + NODE_PART);
    if (index == -1)
        return;
    const guest_addr table = guest_ld32(guest_ld32(obj + OBJ_DESCRIPTOR) + DESC_PARTS);
    if (!inside_pool(table, index, PART_RECORD_SIZE, PART_POOL)) {
        draw_report_once(s_part_reported, "model part index outside its table: part not drawn", node);
        return;
    }
    const guest_addr part = table + PART_RECORD_SIZE * (uint32_t)index;
    const uint32_t mesh = guest_ld32(part + PART_MESH);
    if (mesh == 0xFFFFFFFF)
        return;
    const uint32_t part_flags = guest_ld32(part + PART_FLAGS);
    const bool half = (part_flags & PART_FLAG_HALF_ALPHA) != 0;
    const uint32_t factor = guest_ld32(COLOUR_FACTOR_WORD);
    if (half)
        render_state_set(DRAW_RS_COLOUR_FACTOR, ((factor >> 25) << 24) | (factor & 0xFFFFFF));
    object_part_states_set(part_flags, guest_ld32(obj + OBJ_DISPLAY_FLAGS), guest_ld32(obj + OBJ_OFFSET_U),
                           guest_ld32(obj + OBJ_OFFSET_V));
    title_callee_call(callee_gfx_model_draw, GUEST_CONV_CDECL, {mesh, 0});
    if (half)
        render_state_set(DRAW_RS_COLOUR_FACTOR, factor);
}

void draw_list(uint8_t list)
{
    if (list >= OBJECT_LISTS)
        return;
    guest_addr obj = object_list_head(list);
    for (uint32_t n = 0; obj != 0; n++) {
        if (n == DRAW_WALK_LIMIT) {
            draw_report_once(s_walk_reported, "object list without an end: drawing stopped", obj);
            return;
        }
        if (guest_ld8(obj + OBJ_ACTIVE) != 0 && guest_ld32(obj + OBJ_DESCRIPTOR) != 0) {
            const guest_addr routine = guest_ld32(obj + OBJ_DISPLAY_ROUTINE);
            if (routine != 0)
                guest_call_indirect(routine, GUEST_CONV_CDECL, {obj});
            object_display_draw(obj, list);
        }
        obj = guest_ld32(obj + OBJ_NEXT);
    }
}

} // namespace

GUEST_FUNCTION(object_field28_set)
{
    const guest_addr obj = guest_arg32(0);
    const uint32_t routine = guest_arg32(1);
    guest_st32(obj + OBJ_DISPLAY_ROUTINE, routine);
}

GUEST_FUNCTION(object_field84_get)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = guest_ld32(obj + OBJ_DESCRIPTOR);
}

GUEST_FUNCTION(object_draw_dispatch) { draw_list((uint8_t)guest_cpu()->eax); }

GUEST_FUNCTION(object_draw_dispatch_tail) { draw_list((uint8_t)guest_cpu()->eax); }

void object_tint_apply(guest_addr obj)
{
    const uint32_t flags = guest_ld32(obj + OBJ_DISPLAY_FLAGS);
    const double fallback = guest_ldf32(DEFAULT_ALPHA);
    const double a = (flags & OBJ_FLAG_ALPHA) ? guest_ldf32(obj + OBJ_ALPHA) : fallback;
    double r = fallback, g = 1.0, b = 1.0;
    const bool colour = (flags & OBJ_FLAG_COLOUR) != 0;
    const bool tint = (flags & OBJ_FLAG_TINT) != 0;
    if (colour) {
        r = guest_ldf32(obj + OBJ_COLOUR);
        g = guest_ldf32(obj + OBJ_COLOUR + 4);
        b = guest_ldf32(obj + OBJ_COLOUR + 8);
    }
    if (colour && tint) {
        r *= guest_ldf32(TINT_RED);
        g *= guest_ldf32(TINT_GREEN);
        b *= guest_ldf32(TINT_BLUE);
    } else if (tint) {
        r = guest_ldf32(TINT_RED);
        g = guest_ldf32(TINT_GREEN);
        b = guest_ldf32(TINT_BLUE);
    }
    // No clamping: a product above 255 keeps its low 8 bits, as the title's.
    render_state_set(DRAW_RS_COLOUR_FACTOR,
                     colour_byte(a) << 24 | colour_byte(r) << 16 | colour_byte(g) << 8 | colour_byte(b));
}

void object_display_draw(guest_addr obj, uint8_t list)
{
    (void)list;
    object_tint_apply(obj);
    const uint32_t flags = guest_ld32(obj + OBJ_DISPLAY_FLAGS);
    if (flags & OBJ_FLAG_NO_MODEL)
        return;
    toggles_on(flags);
    const guest_addr table = guest_ld32(guest_ld32(obj + OBJ_DESCRIPTOR) + DESC_ROOT_NODES);
    if (table != 0) {
        const int16_t frame = (int16_t)guest_ld16(obj + OBJ_PART);
        if (inside_pool(table, frame, 4, ROOT_NODE_POOL)) {
            GuestLocals locals(MATRIX_BYTES);
            guest_copy(locals.at(0), obj + OBJ_MATRIX, MATRIX_BYTES);
            object_model_draw(obj, guest_ld32(table + 4 * (uint32_t)(int32_t)frame), locals.at(0));
        } else {
            draw_report_once(s_frame_reported, "model frame outside its root-node table: not drawn", obj);
        }
    }
    toggles_off(guest_ld32(obj + OBJ_DISPLAY_FLAGS));
}

void object_model_draw(guest_addr obj, guest_addr root, guest_addr base)
{
    GuestLocals locals(2 * MATRIX_BYTES);
    const guest_addr current = locals.at(0);
    const guest_addr world = locals.at(MATRIX_BYTES);
    guest_copy(current, base, MATRIX_BYTES);
    guest_addr node = root;
    bool first = true;
    for (uint32_t n = 0; node != 0; n++) {
        if (n == DRAW_WALK_LIMIT) {
            draw_report_once(s_walk_reported, "model node links without an end: drawing stopped", node);
            return;
        }
        // The root's own local matrix is not used.
        if (first) {
            guest_copy(world, current, MATRIX_BYTES);
            first = false;
        } else {
            guest_call_cdecl(gfn::gfx_matrix_multiply, {world, node + NODE_MATRIX, current});
        }
        render_state_set(DRAW_RS_WORLD, world);
        part_draw(obj, node);
        const guest_addr child = guest_ld32(node + NODE_CHILD);
        const guest_addr sibling = guest_ld32(node + NODE_SIBLING);
        if (child != 0) {
            node = child;
            guest_copy(current, world, MATRIX_BYTES);
        } else if (sibling != 0) {
            // The walk never climbs back: a sibling starts again from base.
            node = sibling;
            guest_copy(current, base, MATRIX_BYTES);
        } else {
            node = 0;
        }
    }
}

void object_part_states_set(uint32_t part_flags, uint32_t object_flags, uint32_t u, uint32_t v)
{
    render_state_set(DRAW_RS_13, 0);
    const uint32_t b = (part_flags & PART_FLAG_STATE_93) ? (part_flags >> 19) & 7 : 0;
    const uint32_t a = (part_flags & PART_FLAG_STATE_93) ? (part_flags >> 16) & 7 : 1;
    render_state_set(DRAW_RS_93, guest_ld32(STATE_93_TABLE_B + 4 * b) | guest_ld32(STATE_93_TABLE_A + 4 * a));
    if (!(part_flags & PART_FLAG_OFFSET))
        return;
    GuestLocals locals(MATRIX_BYTES);
    const guest_addr m = locals.at(0);
    if (object_flags & OBJ_FLAG_OFFSET) {
        title_callee_call(callee_gfx_matrix_clear, GUEST_CONV_CDECL, {m, u, v, 0});
        title_callee_call(callee_gfx_matrix_kernel_fwd, GUEST_CONV_CDECL, {m, 0, 0, 0});
    } else {
        guest_call_cdecl(gfn::gfx_matrix_identity_fwd, {m});
    }
    render_state_set(DRAW_RS_PART_TRANSFORM, m);
}

void stage_model_draw()
{
    if (guest_ld8(SCENE_BYTE) == STAGE_SCENE_NONE)
        return;
    guest_call_cdecl(gfn::camera_apply_view);
    guest_call_cdecl(gfn::gfx_matrix_push, {0});
    guest_call_cdecl(gfn::gfx_matrix_identity_current);
    guest_call_cdecl(gfn::gfx_layer_draw_setup, {guest_ld32(TINT_RED), guest_ld32(TINT_GREEN), guest_ld32(TINT_BLUE)});
    {
        // A blank object that carries only the stage's descriptor.
        GuestLocals locals((uint32_t)OBJECT_RECORD_SIZE + (uint32_t)MATRIX_BYTES);
        const guest_addr obj = locals.at(0);
        const guest_addr m = locals.at(((uint32_t)OBJECT_RECORD_SIZE + 15) & ~15u);
        const guest_addr descriptor = guest_ld32(STAGE_DESCRIPTOR);
        guest_fill(obj, 0, OBJECT_RECORD_SIZE);
        guest_st32(obj + OBJ_DESCRIPTOR, descriptor);
        guest_call_cdecl(gfn::gfx_matrix_identity_fwd, {m});
        const guest_addr table = descriptor != 0 ? guest_ld32(descriptor + DESC_ROOT_NODES) : 0;
        if (table != 0)
            object_model_draw(obj, guest_ld32(table), m);
    }
    render_state_set(DRAW_RS_108, 3);
    guest_call_cdecl(gfn::gfx_matrix_pop, {1});
}

GUEST_MODULE_LIST(title_core_draw_dispatch_functions, "title/core/draw_dispatch", TITLE_DRAW_DISPATCH_FUNCTIONS);
