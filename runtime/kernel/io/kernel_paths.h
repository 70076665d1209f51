// Console paths onto host paths: drive letters, object-manager paths and raw
// partitions map onto the game folder, the per-user partitions folder (with
// its partition-table image and five sparse partition images) and the save
// folder. Guest paths are outside input: a translation never leaves the
// mapped folders.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PATH_CHARS = 260,     // wide units of every host path of this module
    PATH_PREFIX_ROWS = 23,
    PATH_SAVE_DIR_MAX = 164, // units, terminator included, of RECOMP_SAVE_DIR
    PATH_LINK_DEPTH = 8,     // drive-link rewrites followed in a row
};

enum PathRootKind : uint32_t {
    PATH_ROOT_GAME = 0,
    PATH_ROOT_PARTITIONS = 1,
    PATH_ROOT_SAVE = 2,
};

// Classification of a console path for the missing-files report.
enum PathKind : int32_t {
    PATH_KIND_UNKNOWN = 0,
    PATH_KIND_GAME = 1,
    PATH_KIND_HDD = 2,
    PATH_KIND_USER = 3,
    PATH_KIND_DEVICE = 4,
};

struct PathPrefixRow {
    const char* prefix;
    uint32_t root_kind;
    const char* subfolder;       // begins with a backslash, or null
    const char* subfolder_slash; // the same with '/', only for UDATA and TDATA
};

extern const PathPrefixRow path_prefix_table[PATH_PREFIX_ROWS];

// Services of other kernel parts. symlink_target: the target of the symbolic
// link of exactly this name, or null (no links when the entry is null).
struct PathSeams {
    const char* (*symlink_target)(const char* name);
};
extern PathSeams path_seams;

// Once at start-up, before guest threads. Either argument may be null.
void path_init(const char* game_folder, const char* partitions_root);

// Console path to host path; 1 when out was written, 0 for null or zero
// arguments. A path that would leave the mapped folders becomes an empty
// host path (every open of it fails).
int path_translate(const char* console_path, wchar_t* out, size_t capacity);

int path_resolve_drive_link(const char* path, char* out, size_t capacity);
char path_partition_digit(const char* path);
int32_t path_classify(const char* path);
// Index of the first matching prefix row, -1 when none.
int path_match_row(const char* path);

// The calling thread's last translated host path (PATH_CHARS units).
wchar_t* path_thread_buffer();

// 1 when a path remainder stays below its root: no component made only of
// dots and spaces with two dots or more ("..", "...", ". .").
int path_rest_is_safe(const char* rest);

// The folders path_init settled on (empty before it ran).
const wchar_t* path_game_folder();
const wchar_t* path_partitions_root();
const wchar_t* path_save_folder();
int path_legacy_udata();
int path_legacy_tdata();

// The partition-table image written at offset 2048 of Partition0.img.
enum : uint32_t { PATH_PARTITION_TABLE_BYTES = 512, PATH_PARTITION_TABLE_OFFSET = 2048 };
void path_partition_table_build(uint8_t out[PATH_PARTITION_TABLE_BYTES]);
// Byte size of partition image n (1-5), 0 otherwise.
uint64_t path_partition_image_size(int n);

// Forgets path_init (tests).
void path_reset_for_test();
