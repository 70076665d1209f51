// Fighter 2: the move dispatcher and the switch stubs that lead to the move
// states through the module's jump tables; the grab switches first mark the
// throw (and keep the super's value pairs alive) on every frame they run.
#include "title/fighters/fighter02/fighter02.h"

#include "title/fighters/frame/frame.h"

GUEST_FUNCTION(fighter02_switch_150) { fighter_switch_jump(F02_TABLE_150, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_151) { fighter_switch_jump(F02_TABLE_151, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_152) { fighter_switch_jump(F02_TABLE_152, FM_SUB2); }
GUEST_FUNCTION(fighter02_switch_153) { fighter_switch_jump(F02_TABLE_153, FM_SUB2); }
GUEST_FUNCTION(fighter02_switch_154) { fighter_switch_jump(F02_TABLE_154, FM_SUB2); }
GUEST_FUNCTION(fighter02_switch_155) { fighter_switch_jump(F02_TABLE_155, FM_SUB2); }
GUEST_FUNCTION(fighter02_switch_156) { fighter_switch_jump(F02_TABLE_156, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_167) { fighter_switch_jump(F02_TABLE_167, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_168) { fighter_switch_jump(F02_TABLE_168, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_169) { fighter_switch_jump(F02_TABLE_169, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_174) { fighter_switch_jump(F02_TABLE_174, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_175) { fighter_switch_jump(F02_TABLE_175, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_176) { fighter_switch_jump(F02_TABLE_176, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_177) { fighter_switch_jump(F02_TABLE_177, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_178) { fighter_switch_jump(F02_TABLE_178, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_179) { fighter_switch_jump(F02_TABLE_THROW_179, FM_THROW_ID, 0x3F); }
GUEST_FUNCTION(fighter02_switch_180) { fighter_switch_jump(F02_TABLE_180, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_181) { fighter_switch_jump(F02_TABLE_181, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_182) { fighter_switch_jump(F02_TABLE_182, FM_SUB2); }
GUEST_FUNCTION(fighter02_switch_183) { fighter_switch_jump(F02_TABLE_183, FM_SUB2); }
GUEST_FUNCTION(fighter02_switch_184) { fighter_switch_jump(F02_TABLE_184, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_185) { fighter_switch_jump(F02_TABLE_185, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_186) { fighter_switch_jump(F02_TABLE_186, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_187) { fighter_switch_jump(F02_TABLE_187, FM_SUB); }
GUEST_FUNCTION(fighter02_move_dispatch) { fighter_switch_jump(F02_TABLE_MOVES, FM_MOVE); }

static void mark_grab(guest_addr f, bool super)
{
    guest_st8(f + F02_THROW_MARK_B, 2);
    guest_st8(f + F02_THROW_MARK_C, 2);
    if (super)
        guest_st8(f + FM_FLASH_COUNT, 2);
    guest_st8(f + FM_THROW_MARK, 1);
    if (super)
        guest_st8(f + FM_SUPER_COUNT, 5);
}

static void grab_switch(guest_addr table, bool super)
{
    mark_grab(guest_arg32(0), super);
    fighter_switch_jump(table, FM_SUB2);
}

GUEST_FUNCTION(fighter02_grab_switch_160) { grab_switch(F02_TABLE_GRAB_160, false); }
GUEST_FUNCTION(fighter02_grab_switch_162) { grab_switch(F02_TABLE_GRAB_162, false); }
GUEST_FUNCTION(fighter02_grab_switch_166) { grab_switch(F02_TABLE_GRAB_166, true); }
GUEST_FUNCTION(fighter02_grab_switch_173) { grab_switch(F02_TABLE_GRAB_173, true); }

GUEST_MODULE_LIST(title_fighters_fighter02_switch_functions, "title/fighters/fighter02/switches",
                  FIGHTER02_SWITCH_FUNCTIONS);
