#include "title/sound/sound_batch.h"

#include "title/sound/sound_ring.h"

namespace {

enum : guest_addr {
    BODY_CHARACTER_RULE = 0x1F5F43,
    BODY_BANK6_RESTART = 0x1F60A3,
    BODY_BANK7_RESTART = 0x1F60CB,
    RULE_ALWAYS = 0x1F6043,
};

// A voice rule: an optional stop of (A, 23, 1) first, and the sounds that
// start without interrupting the fighter's others.
struct VoiceRule {
    guest_addr body;
    bool stop23;
    std::initializer_list<uint32_t> free;
};

const VoiceRule rules[] = {
    {0x1F5F5E, true, {25}},
    {0x1F5F71, false, {21, 22, 25}},
    {0x1F5F83, false, {25}},
    {0x1F5F8B, false, {30, 31}},
    {0x1F5F9C, false, {23, 25, 26, 27, 28}},
    {0x1F5FC5, false, {22}},
    {0x1F5FCA, false, {21, 24, 30, 36}},
    {0x1F5FEA, false, {11, 12, 13}},
    {0x1F6001, true, {24}},
    {0x1F600C, false, {24}},
    {0x1F6011, false, {23, 26}},
    {0x1F601F, false, {16, 25, 26, 27}},
    {0x1F603A, false, {27}},
    {RULE_ALWAYS, false, {}},
};

void stop(uint32_t a, uint32_t b) { guest_call_cdecl(gfn::sound_request2, {a, b}); }

// Interrupting: the fighter's voice sounds 0-5 and 10-29 stop first when the
// new sound is one of them (at most 29), else only the sound itself.
void interrupt(uint32_t a, uint32_t sound)
{
    if (sound > 29) {
        stop(a, sound);
        return;
    }
    for (uint32_t n = 0; n <= 29; n++)
        if (n <= 5 || n >= 10)
            stop(a, n);
}

void apply_rule(guest_addr body, uint32_t a, uint32_t b, uint32_t sound)
{
    for (const VoiceRule& r : rules) {
        if (r.body != body)
            continue;
        if (r.stop23)
            stop(a, 23);
        for (uint32_t f : r.free)
            if (f == b)
                return;
        interrupt(a, sound);
        return;
    }
    dispatch_report_unresolved(body);
}

} // namespace

GUEST_FUNCTION(sound_request_batch)
{
    const uint32_t code = guest_arg32(0), sound = guest_arg32(1), pan_index = guest_arg32(2);
    const uint32_t character = guest_arg32(3);
    const uint32_t pan = guest_ld32(SOUND_PAN_TABLE + 4 * pan_index);
    const uint32_t a = code >> 16 & 0x7F, b = code >> 8 & 0x7F;
    if (a <= 7) {
        const guest_addr body = guest_ld32(SOUND_BATCH_BANK_BODIES + 4 * a);
        if (body == BODY_CHARACTER_RULE) {
            const guest_addr rule =
                character >= SOUND_BATCH_CHARACTERS
                    ? RULE_ALWAYS
                    : guest_ld32(SOUND_BATCH_RULE_BODIES + 4 * guest_ld8(SOUND_BATCH_RULE_BYTES + character));
            apply_rule(rule, a, b, sound);
        } else if (body == BODY_BANK6_RESTART) {
            if (sound == 70 || sound == 72 || sound == 75)
                stop(6, sound);
        } else if (body == BODY_BANK7_RESTART) {
            stop(7, sound & 0x7F);
        } else {
            apply_rule(body, a, b, sound);
        }
    }
    guest_call_cdecl(gfn::sound_post_voice, {sound_code(a, b, 1), 0xFFFFFFFF, pan & 0xFF, 0xFFFFFFFF});
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_sound_batch_functions, "title/sound/sound_batch", TITLE_SOUND_BATCH_FUNCTIONS);
