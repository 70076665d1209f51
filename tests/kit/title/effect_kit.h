// The effect test kit, over the title kit: the real object pool (allocate,
// free, links, the ordinary free count) with a recorder, a list runner that
// runs the fight step's lists with the freeze byte and the suppression bit,
// a hit-list fake with an injector for the bytes hit detection leaves
// between frames, owners whose animation word, state and cue bytes and
// position the test changes between frames, and code fakes for the state
// tables of a type. Tests of effect types build on it
// (tests/title/effects/test_*.cpp).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/effects/effect_frame.h"

// Guest code addresses of the kit's own fakes (odd, past the title kit's).
inline constexpr guest_addr FXK_FAKE_CODE = 0x2C7A01;

// What one registration for hit detection saw.
struct FxRegistration {
    int frame;
    guest_addr object;
};

// Bytes hit detection writes, applied after the next frame's lists ran.
struct FxHitInjection {
    guest_addr object;
    uint8_t hit = 0;      // +0x1B2
    uint8_t struck = 0;   // +0x1B3
    uint8_t rearm = 0;    // +0x1B4
    guest_addr target = 0; // +0x1C4
};

class EffectKit {
public:
    EffectKit();

    TitleGuest g;
    ServiceFakes fakes{g};
    ObjectPoolFixture pool{g};
    std::unique_ptr<AnimScriptFake> anim;
    guest_addr gs = 0, mr = 0;

    // Owners: the fighter records 0 and 1 (zeroed, sides 0 and 1).
    guest_addr owner(uint32_t k = 0) const { return fighter_record_at(k); }
    void set_anim_word(guest_addr o, uint16_t word) { g.write16(o + FX_ANIM_WORD, word); }
    void set_cue(guest_addr o, guest_addr cue, uint8_t v) { g.write8(o + cue, v); }
    void set_pos(guest_addr o, float x, float y, float z = 0.0f);
    // A recognisable DisplayState: dword i = base + i.
    void fill_display(guest_addr o, uint32_t base);

    // The animation script every object plays (replaces the previous one).
    void set_anim(std::vector<AnimScriptStep> script);

    // A recording routine at a fresh code address (for state tables and
    // update routines), cdecl with nargs stack arguments.
    FakeFunction& code_fake(int nargs);

    // The fight step's pass: nothing while the suppression bit is set,
    // lists 4 and 2 while the freeze byte is set, else 3, 4, 1 and 2; then
    // the injections queued for this frame. Counts frames.
    void run_frame();
    // Frames until pred() holds or limit frames ran; returns the frames run.
    int run_until(const std::function<bool()>& pred, int limit);
    int frame() const { return frame_; }
    void set_freeze(bool on) { g.write8(FX_FREEZE_BYTE, on ? 1 : 0); }
    void set_suppressed(bool on);
    // The game-state frame counter (blinking).
    void set_frame_counter(uint32_t v) { g.write32(gs + FX_GS_FRAME, v); }

    // Pool.
    uint32_t free_count() const { return (uint32_t)(int16_t)guest_ld16(FX_FREE_COUNT); }
    // Takes ordinary records until free() of them are left (recorders on
    // list 0x20, so the effect lists stay untouched).
    void leave_free(uint32_t left);
    // Every record back on the free list (the pool rebuilt).
    void reset_pool();
    bool is_free(guest_addr obj) const; // on the free list
    std::vector<guest_addr> list(uint8_t l) const { return pool.list(l); }

    // Hit lists.
    std::vector<FxRegistration> registrations;
    void inject(const FxHitInjection& h) { injections_.push_back(h); }

private:
    int frame_ = 0;
    guest_addr next_code_ = FXK_FAKE_CODE;
    std::vector<FxHitInjection> injections_;
};
