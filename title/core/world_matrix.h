// Object world matrices: before a list is drawn, every object of it gets its
// world matrix (+0x88) rebuilt from scale, rotation, camera-facing turns, the
// list's translation rule, the squash of a few lists, its previous matrix
// and a parent matrix, each step chosen by a bit of the object's flag word.
// Title matrices are 4 x 4 floats, row-major, used with row vectors: in a
// product A x B, A applies first.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"

enum : guest_addr {
    CAMERA_POSITION_X = 0x5C9E58, // f32, then y and z
    CAMERA_POSITION_Y = 0x5C9E5C,
    CAMERA_POSITION_Z = 0x5C9E60,
    LAST_ANGLE_X = 0x336930, // u32 each: the angle words of the last rotating call
    LAST_ANGLE_Y = 0x336934,
    LAST_ANGLE_Z = 0x336938,
    SQUASH_SWITCH = 0x6538B8,    // u32, 1 = the squash of lists 13, 14, 18 is on
    TRANSLATION_RULES = 0x347B0, // u8 per list 5-91 (title data)
    ANGLE_TO_RADIANS = 0x2CDE80, // f64 (title data)
    POSITION_SCALE = 0x2CB71C,   // f32 (title data)
};

// Flag word (+0xD0) bits of the world matrix.
enum : uint32_t {
    OBJ_FLAG_TRANSLATE = 0x1,
    OBJ_FLAG_ROTATE_X = 0x2,
    OBJ_FLAG_ROTATE_Y = 0x4,
    OBJ_FLAG_ROTATE_Z = 0x8,
    OBJ_FLAG_SCALE = 0x10,
    OBJ_FLAG_FACE_X = 0x80,
    OBJ_FLAG_FACE_Y = 0x100,
    OBJ_FLAG_PREVIOUS = 0x4000,
    OBJ_FLAG_SQUASH = 0x10000,
};

enum : uint32_t {
    TRANSLATION_FIRST_LIST = 5,
    TRANSLATION_LAST_LIST = 91,
    TRANSLATE_POSITION = 0,
    TRANSLATE_SCALED = 1,
    TRANSLATE_NONE = 2,
    SQUASH_X_BITS = 0x3F6B851F, // 0.92f
    SQUASH_Y_BITS = 0x3F6E147B, // 0.93f
};

// object_project: esi = object, [esp+4] = list number (low byte); the caller
// removes the argument; preserves ebx, esi, edi, ebp.
#define TITLE_WORLD_MATRIX_FUNCTIONS(FN) FN(object_project, CDECL, 1)
TITLE_WORLD_MATRIX_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_world_matrix_functions;

// The largest of three floats at v, compared in order; a NaN on either side
// of a comparison never replaces the current value.
float vec3_max_component(guest_addr v);
