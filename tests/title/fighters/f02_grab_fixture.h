// Fighter 2's grab moves under test: the fighter fixture with the attacker
// holding the other record, the stun-gauge service faked, and one animation
// whose second frame carries the bytes a test shows.
#pragma once

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02.h"
#include "title/game/entries/fighter_library.h"

template <uint32_t Animation> struct F02Grab {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02Grab()
    {
        fighter_service_fakes(fakes);
        fakes.add(TITLE_SERVICE(fighter_stun_gauge_set, CDECL, 4));
        fx.link_grab(fx.a, fx.b);
    }
    // Starts the animation on a frame with these bytes; nothing recorded yet.
    void show(uint8_t tag, uint8_t b17, bool end)
    {
        anim.script(Animation, 0, {{0, 0, 0, 0, false}, {0, tag, 0, b17, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, Animation, 0});
        anim.sets.clear();
        anim.steps = 0;
    }
    // Shows frame bytes without a step (for routines that test before theirs).
    void mark(uint8_t tag, uint8_t b17)
    {
        g.write8(fx.a + FM_TAG, tag);
        g.write8(fx.a + FM_FRAME17, b17);
    }
};
