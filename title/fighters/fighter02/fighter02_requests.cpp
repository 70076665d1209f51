// Fighter 2: moves started by request (no command input), the placement of
// a held fighter on its holder's frame, and the attack-number test the
// common code asks of this character.
#include "title/fighters/fighter02/fighter02.h"

#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"

GUEST_FUNCTION(fighter02_attach_to_opponent_145)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr o = guest_ld32(f + FM_LINK);
    if (guest_ld8(o + FM_FRAME17) != 0)
        guest_call_cdecl(gfn::fighter_attach_effect, {o, f});
}

namespace {

// Per request byte 0, 1, 2: the move id and the command strength (< 0: not
// written).
struct RequestRow {
    uint8_t move;
    int8_t strength;
};

} // namespace

static void request_move(const RequestRow rows[3], uint8_t state)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_ACTION, 0);
    guest_st8(f + FM_SUB2, 0);
    guest_st8(f + FM_SUB, 0);
    const int8_t r = (int8_t)guest_ld8(f + FM_REQUEST);
    if (r >= 0 && r <= 2) {
        guest_st8(f + FM_MOVE, rows[r].move);
        if (rows[r].strength >= 0)
            guest_st8(f + FM_CMD_STRENGTH, (uint8_t)rows[r].strength);
    }
    guest_call_cdecl(gfn::fighter_set_state, {f, state});
}

GUEST_FUNCTION(fighter02_request_move_146)
{
    static const RequestRow rows[3] = {{8, -1}, {8, -1}, {8, -1}};
    request_move(rows, FIGHTER_STATE_SUPER);
}

GUEST_FUNCTION(fighter02_request_move_147)
{
    static const RequestRow rows[3] = {{0, 1}, {4, 0}, {6, 1}};
    request_move(rows, FIGHTER_STATE_SPECIAL);
}

GUEST_FUNCTION(fighter02_request_move_148)
{
    static const RequestRow rows[3] = {{0, 1}, {4, 1}, {6, 1}};
    request_move(rows, FIGHTER_STATE_SPECIAL);
}

// Whether a fighter 2 record's partner is under one of the throw attacks.
GUEST_FUNCTION(fighter02_attack_index_test_149)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r = 0;
    if (guest_ld8(f + FM_CHARACTER) == 1) {
        const uint8_t a = guest_ld8(guest_ld32(f + FM_LINK) + FM_ATTACK);
        switch (a) {
        case 37:
        case 38:
        case 61:
        case 62:
        case 65:
        case 66:
        case 67:
        case 68:
        case 76:
        case 77:
        case 78:
        case 79:
        case 84:
        case 85:
        case 86:
        case 87:
            r = 1;
            break;
        default:
            break;
        }
    }
    guest_cpu()->eax = r;
}

GUEST_MODULE_LIST(title_fighters_fighter02_request_functions, "title/fighters/fighter02/requests",
                  FIGHTER02_REQUEST_FUNCTIONS);
