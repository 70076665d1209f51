// The APU's register window: the sparse register file, the registers with
// behaviour, the front-end region and the translation of the physical
// addresses the title hands to the APU.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "runtime/devices/audio.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("[APU] ");

static MCPXAPUState* s_apu;
static uint8_t* s_guest_base;
static int s_irq_line;

MCPXAPUState* apu_state(void) { return s_apu; }
void apu_set_guest_base(uint8_t* base) { s_guest_base = base; }
int apu_irq_line(void) { return __atomic_load_n(&s_irq_line, __ATOMIC_SEQ_CST); }
int apu_irq_line_exchange(int value) { return __atomic_exchange_n(&s_irq_line, value, __ATOMIC_SEQ_CST); }

MCPXAPUState* apu_state_create(uint8_t* guest_base)
{
    MCPXAPUState* s = (MCPXAPUState*)std::calloc(1, sizeof(MCPXAPUState));
    if (!s) {
        LOG_ERROR("Failed to allocate MCPXAPUState");
        return nullptr;
    }
    s->guest_base = guest_base;
    s_guest_base = guest_base;
    apu_irq_line_exchange(0);
    s->idle = 1;
    s->parked = 0;
    s_apu = s;
    return s;
}

MCPXAPUState* apu_init(uint8_t* guest_base)
{
    MCPXAPUState* s = apu_state_create(guest_base);
    if (!s)
        return nullptr;
    apu_diag_solo_init();
    apu_dsp_init(s);
    audio_output_init(s);
    apu_thread_start(s);
    LOG_INFO("MCPX APU initialized (standalone)");
    LOG_INFO("  RAM pointer: %p", (void*)guest_base);
    LOG_INFO("  MMIO base: 0xFE800000 (512KB)");
    LOG_INFO("  VP: %d max voices, %d samples/frame", (int)APU_MAX_VOICES, (int)APU_FRAME_SAMPLES);
    return s;
}

// ---- physical addresses ------------------------------------------------------------

enum ApuPhysKind {
    APU_PHYS_RAM,
    APU_PHYS_WRAP,
    APU_PHYS_NAMED,
    APU_PHYS_WIN,
    APU_PHYS_IMG,
    APU_PHYS_HIWIN,
    APU_PHYS_LOW
};

static ApuPhysKind apu_phys_classify(uint32_t phys, uint32_t* guest)
{
    const uint32_t a = phys & 0x0FFFFFFF;
    if (a >= 0x4000000) {
        if ((size_t)a < guest_ram_size()) {
            *guest = a;
            return APU_PHYS_RAM;
        }
        *guest = a & 0x3FFFFFF;
        return APU_PHYS_WRAP;
    }
    const uint8_t* heap = heap_page_map();
    if (heap && heap[a >> 12]) {
        *guest = a;
        return APU_PHYS_NAMED;
    }
    const uint8_t* contig = contig_page_map();
    if (contig && contig[a >> 12]) {
        *guest = 0x80000000u + a;
        return APU_PHYS_WIN;
    }
    const XbeLayout* l = xbe_layout();
    if (l && l->image_high > l->image_low && a >= l->image_low && a < l->image_high) {
        *guest = a;
        return APU_PHYS_IMG;
    }
    if (a < contig_high_water()) {
        *guest = 0x80000000u + a;
        return APU_PHYS_HIWIN;
    }
    *guest = a;
    return APU_PHYS_LOW;
}

uint8_t* apu_phys_range(uint32_t phys, uint32_t len, const char* what)
{
    if (!s_guest_base)
        return nullptr;
    uint32_t g = 0;
    apu_phys_classify(phys, &g);
    // The title's own pointers: the whole access must lie in guest memory,
    // else it is reported once and skipped.
    if (!guest_range_ok(g, len, GUEST_WIN_MEMORY)) {
        guest_range_report("[APU]", what, g, len);
        return nullptr;
    }
    return s_guest_base + g;
}

uint8_t* apu_phys_to_host(uint32_t phys, uint32_t len) { return apu_phys_range(phys, len, "memory access"); }

const char* apu_phys_kind_name(uint32_t phys)
{
    uint32_t g = 0;
    switch (apu_phys_classify(phys, &g)) {
    case APU_PHYS_WRAP:
        return "wrap";
    case APU_PHYS_NAMED:
        return "named";
    case APU_PHYS_WIN:
        return "win";
    case APU_PHYS_IMG:
        return "img";
    case APU_PHYS_HIWIN:
        return "hiwin";
    default:
        return "ram";
    }
}

uint32_t apu_phys_ld32(uint32_t phys)
{
    const uint8_t* p = apu_phys_to_host(phys, 4);
    uint32_t v = 0;
    if (p)
        std::memcpy(&v, p, 4);
    return v;
}

void apu_phys_st32(uint32_t phys, uint32_t value)
{
    uint8_t* p = apu_phys_to_host(phys, 4);
    if (p)
        std::memcpy(p, &value, 4);
}

uint8_t* apu_voice_ptr(MCPXAPUState* s, uint32_t voice)
{
    if (voice >= APU_MAX_VOICES)
        return nullptr;
    return apu_phys_range(s->regs[APU_REG_VOICE_ARRAY] + voice * APU_VOICE_SIZE, APU_VOICE_SIZE, "voice record");
}

uint32_t apu_vword(MCPXAPUState* s, uint32_t voice, uint32_t off)
{
    const uint8_t* p = off <= APU_VOICE_SIZE - 4 ? apu_voice_ptr(s, voice) : nullptr;
    uint32_t v = 0;
    if (p)
        std::memcpy(&v, p + off, 4);
    return v;
}

void apu_vword_set(MCPXAPUState* s, uint32_t voice, uint32_t off, uint32_t value)
{
    uint8_t* p = off <= APU_VOICE_SIZE - 4 ? apu_voice_ptr(s, voice) : nullptr;
    if (p)
        std::memcpy(p + off, &value, 4);
}

// ---- registers ---------------------------------------------------------------------

uint32_t apu_vp_region_read(uint32_t offset)
{
    // The method queue always reports 128 free entries: methods run at once.
    return offset == 0x10 ? 0x80 : 0;
}

uint64_t apu_reg_read(MCPXAPUState* s, uint32_t offset, int size)
{
    uint64_t v = 0;
    if (offset < APU_REG_FILE_SLOTS) {
        if (offset == APU_REG_SCOUNT) {
            v = __atomic_load_n(&s->sample_counter, __ATOMIC_RELAXED);
            if (size <= 4)
                v &= 0xFFFFFFFFu;
        } else {
            v = __atomic_load_n(&s->regs[offset], __ATOMIC_RELAXED);
        }
    } else if (offset < APU_FE_REGION_END) {
        v = apu_vp_region_read(offset - APU_FE_REGION);
    }
    apu_diag_reg_read(offset, size, v);
    return v;
}

void apu_irq_recompute(MCPXAPUState* s)
{
    const uint32_t en = __atomic_load_n(&s->regs[APU_REG_IEN], __ATOMIC_SEQ_CST);
    const uint32_t st = __atomic_load_n(&s->regs[APU_REG_ISTS], __ATOMIC_SEQ_CST);
    if ((en & 1) && (en & st & ~1u)) {
        __atomic_fetch_or(&s->regs[APU_REG_ISTS], APU_ISTS_SUMMARY, __ATOMIC_SEQ_CST);
        apu_irq_line_exchange(1);
    } else {
        __atomic_fetch_and(&s->regs[APU_REG_ISTS], ~APU_ISTS_SUMMARY, __ATOMIC_SEQ_CST);
        apu_irq_line_exchange(0);
    }
}

void apu_reg_write(MCPXAPUState* s, uint32_t offset, uint64_t value, int size)
{
    apu_diag_reg_write(offset, size, value);
    const uint32_t v32 = (uint32_t)value;
    switch (offset) {
    case APU_REG_ISTS:
        __atomic_fetch_and(&s->regs[APU_REG_ISTS], ~v32, __ATOMIC_SEQ_CST);
        apu_irq_recompute(s);
        break;
    case APU_REG_FECTL:
    case APU_REG_SECTL:
        __atomic_store_n(&s->regs[offset], v32, __ATOMIC_SEQ_CST);
        if ((s->regs[APU_REG_SECTL] & APU_SECTL_RUN_MASK) &&
            (s->regs[APU_REG_FECTL] & APU_FECTL_MODE_MASK) != APU_FECTL_HALTED && s->idle) {
            s->idle = 0;
            LOG_INFO("started by the title (SECTL=%08X FECTL=%08X)", s->regs[APU_REG_SECTL], s->regs[APU_REG_FECTL]);
        }
        break;
    case APU_REG_FEMEM_DATA:
        apu_phys_st32(s->regs[APU_REG_FEMEM_ADDR], v32);
        s->regs[offset] = v32;
        break;
    case APU_REG_SCOUNT:
        s->regs[offset] = v32;
        __atomic_store_n(&s->sample_counter, value, __ATOMIC_RELAXED);
        break;
    default:
        __atomic_store_n(&s->regs[offset], v32, __ATOMIC_RELAXED);
        break;
    }
    if (offset == APU_REG_ISTS || offset == APU_REG_FECTL || offset == APU_REG_SECTL)
        apu_wake_all(s);
}

void apu_mmio_write(MCPXAPUState* s, uint32_t offset, uint64_t value, int size)
{
    if (offset < APU_REG_FILE_SLOTS)
        apu_reg_write(s, offset, value, size);
    else if (offset < APU_FE_REGION_END)
        apu_fe_method_locked(s, offset - APU_FE_REGION, (uint32_t)value);
    else if (offset == APU_GPRST)
        apu_gp_reset_write((uint32_t)value);
}

uint64_t apu_mmio_read_cb(void* state, uint32_t offset, uint32_t size)
{
    MCPXAPUState* s = (MCPXAPUState*)state;
    if (size == 8) {
        const uint64_t lo = apu_reg_read(s, offset, 4);
        const uint64_t hi = apu_reg_read(s, offset + 4, 4);
        return (lo & 0xFFFFFFFFu) | (hi << 32);
    }
    return apu_reg_read(s, offset, (int)size);
}

void apu_mmio_write_cb(void* state, uint32_t offset, uint64_t value, uint32_t size)
{
    MCPXAPUState* s = (MCPXAPUState*)state;
    if (size == 8) {
        apu_mmio_write(s, offset, value & 0xFFFFFFFFu, 4);
        apu_mmio_write(s, offset + 4, value >> 32, 4);
        return;
    }
    apu_mmio_write(s, offset, value, (int)size);
}
