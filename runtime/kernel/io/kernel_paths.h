// Console paths onto host paths: drive letters, object-manager paths and raw
// partitions map onto the game folder, the per-user partitions folder (with
// its partition-table image and five sparse partition images) and the save
// folder. Guest paths are outside input: a translation never leaves the
// mapped folders.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PATH_CHARS = 260, // wide units of every host path of this module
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

// Once at start-up, before guest threads. Either argument may be null.
void path_init(const char* game_folder, const char* partitions_root);

// Console path to host path; 1 when out was written, 0 for null or zero
// arguments. A path that would leave the mapped folders, name a host device
// or not fit becomes an empty host path (every open of it fails).
int path_translate(const char* console_path, wchar_t* out, size_t capacity);

int path_resolve_drive_link(const char* path, char* out, size_t capacity);
char path_partition_digit(const char* path);
int32_t path_classify(const char* path);
// Index of the first matching prefix row, -1 when none.
int path_match_row(const char* path);

// The calling thread's last translated host path (PATH_CHARS units).
wchar_t* path_thread_buffer();

// 1 when a path remainder names something below its root: no component made
// only of dots and spaces with two dots or more ("..", "...", ". .") and no
// component that the host takes for a device (see path_rest_check).
int path_rest_is_safe(const char* rest);

// ---- Translation without the host -------------------------------------------
// The whole decision of path_translate, free of host calls; path_translate
// adds the log lines, the folders made on use and the thread buffer.

enum PathBuiltKind : int32_t {
    PATH_BUILT_HOST = 0,            // a prefix row matched: out lies below its root
    PATH_BUILT_PARTITION = 1,       // a raw partition: out is its image file
    PATH_BUILT_RELATIVE = 2,        // no row matched: out is the path itself
    PATH_BUILT_REFUSED_ROOTED = 3,  // no row matched and the path is rooted or names a drive
    PATH_BUILT_REFUSED_CLIMB = 4,   // a component climbs out of its folder
    PATH_BUILT_REFUSED_DEVICE = 5,  // a component names a host device
    PATH_BUILT_REFUSED_LENGTH = 6,  // the host path does not fit
    PATH_BUILT_REFUSED_NO_ROOT = 7, // the folder of its row is unknown
};

// Checks every component of a host path remainder (either separator):
// PATH_BUILT_HOST when all are plain names, else PATH_BUILT_REFUSED_CLIMB or
// PATH_BUILT_REFUSED_DEVICE. Device names are CON, PRN, AUX, NUL, COM1-9,
// LPT1-9 (also with the superscript digits 1-3), CONIN$ and CONOUT$, in any
// case, also followed by trailing spaces, an extension or a stream name.
int32_t path_rest_check(const char* rest);
int32_t path_rest_check_wide(const wchar_t* rest);

struct PathRoots {
    const wchar_t* game;
    const wchar_t* partitions;
    const wchar_t* save;
    int legacy_udata;
    int legacy_tdata;
};

// Narrow to wide in the host's code page: bytes units of text into out;
// the number of units written, or -1 when they do not fit in capacity.
typedef int (*path_widen_fn)(const char* text, size_t bytes, wchar_t* out, size_t capacity);

struct PathBuilt {
    int32_t kind;
    int recognised;      // a prefix row or a raw partition matched
    int row;             // prefix row, -1 when none
    size_t root_units;   // out's first units that name the root folder
    size_t folder_units; // with a subfolder: out's first units naming root + subfolder; else 0
    const char* path;    // the console path after its drive links
    char links[2][512];  // where path may point
};

// Translates console_path into out (at most min(capacity, PATH_CHARS) units,
// terminator included). A refused path leaves out empty; nothing is ever
// cut. widen null widens byte by byte (Latin-1). Returns built->kind.
int32_t path_build(const PathRoots* roots, const char* console_path, wchar_t* out, size_t capacity, path_widen_fn widen,
                   PathBuilt* built);

// The folders path_init settled on (empty before it ran).
const wchar_t* path_game_folder();
const wchar_t* path_partitions_root();
const wchar_t* path_save_folder();
int path_legacy_udata();
int path_legacy_tdata();

// The partition-table image written at offset 2048 of Partition0.img.
enum : uint32_t {
    PATH_PARTITION_TABLE_BYTES = 512,
    PATH_PARTITION_TABLE_OFFSET = 2048
};
void path_partition_table_build(uint8_t out[PATH_PARTITION_TABLE_BYTES]);
// Byte size of partition image n (1-5), 0 otherwise.
uint64_t path_partition_image_size(int n);

// Forgets path_init (tests).
void path_reset_for_test();
