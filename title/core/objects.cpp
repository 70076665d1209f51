#include "title/core/objects.h"

#include <cmath>

#include "runtime/core/title_hooks.h"

namespace {

guest_addr list_head(uint8_t list) { return OBJECT_LIST_HEADS + 4u * list; }
guest_addr list_tail(uint8_t list) { return OBJECT_LIST_TAILS + 4u * list; }
guest_addr list_count(uint8_t list) { return OBJECT_LIST_COUNTS + 2u * list; }

void add16(guest_addr a, int delta) { guest_st16(a, (uint16_t)(guest_ld16(a) + delta)); }

void zero_words(guest_addr a, uint32_t words)
{
    for (uint32_t i = 0; i < words; i++)
        guest_st32(a + 4 * i, 0);
}

// Both link-at-an-end routines: an empty list takes r as head and tail.
bool link_into_empty(uint8_t list, guest_addr r)
{
    if (guest_ld32(list_head(list)) != 0 || guest_ld32(list_tail(list)) != 0)
        return false;
    guest_st32(list_head(list), r);
    guest_st32(list_tail(list), r);
    return true;
}

} // namespace

void object_pool_init()
{
    guest_st32(OBJECT_FREE_HEAD, OBJECT_POOL);
    guest_st32(OBJECT_FREE_TAIL, object_record_at(OBJECT_POOL_RECORDS - 1));
    for (uint32_t n = 0; n < OBJECT_POOL_RECORDS; n++) {
        const guest_addr r = object_record_at(n);
        guest_fill(r, 0, OBJECT_RECORD_SIZE);
        if (n + 1 < OBJECT_POOL_RECORDS)
            guest_st32(r + OBJ_PREV, object_record_at(n + 1));
    }
    for (uint8_t l = 0; l < OBJECT_LIST_COUNT; l++) {
        guest_st16(list_count(l), 0);
        guest_st32(list_tail(l), 0);
        guest_st32(list_head(l), 0);
    }
    guest_st16(OBJECT_ORDINARY_COUNT, (uint16_t)(OBJECT_POOL_RECORDS - (uint32_t)OBJECT_RESERVED));
    guest_st16(OBJECT_FREE_COUNT, OBJECT_POOL_RECORDS);
}

GUEST_FUNCTION(object_alloc_core)
{
    const uint32_t reference = guest_arg32(0);
    const uint8_t list = (uint8_t)guest_arg32(1);
    const uint8_t mode = (uint8_t)guest_arg32(2);
    uint32_t result = 0;
    if (guest_ld16(OBJECT_FREE_COUNT) != 0) {
        const guest_addr r = guest_ld32(OBJECT_FREE_HEAD);
        guest_st32(OBJECT_FREE_HEAD, guest_ld32(r + OBJ_PREV));
        add16(OBJECT_ORDINARY_COUNT, -1);
        add16(OBJECT_FREE_COUNT, -1);
        if (guest_ld16(OBJECT_FREE_COUNT) == 0)
            guest_st32(OBJECT_FREE_TAIL, 0);
        add16(list_count(list), 1);
        guest_fill(r, 0, OBJECT_RECORD_SIZE);
        guest_st8(r + OBJ_LIST, list);
        const guest_addr link = guest_ld32(OBJECT_LINK_TABLE + 4u * mode);
        guest_call_indirect(link, GUEST_CONV_CDECL, {reference, r, list});
        result = r;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(object_alloc)
{
    const uint32_t reference = guest_arg32(0);
    const uint32_t list = guest_arg32(1);
    const uint32_t mode = guest_arg32(2);
    uint32_t result = 0;
    if ((int16_t)guest_ld16(OBJECT_ORDINARY_COUNT) > 0)
        result = guest_call_cdecl(gfn::object_alloc_core, {reference, list, mode});
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(object_free)
{
    const guest_addr r = guest_arg32(0);
    guest_st8(r + OBJ_ACTIVE, 0);
    const uint8_t list = guest_ld8(r + OBJ_LIST);
    const guest_addr prev = guest_ld32(r + OBJ_PREV);
    const guest_addr next = guest_ld32(r + OBJ_NEXT);
    if (prev != 0 && next != 0) {
        guest_st32(prev + OBJ_NEXT, next);
        guest_st32(next + OBJ_PREV, prev);
    } else if (prev != 0) {
        guest_st32(list_tail(list), prev);
        guest_st32(prev + OBJ_NEXT, 0);
    } else {
        guest_st32(list_head(list), next);
        if (next == 0)
            guest_st32(list_tail(list), 0);
        else
            guest_st32(next + OBJ_PREV, 0);
    }
    add16(list_count(list), -1);
    // To the back of the free list; +0x0C keeps the former next record, so a
    // list walk that freed r goes on from it.
    const guest_addr tail = guest_ld32(OBJECT_FREE_TAIL);
    if (tail == 0)
        guest_st32(OBJECT_FREE_HEAD, r);
    else
        guest_st32(tail + OBJ_PREV, r);
    guest_st32(r + OBJ_PREV, 0);
    add16(OBJECT_ORDINARY_COUNT, 1);
    add16(OBJECT_FREE_COUNT, 1);
    guest_st32(OBJECT_FREE_TAIL, r);
}

GUEST_FUNCTION(object_list_free_all)
{
    const uint8_t list = (uint8_t)guest_arg32(0);
    for (guest_addr r = guest_ld32(list_head(list)); r != 0; r = guest_ld32(r + OBJ_NEXT))
        guest_call_cdecl(gfn::object_free, {r});
    guest_st32(list_head(list), 0);
    guest_st32(list_tail(list), 0);
    guest_st16(list_count(list), 0);
}

GUEST_FUNCTION(object_list_run)
{
    const uint8_t list = (uint8_t)guest_arg32(0);
    for (guest_addr r = guest_ld32(list_head(list)); r != 0; r = guest_ld32(r + OBJ_NEXT))
        guest_call_indirect(guest_ld32(r + OBJ_ROUTINE), GUEST_CONV_CDECL, {r});
}

GUEST_FUNCTION(object_link_head)
{
    const guest_addr r = guest_arg32(1);
    const uint8_t list = (uint8_t)guest_arg32(2);
    hook_object_list_insert(0);
    if (link_into_empty(list, r))
        return;
    const guest_addr head = guest_ld32(list_head(list));
    guest_st32(r + OBJ_PREV, 0);
    guest_st32(r + OBJ_NEXT, head);
    guest_st32(head + OBJ_PREV, r);
    guest_st32(list_head(list), r);
}

GUEST_FUNCTION(object_link_tail)
{
    const guest_addr r = guest_arg32(1);
    const uint8_t list = (uint8_t)guest_arg32(2);
    hook_object_list_insert(1);
    if (link_into_empty(list, r))
        return;
    const guest_addr tail = guest_ld32(list_tail(list));
    guest_st32(r + OBJ_NEXT, 0);
    guest_st32(r + OBJ_PREV, tail);
    guest_st32(tail + OBJ_NEXT, r);
    guest_st32(list_tail(list), r);
}

GUEST_FUNCTION(object_insert_before)
{
    const guest_addr ref = guest_arg32(0);
    const guest_addr r = guest_arg32(1);
    const uint8_t list = (uint8_t)guest_arg32(2);
    const guest_addr prev = guest_ld32(ref + OBJ_PREV);
    guest_st32(r + OBJ_NEXT, ref);
    guest_st32(r + OBJ_PREV, prev);
    if (prev != 0)
        guest_st32(prev + OBJ_NEXT, r);
    else
        guest_st32(list_head(list), r);
    guest_st32(ref + OBJ_PREV, r);
}

GUEST_FUNCTION(object_insert_after)
{
    const guest_addr ref = guest_arg32(0);
    const guest_addr r = guest_arg32(1);
    const uint8_t list = (uint8_t)guest_arg32(2);
    const guest_addr next = guest_ld32(ref + OBJ_NEXT);
    guest_st32(r + OBJ_PREV, ref);
    if (next != 0) {
        guest_st32(r + OBJ_NEXT, next);
        guest_st32(next + OBJ_PREV, r);
    } else {
        guest_st32(r + OBJ_NEXT, 0);
        guest_st32(list_tail(list), r);
    }
    guest_st32(ref + OBJ_NEXT, r);
}

GUEST_FUNCTION(scene_reset)
{
    object_pool_init();
    guest_st32(SCENE_RESET_WORD_A, 0);
    guest_st32(SCENE_RESET_WORD_B, 0);
    zero_words(CAMERA_BLOCK, CAMERA_BLOCK_WORDS);
    zero_words(FOG_BLOCK, FOG_BLOCK_WORDS);
    zero_words(TINT_BLOCK, TINT_BLOCK_WORDS);
    for (guest_addr a : {SCREEN_FLASH_A, SCREEN_FLASH_B, SCREEN_FLASH_C, SCREEN_FLASH_D, SCREEN_FLASH_E})
        guest_st32(a, 0);
    guest_st8(SCENE_RESET_BYTE_A, 0);
    guest_st8(SCENE_RESET_BYTE_B, 0);
}

GUEST_FUNCTION(float_abs)
{
    const float x = guest_argf32(0);
    guest_fpush(std::fabs((double)x));
}

GUEST_MODULE_LIST(title_core_object_functions, "title/core/objects", TITLE_OBJECT_FUNCTIONS);
