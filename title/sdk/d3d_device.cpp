// The device: its record in guest memory, the push-buffer ring the runtime's
// push-buffer thread walks, kick and fences, the vertical blank, clear,
// targets and the flip.
//
// Ring: PUT is first published at the ring's base and never walked (the
// push-buffer thread remembers the first PUT), so the ring stays within the
// walker's reach of base + 512 KiB. At its end a jump word leads back to the
// base; words are only overwritten after GET has passed them.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "title/sdk/d3d.h"

enum : uint32_t {
    D3D_RING_BYTES = 0x80000,
    D3D_RING_SKIP = 0x1000,
    D3D_FENCE_WAIT_MS = 5000,
    D3D_SURFACE_FORMAT_A8R8G8B8 = 0x08,
    D3D_SURFACE_ZETA_Z24S8 = 0x20,
    D3D_SURFACE_LINEAR = 0x100,
    D3D_MAX_WIDTH = 1280, // the runtime's host depth buffer
    D3D_MAX_HEIGHT = 1024,
    D3D_FLIPS_IN_FLIGHT = 2,
    D3DERR_INVALIDCALL = 0x8876086C,
    D3D_KE_INITIALIZE_EVENT = 108,
    D3D_KE_INITIALIZE_INTERRUPT = 109,
    D3D_KE_CONNECT_INTERRUPT = 98,
    D3D_KE_DELAY_EXECUTION = 99,
    D3D_KE_INITIALIZE_TIMER = 113,
    D3D_KE_SET_TIMER = 150,
    D3D_AV_SET_DISPLAY_MODE = 3,
    D3D_VBLANK_VECTOR = 3,
    D3D_VBLANK_IRQL = 3,
    D3D_TIMER_PERIOD_MS = 16,
};

// Present parameters (17 words) read by create_device.
enum : uint32_t {
    D3D_PP_WIDTH = 0x00,
    D3D_PP_HEIGHT = 0x04,
    D3D_PP_BACK_BUFFERS = 0x0C,
    D3D_PP_INTERVAL = 0x30,
};

static D3dDevice d3d_dev;
static bool d3d_created;
static std::atomic<uint32_t> d3d_vblanks;
static uint32_t flip_fences[D3D_FLIPS_IN_FLIGHT];

D3dDevice* d3d_device(void) { return d3d_created ? &d3d_dev : nullptr; }

static bool d3d_report_once(bool* done, const char* text, uint32_t value)
{
    if (*done)
        return false;
    *done = true;
    std::fprintf(stderr, "[SDK] d3d: %s (0x%X)\n", text, value);
    return true;
}

// ---- Ring ------------------------------------------------------------------------------

static uint32_t d3d_get(void) { return guest_ld32(D3D_DMA_GET); }

// Waits (bounded) until GET has reached the published PUT.
static void d3d_wait_idle(void)
{
    static bool reported;
    if (!nv2a_pb_enabled())
        return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(D3D_FENCE_WAIT_MS);
    while (d3d_get() != d3d_dev.ring_phys + d3d_dev.put) {
        if (std::chrono::steady_clock::now() > limit) {
            d3d_report_once(&reported, "the push buffer did not drain", d3d_get());
            return;
        }
        nv2a_pfifo_kick();
        sdk_kernel_call(SDK_KERNEL_NT_YIELD_EXECUTION, {});
    }
}

static void d3d_publish_put(void) { guest_st32(D3D_DMA_PUT, d3d_dev.ring_phys + d3d_dev.put); }

// Room for `words` words plus a jump; wraps to the base once everything
// before the jump was executed.
static guest_addr d3d_reserve(uint32_t words)
{
    const uint32_t need = words * 4 + 4;
    if (d3d_dev.write + need > d3d_dev.ring_bytes) {
        guest_st32(d3d_dev.ring_va + d3d_dev.write, d3d_dev.ring_phys | 1);
        // PUT stops at the jump; the walk from there follows it to the base.
        d3d_kick();
        d3d_wait_idle();
        d3d_dev.write = 0;
    }
    return d3d_dev.ring_va + d3d_dev.write;
}

void d3d_push_words(uint32_t method, const uint32_t* params, uint32_t count, bool non_increasing)
{
    if (!d3d_created || !count)
        return;
    while (count) {
        const uint32_t n = count > 2047 ? 2047 : count;
        guest_addr at = d3d_reserve(n + 1);
        guest_st32(at, (non_increasing ? 0x40000000u : 0u) | (n << 18) | (method & 0x1FFC));
        for (uint32_t i = 0; i < n; i++)
            guest_st32(at + 4 + 4 * i, params[i]);
        d3d_dev.write += 4 * (n + 1);
        params += n;
        count -= n;
        if (!non_increasing)
            method += 4 * n;
    }
}

void d3d_push(uint32_t method, std::initializer_list<uint32_t> params, bool non_increasing)
{
    d3d_push_words(method, params.begin(), (uint32_t)params.size(), non_increasing);
}

uint32_t d3d_kick(void)
{
    if (!d3d_created)
        return 0;
    SdkLockGuard lock(SDK_LOCK_D3D);
    d3d_dev.put = d3d_dev.write;
    // PUT first, then the fence: a fence is never published before the
    // commands it stands for are visible to the push-buffer thread.
    d3d_publish_put();
    std::atomic_thread_fence(std::memory_order_seq_cst); // keeps the two stores in this order
    d3d_dev.fence++;
    guest_st32(d3d_dev.record + D3D_DEV_FENCE, d3d_dev.fence);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    nv2a_pfifo_kick();
    return d3d_dev.fence;
}

uint32_t d3d_pending_fence(void) { return d3d_dev.fence + 1; }

uint32_t d3d_fence_done(void) { return d3d_created ? guest_ld32(d3d_dev.record + D3D_DEV_FENCE_DONE) : 0; }

void d3d_fence_wait(uint32_t fence)
{
    static bool reported;
    if (!d3d_created || !fence || !nv2a_pb_enabled())
        return;
    if ((int32_t)(fence - d3d_dev.fence) > 0)
        d3d_kick();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(D3D_FENCE_WAIT_MS);
    while ((int32_t)(d3d_fence_done() - fence) < 0) {
        if (std::chrono::steady_clock::now() > limit) {
            d3d_report_once(&reported, "fence not reached, going on", fence);
            return;
        }
        nv2a_pfifo_kick();
        sdk_kernel_call(SDK_KERNEL_NT_YIELD_EXECUTION, {});
    }
}

// ---- Creation ------------------------------------------------------------------------

static guest_addr d3d_surface_new(guest_addr va, uint32_t w, uint32_t h, uint32_t pitch, uint32_t format)
{
    D3dResource r{};
    r.kind = D3D_KIND_SURFACE;
    r.va = va;
    r.bytes = pitch * h;
    r.width = w;
    r.height = h;
    r.pitch = pitch;
    r.format = format;
    r.levels = 1;
    return d3d_resource_new(r, D3D_TYPE_SURFACE);
}

static void d3d_target_methods(guest_addr colour_va, uint32_t pitch, guest_addr zeta_va, uint32_t w, uint32_t h)
{
    d3d_push(0x0208, {D3D_SURFACE_FORMAT_A8R8G8B8 | (zeta_va ? D3D_SURFACE_ZETA_Z24S8 : 0) | D3D_SURFACE_LINEAR});
    d3d_push(0x020C, {pitch | (pitch << 16)});
    d3d_push(0x0210, {colour_va & 0x0FFFFFFF, zeta_va & 0x0FFFFFFF});
    d3d_push(0x0200, {w << 16, h << 16});
    if (!zeta_va)
        d3d_push(0x030C, {0});
}

static void d3d_default_state(void)
{
    const D3dResource* back = d3d_resource(d3d_dev.back_surface);
    const D3dResource* depth = d3d_resource(d3d_dev.depth_surface);
    d3d_target_methods(back->va, back->pitch, depth->va, back->width, back->height);
    d3d_push(0x0358, {0x01010101}); // colour mask
    d3d_push(0x030C, {1});          // depth test
    d3d_push(0x0354, {0x203});      // depth function less-or-equal
    d3d_push(0x035C, {1});          // depth write
    d3d_push(0x0304, {0});          // blend off
    d3d_push(0x0300, {0});          // alpha test off
    d3d_push(0x0308, {0});          // cull off
    d3d_combiners_flush();          // from the stage words: diffuse until the title sets them
    d3d_push(0x1E94, {0});          // fixed-function vertex path
    d3d_push(0x0128, {d3d_dev.buffers});
    d3d_push(0x0120, {0, 1}); // flip read and write indices
}

// Arms the vertical blank: the interrupt routine on vector 3 with the
// library's context, the context's event, the interrupt enables, and one
// periodic kernel timer so the kernel's timer thread (which paces the blank)
// is running before the first wait.
static void d3d_vblank_connect(guest_addr record)
{
    sdk_kernel_call(D3D_KE_INITIALIZE_EVENT, {D3D_VBLANK_EVENT, 0, 0});
    const guest_addr irq = record + D3D_DEV_IRQ_OBJECT;
    sdk_kernel_call(D3D_KE_INITIALIZE_INTERRUPT,
                    {irq, gfn::d3d_vblank_isr.addr, D3D_VBLANK_CONTEXT, D3D_VBLANK_VECTOR, D3D_VBLANK_IRQL, 0, 0});
    sdk_kernel_call(D3D_KE_CONNECT_INTERRUPT, {irq});
    guest_st32(D3D_PCRTC_INTR_EN, guest_ld32(D3D_PCRTC_INTR_EN) | 1);
    guest_st32(D3D_PMC_INTR_EN, 1);
    const guest_addr timer = record + D3D_DEV_TIMER;
    sdk_kernel_call(D3D_KE_INITIALIZE_TIMER, {timer, 1});
    const int64_t due = -10000LL * D3D_TIMER_PERIOD_MS;
    sdk_kernel_call(D3D_KE_SET_TIMER, {timer, (uint32_t)due, (uint32_t)((uint64_t)due >> 32), D3D_TIMER_PERIOD_MS, 0});
}

static uint32_t d3d_create_device(guest_addr params, guest_addr out)
{
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (d3d_created) {
        guest_st32(out, d3d_dev.record);
        return 0;
    }
    const uint32_t w = guest_ld32(params + D3D_PP_WIDTH), h = guest_ld32(params + D3D_PP_HEIGHT);
    uint32_t backs = guest_ld32(params + D3D_PP_BACK_BUFFERS);
    if (!w || !h || w > D3D_MAX_WIDTH || h > D3D_MAX_HEIGHT)
        return D3DERR_INVALIDCALL;
    backs = backs < 1 ? 1 : backs > 2 ? 2 : backs;
    const uint32_t pitch = w * 4, frame = pitch * h;

    D3dDevice d{};
    d.record = sdk_heap_alloc(D3D_DEV_BYTES, true);
    // A PUT of 0 reads as "none yet" to the push-buffer thread: the ring
    // starts one page into its block, so its base is never physical 0.
    d.ring_block = sdk_contiguous_alloc(D3D_RING_BYTES + D3D_RING_SKIP, 0x1000);
    d.ring_va = d.ring_block ? d.ring_block + D3D_RING_SKIP : 0;
    d.depth_block = sdk_contiguous_alloc(frame, 0x1000);
    d.buffers = backs + 1;
    bool ok = d.record && d.ring_va && d.depth_block;
    for (uint32_t i = 0; i < d.buffers && ok; i++)
        ok = (d.front[i] = sdk_contiguous_alloc(frame, 0x1000)) != 0;
    if (!ok) {
        sdk_heap_free(d.record);
        sdk_contiguous_free(d.ring_block);
        sdk_contiguous_free(d.depth_block);
        for (guest_addr b : d.front)
            sdk_contiguous_free(b);
        return D3DERR_INVALIDCALL;
    }
    d.ring_phys = d.ring_va & 0x0FFFFFFF;
    d.ring_bytes = D3D_RING_BYTES;
    d.viewport = {0, 0, w, h, 0.0f, 1.0f};
    d.vertex_shader = 0;
    d3d_dev = d;
    d3d_created = true;

    const guest_addr r = d.record;
    guest_st32(r + D3D_DEV_FENCE_DONE_PTR, r + D3D_DEV_FENCE_DONE);
    guest_st32(r + D3D_DEV_FIFO_USER, D3D_FIFO_USER);
    guest_st32(r + D3D_DEV_NV2A_BASE, D3D_NV2A_BASE);
    guest_st32(r + D3D_DEV_FREEZE, r);
    guest_st32(r + D3D_DEV_DELAY, (uint32_t)-10000); // 1 ms, relative
    guest_st32(r + D3D_DEV_DELAY + 4, 0xFFFFFFFF);
    for (int i = 0; i < 2; i++) {
        d3d_dev.transform_va[i] = sdk_heap_alloc(64, true);
        for (int k = 0; k < 16; k++)
            d3d_dev.transforms[i][k] = k % 5 == 0 ? 1.0f : 0.0f;
    }
    d3d_dev.back_surface = d3d_surface_new(d.front[1], w, h, pitch, 0x1E);
    d3d_dev.depth_surface = d3d_surface_new(d.depth_block, w, h, pitch, 0x2A);
    d3d_dev.target_surface = d3d_dev.back_surface;
    guest_st32(D3D_DEVICE_VAR, r);
    guest_st32(out, r);

    // Prime the ring: the first PUT is remembered, never walked.
    d3d_publish_put();
    nv2a_pfifo_kick();
    d3d_wait_idle();
    d3d_vblank_connect(r);
    sdk_kernel_call(D3D_AV_SET_DISPLAY_MODE, {D3D_NV2A_BASE, 0, 0, 7, pitch, d.front[0] & 0x0FFFFFFF});
    d3d_default_state();
    d3d_kick();
    return 0;
}

// ---- Frame ------------------------------------------------------------------------------

static uint32_t d3d_clear_words(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    const D3dDevice* d = d3d_device();
    if (!d)
        return D3DERR_INVALIDCALL;
    d3d_flush_lazy_state();
    const D3dResource* t = d3d_resource(d->target_surface);
    const uint32_t w = t ? t->width : d->viewport.w, h = t ? t->height : d->viewport.h;
    const float zc = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
    d3d_push(0x1D98, {(w - 1) << 16, (h - 1) << 16});
    d3d_push(0x1D90, {colour});
    d3d_push(0x1D8C, {((uint32_t)(zc * 16777215.0f) << 8) | (stencil & 0xFF)});
    d3d_push(0x1D94, {flags});
    return 0;
}

// The back buffers turn round: the surface object the title keeps always
// names the buffer drawn next.
static void d3d_swap(void)
{
    D3dDevice* d = &d3d_dev;
    d3d_push(0x012C, {0});
    d3d_push(0x0130, {0});
    const uint32_t fence = d3d_kick();
    d->flips++;
    // At most two flips in flight: wait for the one before the last.
    d3d_fence_wait(flip_fences[d->flips % D3D_FLIPS_IN_FLIGHT]);
    flip_fences[d->flips % D3D_FLIPS_IN_FLIGHT] = fence;
    d3d_deferred_sweep();
    const guest_addr next = d->front[(d->flips + 1) % d->buffers];
    if (D3dResource* back = d3d_resource(d->back_surface)) {
        back->va = next;
        guest_st32(d->back_surface + D3D_RES_DATA, next & 0x0FFFFFFF);
        if (d->target_surface == d->back_surface)
            d3d_target_methods(next, back->pitch, d3d_resource(d->depth_surface)->va, back->width, back->height);
    }
}

// Waits for the next blank counted by the interrupt routine.
static void d3d_block_until_vblank(void)
{
    static bool reported;
    if (!d3d_created)
        return;
    d3d_kick();
    const uint32_t seen = d3d_vblanks.load();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(D3D_FENCE_WAIT_MS);
    while (d3d_vblanks.load() == seen) {
        if (std::chrono::steady_clock::now() > limit) {
            d3d_report_once(&reported, "no vertical blank arrives", seen);
            return;
        }
        sdk_kernel_call(D3D_KE_DELAY_EXECUTION, {0, 0, d3d_dev.record + D3D_DEV_DELAY});
    }
}

// ---- Guest entries ----------------------------------------------------------------------

GUEST_FUNCTION(sdk_d3d_create_device)
{
    const guest_addr params = guest_arg32(4), out = guest_arg32(5);
    guest_cpu()->eax = d3d_create_device(params, out);
}

GUEST_FUNCTION(d3d_vblank_isr)
{
    const uint32_t n = d3d_vblanks.fetch_add(1) + 1;
    if (d3d_created)
        guest_st32(d3d_dev.record + D3D_DEV_VBLANKS, n);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(sdk_d3d_block_until_vertical_blank) { d3d_block_until_vblank(); }

GUEST_FUNCTION(sdk_d3d_clear)
{
    const uint32_t flags = guest_arg32(2), colour = guest_arg32(3), z = guest_arg32(4), stencil = guest_arg32(5);
    SdkLockGuard lock(SDK_LOCK_D3D);
    guest_cpu()->eax = d3d_clear_words(flags, colour, d3d_f(z), stencil);
}

GUEST_FUNCTION(sdk_d3d_swap_buffers)
{
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (d3d_created)
        d3d_swap();
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sdk_d3d_get_back_buffer)
{
    const D3dDevice* d = d3d_device();
    guest_addr s = d ? d->back_surface : 0;
    if (s)
        guest_st32(s + D3D_RES_COMMON, guest_ld32(s + D3D_RES_COMMON) + 1);
    guest_cpu()->eax = s;
}

GUEST_FUNCTION(sdk_d3d_get_depth_surface)
{
    const D3dDevice* d = d3d_device();
    guest_addr s = d ? d->depth_surface : 0;
    if (s)
        guest_st32(s + D3D_RES_COMMON, guest_ld32(s + D3D_RES_COMMON) + 1);
    guest_cpu()->eax = s;
}

GUEST_FUNCTION(sdk_d3d_set_target_surfaces)
{
    const guest_addr colour = guest_arg32(0), depth = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const D3dResource* c = d3d_resource(colour);
    const D3dResource* z = depth ? d3d_resource(depth) : nullptr;
    if (d3d_created && c && (c->kind == D3D_KIND_SURFACE)) {
        d3d_dev.target_surface = colour;
        d3d_target_methods(c->va, c->pitch, z ? z->va : 0, c->width, c->height);
        d3d_resource_use(colour);
    }
}

GUEST_FUNCTION(sdk_d3d_push_method)
{
    const uint32_t header = guest_arg32(0), value = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    // The title's own single-word methods pass through unchanged.
    d3d_push(header & 0x1FFC, {value});
}

// ---- Test support ---------------------------------------------------------------------

void d3d_resources_reset_for_test(void);
void d3d_programs_reset_for_test(void);

void d3d_reset_for_test(void)
{
    d3d_resources_reset_for_test();
    d3d_programs_reset_for_test();
    d3d_dev = D3dDevice{};
    d3d_created = false;
    d3d_vblanks = 0;
    for (uint32_t& f : flip_fences)
        f = 0;
}
