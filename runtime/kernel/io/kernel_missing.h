// The missing-files report: failed read-only opens of console paths are
// recorded once per path (case-insensitive), a line names each new miss, and
// at exit one summary line (and optionally a list file) sums them up. The
// default mode names only the title's own files, so a user sees at once which
// game files an import missed.
#pragma once

#include <cstdint>

enum : uint32_t {
    MISSING_TABLE_SIZE = 1024,
    MISSING_PATH_CHARS = 160, // 159 characters and the terminator
    MISSING_HOST_CHARS = 260,
};

enum MissingMode : int32_t {
    MISSING_MODE_OFF = 0,
    MISSING_MODE_GAME = 1,
    MISSING_MODE_ALL = 2
};

enum MissingState : int32_t {
    MISSING_FREE = 0,
    MISSING_FILLING = 1,
    MISSING_HIGH = 2,  // game file missing
    MISSING_LOW = 3,   // game file under an absent folder
    MISSING_OTHER = 4, // other failed open
    MISSING_PROBE = 5, // failed attribute probe
};

struct MissingFileRecord {
    int32_t state;
    int32_t count;
    uint32_t hash;
    char console_path[MISSING_PATH_CHARS];
    char key[MISSING_PATH_CHARS];
    char host_path[MISSING_HOST_CHARS];
    int32_t kind;
};
static_assert(sizeof(MissingFileRecord) == 596);

int32_t missing_files_mode();
int missing_files_all_mode();
uint32_t missing_files_key(const char* path, char key[MISSING_PATH_CHARS]);
// Record of key (free or matching), null when the table is full without it.
MissingFileRecord* missing_files_find(const char* key, uint32_t hash);
void missing_files_record(const char* console_path, uint32_t status, uint32_t desired_access, uint32_t disposition,
                          uint32_t options, int probe);
int missing_files_is_repeat(const char* console_path);
void missing_files_counts(int32_t* game_missing, int32_t* absent_folder, int32_t* failed_game_opens);
const char* missing_files_kind_name(int32_t kind);
int file_parent_dir_exists(const wchar_t* host_path);
void path_missing_files_summary(const char* reason);

// Host side (kernel_missing_win32.cpp): the process-exit handler.
void missing_files_register_process_exit();

// Empties the table, counters and once-flags and reads the mode again. Tests.
void missing_files_reset_for_test();
