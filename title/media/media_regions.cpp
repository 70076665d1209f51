// Ring buffers, linear buffers and region queues.
#include "title/media/media_regions.h"

#include <algorithm>
#include <thread>

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/media/media_threads.h"

enum : uint32_t {
    BLOCK48_BYTES = 48,
    MEDIA_RING_POOL_BYTES = MEDIA_RINGS * MEDIA_RING_BYTES,
    MEDIA_LINEAR_POOL_BYTES = MEDIA_LINEARS * MEDIA_LINEAR_BYTES,
    MEDIA_QUEUE_POOL_BYTES = MEDIA_QUEUES * MEDIA_QUEUE_BYTES,
    MEDIA_QUEUE_SIDES = 4,
    // A queue's node walk never goes further than this many nodes.
    MEDIA_QUEUE_WALK_MAX = 1u << 16,
};

namespace {

// The media guard count brackets the methods; it gives no exclusion.
struct Guard {
    Guard() { guest_st32(MEDIA_GUARD_COUNT, guest_ld32(MEDIA_GUARD_COUNT) + 1); }
    ~Guard() { guest_st32(MEDIA_GUARD_COUNT, guest_ld32(MEDIA_GUARD_COUNT) - 1); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

void region_set(guest_addr region, uint32_t address, int32_t length)
{
    guest_st32(region + REGION_ADDRESS, address);
    guest_st32(region + REGION_LENGTH, (uint32_t)length);
}

void error_call(guest_addr routine_word, guest_addr context_word)
{
    if (const uint32_t routine = guest_ld32(routine_word))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(context_word), MEDIA_MISUSE});
}

// ---- ring ----

void ring_error(guest_addr ring) { error_call(ring + RING_ERROR, ring + RING_ERROR_CONTEXT); }

// The offset and pool words of a side, or false for another side.
bool ring_side(guest_addr ring, uint32_t side, guest_addr* offset, guest_addr* pool)
{
    if (side == 0) {
        *offset = ring + RING_WRITE;
        *pool = ring + RING_FREE;
    } else if (side == 1) {
        *offset = ring + RING_READ;
        *pool = ring + RING_DATA;
    } else {
        return false;
    }
    return true;
}

int32_t ring_available(guest_addr ring, guest_addr offset, guest_addr pool)
{
    const int32_t contiguous = ld_i32(ring + RING_SIZE) + ld_i32(ring + RING_MIRROR) - ld_i32(offset);
    return std::min(ld_i32(pool), contiguous);
}

// ---- queue ----

void queue_error(guest_addr q) { error_call(q + MQ_ERROR, q + MQ_ERROR_CONTEXT); }

guest_addr queue_side(guest_addr q, uint32_t side) { return q + MQ_SIDES + 4 * side; }

guest_addr queue_take_node(guest_addr q)
{
    const guest_addr node = guest_ld32(q + MQ_FREE);
    if (node)
        guest_st32(q + MQ_FREE, guest_ld32(node + NODE_NEXT));
    return node;
}

void queue_give_node(guest_addr q, guest_addr node)
{
    guest_st32(node + NODE_NEXT, guest_ld32(q + MQ_FREE));
    guest_st32(q + MQ_FREE, node);
}

guest_addr queue_last(guest_addr head)
{
    guest_addr n = head;
    for (uint32_t i = 0; n && guest_ld32(n + NODE_NEXT) && i < MEDIA_QUEUE_WALK_MAX; i++)
        n = guest_ld32(n + NODE_NEXT);
    return n;
}

} // namespace

void media_region_split(guest_addr src, int32_t n, guest_addr first, guest_addr rest)
{
    const uint32_t address = guest_ld32(src + REGION_ADDRESS);
    const int32_t length = ld_i32(src + REGION_LENGTH);
    const int32_t head = std::min(length, n);
    const int32_t tail = length - head;
    region_set(first, address, head);
    region_set(rest, tail != 0 ? address + (uint32_t)head : 0, tail);
}

// ---- ring buffer --------------------------------------------------------------------------

// The default error routine looped for ever on the console; a report and a
// return let the misuse show instead of hanging the thread.
GUEST_FUNCTION(media_ring_default_error)
{
    const uint32_t context = guest_arg32(0), code = guest_arg32(1);
    media_report("ring misused (region not the last taken, or a bad side)", context, code);
}

GUEST_FUNCTION(media_ring_module_init)
{
    if (guest_ld32(MEDIA_RING_INIT_COUNT) == 0)
        guest_fill(MEDIA_RING_POOL, 0, MEDIA_RING_POOL_BYTES);
    guest_st32(MEDIA_RING_INIT_COUNT, guest_ld32(MEDIA_RING_INIT_COUNT) + 1);
}

GUEST_FUNCTION(media_ring_create)
{
    const guest_addr buffer = guest_arg32(0);
    const uint32_t size = guest_arg32(1), mirror = guest_arg32(2);
    Guard guard;
    guest_addr ring = 0;
    for (uint32_t i = 0; i < MEDIA_RINGS && !ring; i++)
        if (guest_ld32(MEDIA_RING_POOL + i * MEDIA_RING_BYTES + RING_USED) == 0)
            ring = MEDIA_RING_POOL + i * MEDIA_RING_BYTES;
    if (ring) {
        guest_st32(ring + RING_METHODS, MEDIA_RING_METHODS);
        guest_st32(ring + RING_USED, 1);
        guest_st32(ring + RING_IDENTITY, MEDIA_RING_IDENTITY);
        guest_st32(ring + RING_BUFFER, buffer);
        guest_st32(ring + RING_SIZE, size);
        guest_st32(ring + RING_MIRROR, mirror);
        guest_st32(ring + RING_ERROR, gfn::media_ring_default_error.addr);
        guest_st32(ring + RING_ERROR_CONTEXT, ring);
        guest_st32(ring + RING_DATA, 0);
        guest_st32(ring + RING_FREE, size);
        guest_st32(ring + RING_WRITE, 0);
        guest_st32(ring + RING_READ, 0);
    }
    guest_cpu()->eax = ring;
}

GUEST_FUNCTION(media_ring_destroy)
{
    const guest_addr ring = guest_arg32(0);
    Guard guard;
    if (ring)
        guest_fill(ring, 0, MEDIA_RING_BYTES);
}

GUEST_FUNCTION(media_ring_reset)
{
    const guest_addr ring = guest_arg32(0);
    guest_st32(ring + RING_DATA, 0);
    guest_st32(ring + RING_FREE, guest_ld32(ring + RING_SIZE));
    guest_st32(ring + RING_WRITE, 0);
    guest_st32(ring + RING_READ, 0);
}

GUEST_FUNCTION(media_ring_count)
{
    const guest_addr ring = guest_arg32(0);
    const uint32_t side = guest_arg32(1);
    guest_addr offset, pool;
    if (!ring_side(ring, side, &offset, &pool)) {
        ring_error(ring);
        guest_cpu()->eax = 0;
        return;
    }
    guest_cpu()->eax = guest_ld32(pool);
}

GUEST_FUNCTION(media_ring_take)
{
    const guest_addr ring = guest_arg32(0), region = guest_arg32(3);
    const uint32_t side = guest_arg32(1);
    const int32_t wanted = (int32_t)guest_arg32(2);
    Guard guard;
    guest_addr offset, pool;
    if (!ring_side(ring, side, &offset, &pool)) {
        region_set(region, 0, 0);
        ring_error(ring);
        return;
    }
    const int32_t n = std::min(ring_available(ring, offset, pool), wanted);
    const int32_t size = ld_i32(ring + RING_SIZE);
    region_set(region, guest_ld32(ring + RING_BUFFER) + guest_ld32(offset), n);
    // A ring of size 0 has no offsets to move: keep them at 0.
    const int32_t moved = ld_i32(offset) + n;
    guest_st32(offset, size > 0 ? (uint32_t)(((moved % size) + size) % size) : 0);
    guest_st32(pool, (uint32_t)(ld_i32(pool) - n));
}

GUEST_FUNCTION(media_ring_put)
{
    const guest_addr ring = guest_arg32(0), region = guest_arg32(2);
    const uint32_t side = guest_arg32(1);
    const guest_addr address = guest_ld32(region + REGION_ADDRESS);
    const int32_t length = ld_i32(region + REGION_LENGTH);
    if (side > 1) {
        Guard guard;
        region_set(region, 0, 0);
        ring_error(ring);
        return;
    }
    if (length <= 0 || address == 0)
        return;
    Guard guard;
    if (side == 0) {
        guest_st32(ring + RING_FREE, (uint32_t)(ld_i32(ring + RING_FREE) + length));
        return;
    }
    guest_st32(ring + RING_DATA, (uint32_t)(ld_i32(ring + RING_DATA) + length));
    const guest_addr buffer = guest_ld32(ring + RING_BUFFER);
    const int32_t size = ld_i32(ring + RING_SIZE), mirror = ld_i32(ring + RING_MIRROR);
    const int32_t off = (int32_t)(address - buffer);
    if (off >= 0 && off < mirror)
        guest_copy(buffer + (uint32_t)size + (uint32_t)off, address, (uint32_t)std::min(length, mirror - off));
    if (off + length > size) {
        const int32_t count = std::min(length, off + length - size);
        guest_copy(buffer, buffer + (uint32_t)(off + length - count), (uint32_t)count);
    }
}

GUEST_FUNCTION(media_ring_unget)
{
    const guest_addr ring = guest_arg32(0), region = guest_arg32(2);
    const uint32_t side = guest_arg32(1);
    const guest_addr address = guest_ld32(region + REGION_ADDRESS);
    const int32_t length = ld_i32(region + REGION_LENGTH);
    guest_addr offset, pool;
    if (!ring_side(ring, side, &offset, &pool)) {
        Guard guard;
        region_set(region, 0, 0);
        ring_error(ring);
        return;
    }
    if (length <= 0 || address == 0)
        return;
    Guard guard;
    const int32_t size = ld_i32(ring + RING_SIZE);
    if (size <= 0) {
        ring_error(ring);
        return;
    }
    const int32_t candidate = (((ld_i32(offset) - length + size) % size) + size) % size;
    const int32_t at = (((int32_t)(address - guest_ld32(ring + RING_BUFFER)) % size) + size) % size;
    if (at != candidate) {
        ring_error(ring);
        return;
    }
    guest_st32(offset, (uint32_t)candidate);
    guest_st32(pool, (uint32_t)(ld_i32(pool) + length));
}

GUEST_FUNCTION(media_ring_can_take)
{
    const guest_addr ring = guest_arg32(0), result = guest_arg32(3);
    const uint32_t side = guest_arg32(1);
    const int32_t wanted = (int32_t)guest_arg32(2);
    Guard guard;
    guest_addr offset, pool;
    int32_t n = 0;
    if (ring_side(ring, side, &offset, &pool))
        n = std::min(ring_available(ring, offset, pool), wanted);
    else
        ring_error(ring);
    guest_st32(result, (uint32_t)n);
    guest_cpu()->eax = n == wanted ? 1 : 0;
}

GUEST_FUNCTION(media_ring_base) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + RING_BUFFER); }
GUEST_FUNCTION(media_ring_size) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + RING_SIZE); }
GUEST_FUNCTION(media_ring_mirror_size) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + RING_MIRROR); }

// ---- linear buffer -------------------------------------------------------------------------

namespace {
void linear_error(guest_addr b) { error_call(b + LIN_ERROR, b + LIN_ERROR_CONTEXT); }
} // namespace

GUEST_FUNCTION(media_linear_module_init)
{
    if (guest_ld32(MEDIA_LINEAR_INIT_COUNT) == 0)
        guest_fill(MEDIA_LINEAR_POOL, 0, MEDIA_LINEAR_POOL_BYTES);
    guest_lock_add32(MEDIA_LINEAR_INIT_COUNT, 1);
}

GUEST_FUNCTION(media_linear_release)
{
    if (const guest_addr b = guest_arg32(0))
        guest_fill(b, 0, MEDIA_LINEAR_BYTES);
}

GUEST_FUNCTION(media_linear_set_error_callback)
{
    const guest_addr b = guest_arg32(0);
    guest_st32(b + LIN_ERROR, guest_arg32(1));
    guest_st32(b + LIN_ERROR_CONTEXT, guest_arg32(2));
}

GUEST_FUNCTION(media_linear_set_error_context) { guest_st32(guest_arg32(0) + LIN_ERROR_CONTEXT, guest_arg32(1)); }

GUEST_FUNCTION(media_linear_rewind)
{
    const guest_addr b = guest_arg32(0);
    guest_st32(b + LIN_READABLE, guest_ld32(b + LIN_SIZE));
    guest_st32(b + LIN_OFFSET, 0);
}

GUEST_FUNCTION(media_linear_count)
{
    const guest_addr b = guest_arg32(0);
    const uint32_t side = guest_arg32(1);
    uint32_t n = 0;
    if (side == 1)
        n = guest_ld32(b + LIN_READABLE);
    else if (side != 0)
        linear_error(b);
    guest_cpu()->eax = n;
}

GUEST_FUNCTION(media_linear_take)
{
    const guest_addr b = guest_arg32(0), region = guest_arg32(3);
    const uint32_t side = guest_arg32(1);
    const int32_t wanted = (int32_t)guest_arg32(2);
    Guard guard;
    if (side != 1) {
        region_set(region, 0, 0);
        if (side != 0)
            linear_error(b);
        return;
    }
    const int32_t n = std::min(ld_i32(b + LIN_READABLE), wanted);
    region_set(region, guest_ld32(b + LIN_BLOCK) + guest_ld32(b + LIN_OFFSET), n);
    guest_lock_add32(b + LIN_OFFSET, (uint32_t)n);
    guest_st32(b + LIN_READABLE, (uint32_t)(ld_i32(b + LIN_READABLE) - n));
}

GUEST_FUNCTION(media_linear_unget)
{
    const guest_addr b = guest_arg32(0), region = guest_arg32(2);
    const uint32_t side = guest_arg32(1);
    if (ld_i32(region + REGION_LENGTH) <= 0 || guest_ld32(region + REGION_ADDRESS) == 0)
        return;
    Guard guard;
    if (side > 1) {
        region_set(region, 0, 0);
        linear_error(b);
    }
}

GUEST_FUNCTION(media_linear_put)
{
    const guest_addr b = guest_arg32(0), region = guest_arg32(2);
    const uint32_t side = guest_arg32(1);
    const guest_addr address = guest_ld32(region + REGION_ADDRESS);
    const int32_t length = ld_i32(region + REGION_LENGTH);
    if (length <= 0 || address == 0)
        return;
    Guard guard;
    if (side == 0) {
        linear_error(b);
        return;
    }
    if (side != 1) {
        region_set(region, 0, 0);
        linear_error(b);
        return;
    }
    const int32_t offset = std::max(ld_i32(b + LIN_OFFSET) - length, 0);
    guest_st32(b + LIN_OFFSET, (uint32_t)offset);
    guest_st32(b + LIN_READABLE, (uint32_t)std::min(ld_i32(b + LIN_READABLE) + length, ld_i32(b + LIN_SIZE)));
    if (offset != (int32_t)(address - guest_ld32(b + LIN_BLOCK)))
        linear_error(b);
}

GUEST_FUNCTION(media_linear_can_take)
{
    const guest_addr b = guest_arg32(0), result = guest_arg32(3);
    const uint32_t side = guest_arg32(1);
    const int32_t wanted = (int32_t)guest_arg32(2);
    Guard guard;
    int32_t n = 0;
    if (side == 1)
        n = std::min(ld_i32(b + LIN_READABLE), wanted);
    else if (side != 0)
        linear_error(b);
    guest_st32(result, (uint32_t)n);
    guest_cpu()->eax = n == wanted ? 1 : 0;
}

GUEST_FUNCTION(media_block48_clear)
{
    const guest_addr record = guest_arg32(0);
    if (!record)
        return;
    media_lock_take();
    guest_fill(record, 0, BLOCK48_BYTES);
    media_lock_give();
}

// ---- region queue --------------------------------------------------------------------------

GUEST_FUNCTION(media_queue_module_init)
{
    if (guest_ld32(MEDIA_QUEUE_INIT_COUNT) == 0)
        guest_fill(MEDIA_QUEUE_POOL, 0, MEDIA_QUEUE_POOL_BYTES);
    guest_lock_add32(MEDIA_QUEUE_INIT_COUNT, 1);
}

GUEST_FUNCTION(media_queue_destroy)
{
    if (const guest_addr q = guest_arg32(0))
        guest_fill(q, 0, MEDIA_QUEUE_BYTES);
}

GUEST_FUNCTION(media_queue_identity) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + MQ_IDENTITY); }

GUEST_FUNCTION(media_queue_set_error_callback)
{
    const guest_addr q = guest_arg32(0);
    guest_st32(q + MQ_ERROR, guest_arg32(1));
    guest_st32(q + MQ_ERROR_CONTEXT, guest_arg32(2));
}

GUEST_FUNCTION(media_queue_reset)
{
    const guest_addr q = guest_arg32(0);
    const guest_addr nodes = guest_ld32(q + MQ_NODES);
    const int32_t count = ld_i32(q + MQ_NODE_COUNT);
    Guard guard;
    for (int32_t k = 0; k < count && (uint32_t)k < MEDIA_QUEUE_WALK_MAX; k++) {
        const guest_addr n = nodes + (uint32_t)k * MQ_NODE_BYTES;
        guest_st32(n + NODE_NEXT, k + 1 < count ? n + MQ_NODE_BYTES : 0);
        guest_st32(n + NODE_ADDRESS, 0);
        guest_st32(n + NODE_LENGTH, 0);
    }
    guest_st32(q + MQ_FREE, count > 0 ? nodes : 0);
    for (uint32_t s = 0; s < MEDIA_QUEUE_SIDES; s++)
        guest_st32(queue_side(q, s), 0);
}

GUEST_FUNCTION(media_queue_count)
{
    const guest_addr q = guest_arg32(0);
    const uint32_t side = guest_arg32(1);
    if (side >= MEDIA_QUEUE_SIDES) {
        queue_error(q);
        guest_cpu()->eax = 0;
        return;
    }
    int32_t sum = 0;
    guest_addr n = guest_ld32(queue_side(q, side));
    for (uint32_t i = 0; n && i < MEDIA_QUEUE_WALK_MAX; i++, n = guest_ld32(n + NODE_NEXT))
        sum += ld_i32(n + NODE_LENGTH);
    guest_cpu()->eax = (uint32_t)sum;
}

GUEST_FUNCTION(media_queue_take)
{
    const guest_addr q = guest_arg32(0), region = guest_arg32(3);
    const uint32_t side = guest_arg32(1);
    const int32_t wanted = (int32_t)guest_arg32(2);
    if (side >= MEDIA_QUEUE_SIDES) {
        queue_error(q);
        region_set(region, 0, 0);
        return;
    }
    Guard guard;
    const guest_addr head = guest_ld32(queue_side(q, side));
    if (!head) {
        region_set(region, 0, 0);
        return;
    }
    const int32_t length = ld_i32(head + NODE_LENGTH);
    if (length <= wanted) {
        const uint32_t address = guest_ld32(head + NODE_ADDRESS);
        guest_st32(queue_side(q, side), guest_ld32(head + NODE_NEXT));
        queue_give_node(q, head);
        region_set(region, address, length);
    } else if (guest_ld8(q + MQ_MODE) == 1) {
        media_region_split(head + NODE_ADDRESS, wanted, region, head + NODE_ADDRESS);
    } else {
        region_set(region, 0, 0);
    }
}

namespace {

void queue_insert(bool at_front)
{
    const guest_addr q = guest_arg32(0), region = guest_arg32(2);
    const uint32_t side = guest_arg32(1);
    if (side >= MEDIA_QUEUE_SIDES) {
        queue_error(q);
        return;
    }
    const guest_addr address = guest_ld32(region + REGION_ADDRESS);
    const int32_t length = ld_i32(region + REGION_LENGTH);
    if (length <= 0 || address == 0)
        return;
    Guard guard;
    const guest_addr head = guest_ld32(queue_side(q, side));
    const bool merging = guest_ld8(q + MQ_MODE) == 1;
    if (merging && head) {
        if (!at_front) {
            const guest_addr last = queue_last(head);
            if (guest_ld32(last + NODE_ADDRESS) + guest_ld32(last + NODE_LENGTH) == address) {
                guest_st32(last + NODE_LENGTH, (uint32_t)(ld_i32(last + NODE_LENGTH) + length));
                return;
            }
        } else if (address + (uint32_t)length == guest_ld32(head + NODE_ADDRESS)) {
            guest_st32(head + NODE_ADDRESS, address);
            guest_st32(head + NODE_LENGTH, (uint32_t)(ld_i32(head + NODE_LENGTH) + length));
            return;
        }
    }
    const guest_addr node = queue_take_node(q);
    if (!node) {
        queue_error(q);
        return;
    }
    guest_st32(node + NODE_ADDRESS, address);
    guest_st32(node + NODE_LENGTH, (uint32_t)length);
    if (at_front) {
        guest_st32(node + NODE_NEXT, head);
        guest_st32(queue_side(q, side), node);
    } else {
        guest_st32(node + NODE_NEXT, 0);
        if (head)
            guest_st32(queue_last(head) + NODE_NEXT, node);
        else
            guest_st32(queue_side(q, side), node);
    }
}

} // namespace

GUEST_FUNCTION(media_queue_put) { queue_insert(false); }
GUEST_FUNCTION(media_queue_unget) { queue_insert(true); }

GUEST_FUNCTION(media_queue_can_take)
{
    const guest_addr q = guest_arg32(0), result = guest_arg32(3);
    const uint32_t side = guest_arg32(1);
    const int32_t wanted = (int32_t)guest_arg32(2);
    guest_st32(result, 0);
    if (side >= MEDIA_QUEUE_SIDES) {
        queue_error(q);
        guest_cpu()->eax = 0;
        return;
    }
    const guest_addr head = guest_ld32(queue_side(q, side));
    if (!head) {
        guest_cpu()->eax = 0;
        return;
    }
    const int32_t length = ld_i32(head + NODE_LENGTH);
    guest_st32(result, (uint32_t)length);
    const bool ok = guest_ld8(q + MQ_MODE) == 1 ? length >= wanted : length == wanted;
    guest_cpu()->eax = ok ? 1 : 0;
}

GUEST_MODULE_LIST(title_media_region_functions, "title/media/regions", TITLE_MEDIA_REGION_FUNCTIONS);
