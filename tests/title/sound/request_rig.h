// A manager ring that records what the title-side request layer posts, with
// the title-image tables the layer reads set to small known values.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/title/sound/sound_fixture.h"
#include "title/core/entries/platform.h"
#include "title/sound/sound_batch.h"
#include "title/sound/sound_character.h"
#include "title/sound/sound_music.h"
#include "title/sound/sound_requests.h"
#include "title/sound/sound_voice_slots.h"

struct RequestRig {
    SoundFixture f;
    guest_addr game_state = 0;

    RequestRig()
    {
        f.started();
        for (uint32_t i = 0; i < 16; i++) // pan index i: pan 8i
            f.g.write32(SOUND_PAN_TABLE + 4 * i, 0xAB00 | (8 * i));
        f.g.writef32(SOUND_LEVEL_ZERO, 0.0f);
        f.g.writef32(SOUND_VOICE_FLOOR, 16.0f);
        f.g.writef32(SOUND_VOICE_TICK, 1.0f);
        f.g.writef32(SOUND_VOICE_TIME_SCALE, 1.0f);
        guest_fill(SOUND_VOICE_SLOTS, 0, VOICE_SLOT_COUNT * VOICE_SLOT_BYTES);
        f.g.write32(SOUND_VOICE_NEXT, 0);
        f.g.write8(SOUND_MUTE_FLAG, 0);
        guest_stf64(SOUND_PAN_SCALE, 1.0);
        // The screen x of an object is its world x: the pan index itself.
        FakeFunction& project = f.g.fake(gfn::object_screen_project, GUEST_CONV_CDECL, 2);
        project.body = [&project] {
            const FakeCall& c = project.calls.back();
            guest_stf32(c.args[1], guest_ldf32(c.args[0]));
        };
        // Object cases: 31 stop-all, 33 nothing, the rest play.
        f.g.write_table32(SOUND_OBJECT_TARGETS, {0x9BB29, 0x9BBA0, 0x9BBB1});
        for (uint32_t s = 31; s <= 82; s++)
            f.g.write8(SOUND_OBJECT_CASES + s - 31, s == 31 ? 0 : s == 33 ? 2 : 1);
        // Timed-voice durations: character 2 gets 2.5 s, the others 1.5 s.
        f.g.write_table32(SOUND_DECAY_TARGETS, {0x9ACD9, 0x9ACE3, 0x9ACED, 0x9ACF7});
        for (uint32_t c = 0; c <= 54; c++)
            f.g.write8(SOUND_DECAY_CASES + c, c == 2 ? 0 : 3);
        // Batch: fighter banks by character rule, banks 6 and 7 restart.
        for (uint32_t a = 0; a < 6; a++)
            f.g.write32(SOUND_BATCH_BANK_BODIES + 4 * a, 0x1F5F43);
        f.g.write32(SOUND_BATCH_BANK_BODIES + 24, 0x1F60A3);
        f.g.write32(SOUND_BATCH_BANK_BODIES + 28, 0x1F60CB);
        f.g.write_table32(SOUND_BATCH_RULE_BODIES, {0x1F5F5E, 0x1F6043, 0x1F5F71});
        for (uint32_t c = 0; c < 57; c++)
            f.g.write8(SOUND_BATCH_RULE_BYTES + c, c == 3 ? 1 : c == 5 ? 2 : 0);
        for (uint32_t i = 0; i < 16; i++) { // record i: character word i, bank number i
            f.g.write32(sound_bank_record(i) + BANK_RECORD_FIRST_FILE, i);
            f.g.write8(sound_bank_record(i) + BANK_RECORD_BANK, (uint8_t)i);
        }
        f.g.write32(sound_bank_record(4) + BANK_RECORD_FIRST_FILE, 60);
        game_state = f.g.alloc(0x100);
        f.g.write32(SOUND_GAME_STATE_PTR, game_state);
    }

    // An object at pan index x, of a character, with bank record `record`.
    guest_addr object(float x, uint8_t character, uint8_t record)
    {
        const guest_addr o = f.g.alloc(0x600);
        f.g.writef32(o + SND_OBJ_POSITION, x);
        f.g.write8(o + SND_OBJ_CHARACTER, character);
        f.g.write8(o + SND_OBJ_BANK_INDEX, record);
        return o;
    }

    // What was posted, as readable lines: "start 06.1e.01 p64", "stop 06.46.01",
    // "vol 06.05.01 v29", "mgr 5/245".
    std::vector<std::string> posted()
    {
        std::vector<std::string> out;
        for (const SoundCommandWords& c : f.drain()) {
            char line[64];
            const uint32_t a = c.value >> 16 & 0xFF, b = c.value >> 8 & 0xFF, v = c.value & 0xFF;
            if (c.type == 1 && c.sub == 0)
                std::snprintf(line, sizeof line, "start %02x.%02x.%02x p%u", a, b, v, c.value2 >> 8 & 0xFF);
            else if (c.type == 1 && c.sub == 1)
                std::snprintf(line, sizeof line, "stop %02x.%02x.%02x", a, b, v);
            else if (c.type == 1 && c.sub == 2)
                std::snprintf(line, sizeof line, "vol %02x.%02x.%02x v%d", a, b, v, (int8_t)(c.value2 & 0xFF));
            else
                std::snprintf(line, sizeof line, "mgr %u/%u", c.sub, c.value);
            out.push_back(line);
        }
        return out;
    }
};
