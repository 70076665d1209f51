// Record layouts of the title's 3-D models, shared by the model file readers,
// the mesh converters, the model builder, the node records and model drawing.
// All are guest records: field offsets (named, never bare numbers in logic)
// and sizes, in the console's little-endian layout.
#pragma once

#include <cstdint>

#include "runtime/core/guest_cpu.h"

// ---- Model file chunks ----------------------------------------------------------
// A chunk: tag, value (count or number), size (bytes to the next sibling),
// then its body (children or data).
enum : uint32_t {
    CHUNK_TAG = 0x0,
    CHUNK_VALUE = 0x4,
    CHUNK_SIZE = 0x8,
    CHUNK_BODY = 0xC,

    CHUNK_KIND_MASK = 0xFF,
    MESH_CONTAINER_MESHES = 0x1,           // kind bit of the mesh list
    MESH_CONTAINER_MATERIALS = 0x2,        // of the material list
    MESH_CONTAINER_TEXREFS = 0x4,          // of the texture-reference list
    NODE_CONTAINER_LESS_ONE = 0x80000000u, // tag bit: one chunk fewer counts as a node
    MESH_ENTRY_TYPE_MESH = 2,
};

// Mesh entry children: each child's tag is its single bit.
enum : uint32_t {
    MESH_CHILD_STRIPS = 0x100,
    MESH_CHILD_MATERIALS = 0x200,
    MESH_CHILD_STRIP_MATERIALS = 0x400,
    MESH_CHILD_POSITIONS = 0x800,
    MESH_CHILD_NORMALS = 0x1000,
    MESH_CHILD_TEXCOORDS = 0x4000,
    MESH_CHILD_COLOURS = 0x8000,
    MESH_CHILD_WEIGHTS = 0x10000,
    MESH_CHILD_STRIP_BONES = 0x20000,
};

// Material entry body.
enum : uint32_t {
    MAT_ENTRY_AMBIENT = 0x00,
    MAT_ENTRY_DIFFUSE = 0x10,
    MAT_ENTRY_SPECULAR = 0x20,
    MAT_ENTRY_POWER = 0x30,
    MAT_ENTRY_TEXTURED = 0x34,
    MAT_ENTRY_TEXREF = 0x100,
};

// Node body.
enum : uint32_t {
    NODE_BODY_WORD_A = 0x00,
    NODE_BODY_FIRST_CHILD = 0x08,
    NODE_BODY_NEXT_SIBLING = 0x0C,
    NODE_BODY_MATRIX = 0x10, // twelve floats
    NODE_BODY_WORD_C = 0x40,
    NODE_BODY_WORD_B = 0x44,
    NODE_MATRIX_FLOATS = 12,
};

// ---- Node groups ------------------------------------------------------------------
// NodeGroupBuffer: a 16-byte header, then GroupNodeRecords.
enum : uint32_t {
    GROUP_COUNT = 0x2,  // s16 node count
    GROUP_FIRST = 0x4,  // u32 offset of the first record (0x10)
    GROUP_WORD_2 = 0x8, // u32 0
    GROUP_BYTES = 0xC,  // u32 16 + 64 * count
    GROUP_HEADER_BYTES = 0x10,
    GROUP_NODE_BYTES = 64,
    // GroupNodeRecord
    GNODE_WORD_A = 0x00,
    GNODE_WORD_B = 0x02,
    GNODE_FIRST_CHILD = 0x06, // u16, group-relative, 0xFFFF none
    GNODE_NEXT_SIBLING = 0x08,
    GNODE_WORD_C = 0x0A, // mesh number (s16)
    GNODE_POSE = 0x10,   // pose vector S (3 of 4 floats)
    GNODE_ANGLES = 0x20, // rotation about x, y, z
    GNODE_TRANSLATION = 0x30,
    GROUP_LINK_NONE = 0xFFFF,
    GROUP_DESCRIPTOR_BYTES = 16, // words 0, 1, 3 copy the header; word 2 the buffer
};

// NodeRecord: 400 bytes, the scene's node table element.
enum : uint32_t {
    NODE_RECORD_BYTES = 400,
    NODE_GROUP_COUNT = 0x002,  // u16
    NODE_WORD_A = 0x004,       // u16
    NODE_WORD_B = 0x006,       // u16
    NODE_NEXT_SIBLING = 0x00C, // u32 record address
    NODE_FIRST_CHILD = 0x010,  // u32 record address
    NODE_LOCAL = 0x054,        // 4 x 4 matrix
    NODE_WORLD = 0x094,
    NODE_INVERSE_WORLD = 0x0D4,
    NODE_ZERO_A = 0x114,
    NODE_ZERO_B = 0x118,
    NODE_POSE = 0x11C,        // 3 floats
    NODE_ANGLES = 0x128,      // 3 floats
    NODE_TRANSLATION = 0x134, // 3 floats
    NODE_POSE_WORDS = 9,      // +0x11C .. +0x13F
    NODE_MESH = 0x180,        // s32 mesh number, -1 none
    NODE_ZERO_C = 0x184,
    NODE_ZERO_D = 0x188,
    NODE_NEXT_SIBLING_INDEX = 0x18C, // u16
    NODE_FIRST_CHILD_INDEX = 0x18E,  // u16
};

// ---- Materials --------------------------------------------------------------------
// MaterialRecord: 76 bytes (material list, material slots, model snapshots).
enum : uint32_t {
    MATERIAL_BYTES = 76,
    MATERIAL_WORD_0 = 0x00,
    MATERIAL_DIFFUSE = 0x04,  // 4 floats
    MATERIAL_SPECULAR = 0x14, // 4 floats
    MATERIAL_AMBIENT = 0x24,  // 4 floats
    MATERIAL_EMISSIVE = 0x34, // 4 floats
    MATERIAL_IMAGE = 0x44,    // image number, then registration word
    MATERIAL_POWER = 0x48,    // s32
};

// ---- Converted meshes -------------------------------------------------------------
// MeshDescriptor (caller-owned).
enum : uint32_t {
    MESH_DESC_FLAGS = 0x00,
    MESH_DESC_STRIP_COUNT = 0x04, // -1 without a strip list
    MESH_DESC_STRIPS = 0x08,      // address of the u16 strip words
    MESH_DESC_FORMAT = 0x0C,      // vertex format word
    MESH_DESC_VERTICES = 0x10,
    MESH_DESC_VERTEX_COUNT = 0x14, // -1 without positions
    MESH_DESC_VERTEX_BYTES = 0x18,
    MESH_DESC_STRIP_BYTES = 0x1C,
    MESH_DESC_MATERIALS = 0x20, // u16 material count
    MESH_DESC_BYTES = 0x24,

    MESH_FLAGS_BASE = 0x21000, // 16-bit words (0x1000), triangle strips (0x20000)
    MESH_FLAG_WORDS16 = 0x1000,
    MESH_FLAG_WORDS8 = 0x2000,
    MESH_FLAG_MATERIALS = 0x400000, // strip material words present
    MESH_FLAG_BONES = 0x100000,     // two strip bone words present
    STRIP_LENGTH_MASK = 0x3FFF,
    STRIP_WINDING_MASK = 0xC000,
    STRIP_PLAIN = 0x4000,
    STRIP_FLIPPED = 0x8000,

    MESH_FORMAT_BASIC = 0x25,
    MESH_FORMAT_TEXTURED = 0x35,
    MESH_FORMAT_WEIGHTED = 0x235,
    MESH_VERTEX_BASIC = 28,
    MESH_VERTEX_TEXTURED = 36,
    MESH_VERTEX_WEIGHTED = 40,
    // Converted vertex fields.
    MESH_VTX_POSITION = 0x00,
    MESH_VTX_NORMAL = 0x0C,
    MESH_VTX_COLOUR = 0x18,
    MESH_VTX_UV = 0x1C,
    MESH_VTX_WEIGHTS = 0x24,
};

// ---- Built models -----------------------------------------------------------------
// ModelRecord: a texture-table block of 60 + R + M bytes.
enum : uint32_t {
    MODEL_FORMAT_CODE = 0x00,
    MODEL_FLAGS = 0x04, // bit 1: material snapshot; bit 2: own raster word
    MODEL_RASTER = 0x08,
    MODEL_BLOCK_BYTES = 0x0C,
    MODEL_PRIMITIVE = 0x10,
    MODEL_STRIPS = 0x14,      // address of the strip records (block + 0x3C)
    MODEL_STRIP_COUNT = 0x18, // batches once the buffers exist
    MODEL_VB = 0x1C,
    MODEL_IB = 0x20,
    MODEL_FVF = 0x24,
    MODEL_VERTEX_COUNT = 0x28,
    MODEL_STRIDE = 0x2C,
    MODEL_SOURCE = 0x30,
    MODEL_MATERIAL_TABLE = 0x34, // block + 0x3C + R
    MODEL_HEADER_BYTES = 0x3C,

    MODEL_FLAG_SNAPSHOT = 2,
    MODEL_FLAG_RASTER = 4,
    MODEL_NUMBERS = 1024, // 1 .. 1023 usable
    IB_DATA = 4,          // index buffer resource word: its data address
};

// ---- Scene tables ---------------------------------------------------------------
enum : guest_addr {
    MODEL_HANDLES = 0x347F28, // u32 x 1024, texture-table handles
    MATERIAL_LIST = 0x5E9780, // MaterialRecord x 832
    MATERIAL_LIST_COUNT = 0x6537C4,
    MESH_TABLE = 0x6568A0, // MeshTableEntry x 832
    MESH_TABLE_COUNT = 0x6554FC,
    NODE_TABLE = 0x6023C0, // NodeRecord x 832
    NODE_TABLE_COUNT = 0x5FC90C,
    GROUP_TABLE = 0x5C9FC0, // u32 x 832
    GROUP_TABLE_COUNT = 0x656888,
    MATERIAL_SLOTS = 0x34A368, // MaterialRecord slots of the render-state cache
    ALLOC_CALLBACK = 0x5991B4, // guest function (bytes) -> address or 0
    TEX_TABLE = 0x5C99E0,
};

enum : uint32_t {
    SCENE_TABLE_CAPACITY = 832,
    // MeshTableEntry: 148 bytes.
    MESH_ENTRY_BYTES = 148,
    MESH_ENTRY_MODEL = 0, // s32, -1 when the mesh did not convert
    MESH_ENTRY_FLAGS = 4,
    MESH_ENTRY_ZERO = 8,
    MESH_ENTRY_MAT_COUNT = 12,
    MESH_ENTRY_MATS = 16, // u32 material numbers, room for 33
    MESH_ENTRY_MAT_ROOM = 33,
    // ModelLoadRecord: 32 bytes.
    LOAD_MAT_COUNT = 0x00, // u16
    LOAD_MAT_FIRST = 0x02, // u16
    LOAD_MAT_ADDR = 0x04,
    LOAD_NODE_COUNT = 0x08, // u16
    LOAD_NODE_FIRST = 0x0A, // u16
    LOAD_NODE_ADDR = 0x0C,
    LOAD_MESH_COUNT = 0x10, // u16
    LOAD_MESH_FIRST = 0x12, // u16
    LOAD_MESH_ADDR = 0x14,
    LOAD_GROUP_COUNT = 0x18,
    LOAD_GROUP_ADDR = 0x1C,
    // ModelFileRecord
    FILE_MESHES = 0,
    FILE_NODES = 4,
    FILE_MESH_FLAGS = 8,
};
