#include "title/core/draw_layers.h"
#include "title/core/objects.h"

#include <atomic>
#include <cstdio>

namespace {

// Effects copy their parent's layer byte and can produce 255 from layer 0;
// the title would then write far past the table. Such objects are not drawn.
std::atomic<bool> s_bad_layer_reported{false};

void report_bad_layer(guest_addr r, int8_t layer)
{
    if (s_bad_layer_reported.exchange(true))
        return;
    std::fprintf(stderr, "[TITLE] object 0x%08X on draw layer %d (not 0-15): not drawn\n", r, layer);
}

} // namespace

GUEST_FUNCTION(draw_layers_clear)
{
    for (uint32_t i = 0; i < DRAW_LAYERS; i += 4)
        guest_st32(DRAW_LAYER_COUNTS + i, 0);
}

void draw_layer_add(guest_addr r)
{
    if (guest_ld8(r + OBJ_LIST) > DRAW_LAYER_LAST_LIST || guest_ld8(r + OBJ_ACTIVE) == 0)
        return;
    const int8_t layer = (int8_t)guest_ld8(r + OBJ_LAYER);
    if (layer < 0 || layer >= (int)DRAW_LAYERS) {
        report_bad_layer(r, layer);
        return;
    }
    const guest_addr count_at = DRAW_LAYER_COUNTS + (uint32_t)layer;
    const int8_t n = (int8_t)guest_ld8(count_at);
    if (n >= (int)DRAW_LAYER_CAPACITY)
        return;
    // A negative count (title data gone wrong) would index before the layer.
    const uint32_t count = n < 0 ? 0 : (uint32_t)n;
    guest_st8(count_at, (uint8_t)(count + 1));
    guest_st32(draw_layer_entry((uint32_t)layer, count), r);
    // Insertion from the back: equal priorities keep the order of adding.
    const int8_t priority = (int8_t)guest_ld8(r + OBJ_PRIORITY);
    for (uint32_t j = count; j >= 1; j--) {
        const guest_addr q = guest_ld32(draw_layer_entry((uint32_t)layer, j - 1));
        if ((int8_t)guest_ld8(q + OBJ_PRIORITY) <= priority)
            break;
        guest_st32(draw_layer_entry((uint32_t)layer, j), q);
        guest_st32(draw_layer_entry((uint32_t)layer, j - 1), r);
    }
}

GUEST_FUNCTION(object_list_draw_add)
{
    const uint8_t list = (uint8_t)guest_arg32(0);
    for (guest_addr r = guest_ld32(OBJECT_LIST_HEADS + 4u * list); r != 0; r = guest_ld32(r + OBJ_NEXT)) {
        // The title first passes r to an empty routine that returns 0.
        if (guest_ld8(r + OBJ_ACTIVE) != 0)
            draw_layer_add(r);
    }
}

GUEST_MODULE_LIST(title_core_draw_layer_functions, "title/core/draw_layers", TITLE_DRAW_LAYER_FUNCTIONS);
