// The graphics library stand-in over the emulated NV2A: one device whose
// record lives in guest memory (the runtime's fence mirror and freeze report
// read it), a push-buffer ring in contiguous memory that the runtime's
// push-buffer thread walks, and resources whose memory is never handed out
// or freed while the processor may still read it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "runtime/core/dispatch.h"
#include "title/sdk/sdk_common.h"

SDK_PLAN_D3D8(GUEST_DECLARE)

// ---- Library data words the title and the runtime read or write ---------------------

enum : guest_addr {
    D3D_DEVICE_VAR = 0x2930F8,       // device pointer (fence mirror, freeze report)
    D3D_TITLE_DEVICE_VAR = 0x590340, // the title's copy, create_device's out word
    D3D_INDEX_DATA = 0x292C54,       // set_indices: index data address
    D3D_DIRTY = 0x292C58,            // dirty-group word, title ORs bits in
    D3D_STAGE_WORDS = 0x292C60,      // 4 stages x 0x80 bytes of stage words
    D3D_STAGE_STRIDE = 0x80,
    D3D_FOG_ENABLE = 0x292FD0,
    D3D_FOG_MODE = 0x292FD4,
    D3D_FOG_BIAS = 0x292FD8,
    D3D_FOG_SCALE = 0x292FDC,
    D3D_CULL_MODE = 0x2930AC,
    D3D_SCREEN_OFFSET_BASE = 0x290F88, // float added to the screen offset
    D3D_VBLANK_CONTEXT = 0x2948C0,     // vector-3 interrupt context
    D3D_VBLANK_EVENT = 0x294A64,       // = context + 0x1A4, signalled by software method 5
    D3D_NV2A_BASE = 0xFD000000,
    D3D_FIFO_USER = 0xFD800000,
    D3D_DMA_PUT = 0xFD800040,
    D3D_DMA_GET = 0xFD800044,
    D3D_PMC_INTR_EN = 0xFD000140,
    D3D_PCRTC_INTR_EN = 0xFD600140,
};

// Stage word k of stage s lies at D3D_STAGE_WORDS + 0x80 s + 4 k.
enum : uint32_t {
    D3D_TSS_ADDRESS_U = 0,
    D3D_TSS_ADDRESS_V = 1,
    D3D_TSS_MAG_FILTER = 3,
    D3D_TSS_MIN_FILTER = 4,
    D3D_TSS_MIP_FILTER = 5,
    D3D_TSS_COLOUR_OP = 12,
    D3D_TSS_COLOUR_ARG1 = 14,
    D3D_TSS_COLOUR_ARG2 = 15,
    D3D_TSS_ALPHA_OP = 16,
    D3D_TSS_ALPHA_ARG1 = 18,
    D3D_TSS_ALPHA_ARG2 = 19,
};

// Dirty groups of D3D_DIRTY.
enum : uint32_t {
    D3D_DIRTY_STAGES = 0x00F,
    D3D_DIRTY_COMBINERS = 0x800,
    D3D_DIRTY_FOG = 0x2000,
    D3D_DIRTY_FIXED_FUNCTION = 0x400 | 0x1000 | 0x1200 | 0x3000,
};

// ---- The device record (guest memory) ------------------------------------------------

enum : uint32_t {
    D3D_DEV_FENCE = 0x2C,          // fence value of the last kick
    D3D_DEV_FENCE_DONE_PTR = 0x30, // -> word the push-buffer thread publishes to
    D3D_DEV_FREEZE = 0x4F8,        // read by the freeze report
    D3D_DEV_FIFO_USER = 0x17BC,
    D3D_DEV_NV2A_BASE = 0x17C0,
    // The stand-in's own words, past every field the runtime knows.
    D3D_DEV_IRQ_OBJECT = 0x2040, // KINTERRUPT, 44 bytes
    D3D_DEV_FENCE_DONE = 0x2080,
    D3D_DEV_DELAY = 0x2088,   // 64-bit relative interval for short waits
    D3D_DEV_VBLANKS = 0x2090, // blanks counted by the interrupt routine
    D3D_DEV_TIMER = 0x20A0,   // KTIMER, 40 bytes
    D3D_DEV_BYTES = 0x2100,
};

// ---- Resources -------------------------------------------------------------------------

// Guest header of every resource: common word (reference count in the low
// 16 bits, type above), data word (physical address for what the processor
// reads, the CPU address for index data), lock, format and size words.
enum : uint32_t {
    D3D_RES_COMMON = 0x00,
    D3D_RES_DATA = 0x04,
    D3D_RES_LOCK = 0x08,
    D3D_RES_FORMAT = 0x0C,
    D3D_RES_SIZE = 0x10,
    D3D_RES_BYTES = 0x20,
    D3D_COMMON_REFS = 0xFFFF,
    D3D_TYPE_VERTEX_BUFFER = 0x00000000,
    D3D_TYPE_INDEX_BUFFER = 0x00010000,
    D3D_TYPE_PALETTE = 0x00030000,
    D3D_TYPE_TEXTURE = 0x00040000,
    D3D_TYPE_SURFACE = 0x00050000,
    D3D_TYPE_MASK = 0x00070000,
};

enum D3dKind : uint8_t {
    D3D_KIND_VB,
    D3D_KIND_IB,
    D3D_KIND_PALETTE,
    D3D_KIND_TEXTURE,
    D3D_KIND_SURFACE
};

struct D3dResource {
    D3dKind kind;
    guest_addr block; // contiguous block the resource owns (freed on release), 0 if none
    guest_addr va;    // CPU address of the data
    uint32_t bytes;
    uint32_t width, height, pitch, format, levels;
    bool swizzled;
    guest_addr parent; // a surface's texture
    uint32_t fence;    // fence of the last draw that read it
    bool own_header;   // header allocated here (not a title image)
};

// Host table of live resources, by header address. null when unknown.
D3dResource* d3d_resource(guest_addr header);
// Creates header and table row; data block as given. 0 on failure.
guest_addr d3d_resource_new(const D3dResource& r, uint32_t type);
// A one-level texture (swizzled formats rounded up to powers of two); 0 when
// the size or format is refused or memory is short.
guest_addr d3d_texture_create(uint32_t w, uint32_t h, uint32_t format);
// Frees the released blocks whose fence has passed.
void d3d_deferred_sweep(void);
// Marks the resource as read by the draw being built.
void d3d_resource_use(guest_addr header);

// ---- Device state (host) -------------------------------------------------------------

struct D3dViewport {
    uint32_t x, y, w, h;
    float min_z, max_z;
};

// Host view of the one device; valid after create_device.
struct D3dDevice {
    guest_addr record;
    guest_addr ring_block; // contiguous block holding the ring
    guest_addr ring_va;    // ring base (CPU address)
    uint32_t ring_phys;    // ring base as the processor sees it
    uint32_t ring_bytes;
    uint32_t write;          // byte offset of the next word
    uint32_t put;            // byte offset last published as PUT
    uint32_t fence;          // value of the last kick
    guest_addr front[3];     // colour buffers (CPU), front first
    guest_addr back_surface; // the surface object the title keeps
    guest_addr depth_surface;
    guest_addr depth_block;
    uint32_t buffers;
    uint32_t flips;
    guest_addr target_surface;
    float screen_x, screen_y;
    D3dViewport viewport;
    float transforms[2][16];
    guest_addr transform_va[2];
    uint32_t lights;
    uint32_t texture[4];    // header set per stage
    uint32_t palette;       // stage 0 palette header
    uint32_t vertex_shader; // FVF or program handle
    uint32_t stream_vb, stream_stride;
    guest_addr indices;
};

D3dDevice* d3d_device(void);

// ---- Push buffer -------------------------------------------------------------------------

// Appends one method with its parameters (subchannel 0); non_increasing
// sends every parameter to the same method.
void d3d_push(uint32_t method, std::initializer_list<uint32_t> params, bool non_increasing = false);
void d3d_push_words(uint32_t method, const uint32_t* params, uint32_t count, bool non_increasing);
// Publishes what was written: PUT, then the fence counter, then the kick.
// Returns the new fence value.
uint32_t d3d_kick(void);
// The fence the draw being built will carry.
uint32_t d3d_pending_fence(void);
// Waits until the processor has executed up to fence (kicking first when
// fence is not yet published); bounded, reported when it gives up.
void d3d_fence_wait(uint32_t fence);
// The last fence the processor published.
uint32_t d3d_fence_done(void);
// Sends the dirty groups of D3D_DIRTY and clears them.
void d3d_flush_lazy_state(void);
// Sends the stage words of stage s (filters and addressing).
void d3d_stage_words_flush(uint32_t s);
void d3d_combiners_flush(void);

inline float d3d_f(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline uint32_t d3d_u(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Forgets the device and every resource (tests).
void d3d_reset_for_test(void);
