#include "tests/kit/title/effect_kit.h"

#include "title/core/objects.h"

namespace {

constexpr uint8_t FXK_FILLER_LIST = 0x20;

} // namespace

EffectKit::EffectKit()
{
    gs = g.game_state_block();
    mr = g.match_record();
    for (uint32_t k = 0; k < 2; k++) {
        guest_fill(owner(k), 0, FIGHTER_RECORD_SIZE);
        g.write8(owner(k) + FX_SIDE, (uint8_t)k);
    }
    g.write8(FX_FREEZE_BYTE, 0);
    g.write8(FX_FRAME_PHASE, 0);
    g.write16(FX_SKIP_MASK, 0);
    set_anim({});
    FakeFunction& reg = g.fake(gfn::hit_list_register, GUEST_CONV_CDECL, 1);
    reg.body = [this] {
        const guest_addr obj = guest_arg32(0);
        guest_st8(obj + FX_STRUCK, 0);
        registrations.push_back({frame_, obj});
    };
}

void EffectKit::set_pos(guest_addr o, float x, float y, float z)
{
    g.writef32(o + FX_X, x);
    g.writef32(o + FX_Y, y);
    g.writef32(o + FX_Z, z);
}

void EffectKit::fill_display(guest_addr o, uint32_t base)
{
    for (uint32_t i = 0; i < FX_DISPLAY_DWORDS; i++)
        g.write32(o + FX_DISPLAY + 4 * i, base + i);
}

void EffectKit::set_anim(std::vector<AnimScriptStep> script) { anim = std::make_unique<AnimScriptFake>(g, std::move(script)); }

FakeFunction& EffectKit::code_fake(int nargs)
{
    FakeFunction& f = g.fake(next_code_, GUEST_CONV_CDECL, nargs);
    next_code_ += 2;
    return f;
}

void EffectKit::set_suppressed(bool on)
{
    g.write8(FX_FRAME_PHASE, 5);
    g.write16(FX_SKIP_MASK, on ? (uint16_t)(1u << 5) : (uint16_t)~(1u << 5));
}

void EffectKit::run_frame()
{
    if (!fx_frame_suppressed()) {
        static const uint8_t running[] = {3, 4, 1, 2};
        static const uint8_t frozen[] = {4, 2};
        if (fx_frozen()) {
            for (uint8_t l : frozen)
                g.call_cdecl(gfn::object_list_run, {l});
        } else {
            for (uint8_t l : running)
                g.call_cdecl(gfn::object_list_run, {l});
        }
    }
    for (const FxHitInjection& h : injections_) {
        g.write8(h.object + FX_HIT, h.hit);
        g.write8(h.object + FX_STRUCK, h.struck);
        g.write8(h.object + FX_REARM, h.rearm);
        g.write32(h.object + FX_HIT_TARGET, h.target);
    }
    injections_.clear();
    frame_++;
}

int EffectKit::run_until(const std::function<bool()>& pred, int limit)
{
    int n = 0;
    while (n < limit && !pred()) {
        run_frame();
        n++;
    }
    return n;
}

void EffectKit::leave_free(uint32_t left)
{
    while (free_count() > left) {
        if (pool.alloc(FXK_FILLER_LIST) == 0)
            break;
    }
    // The fillers must not run: give them a routine that does nothing.
    FakeFunction& idle = code_fake(1);
    for (guest_addr r : pool.list(FXK_FILLER_LIST))
        g.write32(r + FX_ROUTINE, idle.addr);
}

void EffectKit::reset_pool()
{
    g.run_host([] { object_pool_init(); });
}

bool EffectKit::is_free(guest_addr obj) const
{
    for (uint8_t l = 0; l < OBJECT_LIST_COUNT; l++)
        for (guest_addr r : pool.list(l))
            if (r == obj)
                return false;
    return true;
}
