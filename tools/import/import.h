// zeph_import: copies the title's game files from the user's disc image or
// extracted folder into a game folder and verifies the title image.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Paths of the destination side, in wide characters with the terminator.
constexpr size_t IMPORT_PATH_MAX = 260;
// Longest relative path formed from image names, with the terminator.
constexpr size_t IMPORT_IMAGE_PATH_MAX = 600;

constexpr int IMPORT_MANIFEST_COUNT = 82;
constexpr uint64_t IMPORT_TOTAL_BYTES = 251873736;
constexpr uint32_t IMPORT_CHUNK_BYTES = 0x100000;

// Exit codes towards the installer.
enum ImportExit {
    IMPORT_EXIT_OK = 0,
    IMPORT_EXIT_USAGE = 2,    // usage, source not found, image not openable
    IMPORT_EXIT_NOT_XISO = 3, // no disc file system found
    IMPORT_EXIT_TITLE = 4,    // default.xbe absent or not the supported one
    IMPORT_EXIT_DAMAGED = 5,  // damaged image, files missing or wrong size
    IMPORT_EXIT_WRITE = 6,    // writing or game-folder failures
};

// Walk status of the disc-image directory walk.
enum ImportWalkStatus {
    IMPORT_WALK_FINE = 0,
    IMPORT_WALK_DAMAGED = 3,    // unreadable bytes or a broken directory structure
    IMPORT_WALK_WRONG_SIZE = 5, // a manifest file has another size in the image
    IMPORT_WALK_WRITE_FAILED = 6,
};

enum ImportCopyResult {
    IMPORT_COPY_OK = 0,
    IMPORT_COPY_READ_FAILED,  // the source ended early or could not be read
    IMPORT_COPY_WRITE_FAILED, // the destination could not be formed or written
};

enum ImportDigestResult {
    IMPORT_DIGEST_MATCH = 0,
    IMPORT_DIGEST_DIFFERS,     // another digest, or the hash provider failed
    IMPORT_DIGEST_READ_FAILED, // the file could not be opened or read
    IMPORT_DIGEST_NOT_CONFIGURED,
};

struct GameFileEntry {
    const char* path; // '/' separated, exact letter case of the game folder
    uint32_t size;
};

// Run state of one import; reset at the start of every import.
struct ImportRun {
    wchar_t dest_root[IMPORT_PATH_MAX];
    bool dest_root_ok; // false when the destination did not fit
    uint64_t bytes_copied;
    uint32_t files_counted;
    int walk_status;
    bool found[IMPORT_MANIFEST_COUNT];
    bool first_pass;
    bool progress_style; // staged install: "progress" fractions
    uint64_t partition_base;
};
extern ImportRun import_run;

// import_core.cpp
extern const GameFileEntry import_manifest[IMPORT_MANIFEST_COUNT];
int import_manifest_find(const char* path, size_t len);
void import_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void import_report_progress(void);

// import_digest.cpp (built once per tool variant with its own digest)
bool import_expected_digest(uint8_t out[32]);

// import_walk.cpp
void import_walk_root(uint32_t sector, uint32_t size);

// import_files_win32.cpp
bool import_dest_path(const char* path, wchar_t* out);
bool import_image_open(const wchar_t* path);
void import_image_close(void);
bool import_image_read(uint64_t pos, void* buf, uint32_t count);
int import_copy_from_image(const char* path, uint64_t pos, uint64_t size, bool report);
int import_copy_file(const char* path, void* source, uint64_t size, bool report);
bool import_create_folder(const wchar_t* path);
void import_delete_tree(const wchar_t* path);
bool import_is_folder(const wchar_t* path);
bool import_is_file(const wchar_t* path);
bool import_full_path(const wchar_t* path, wchar_t* out, size_t cap);
void import_trim_separators(wchar_t* path);

// import_sha256_win32.cpp
int import_sha256_file(const wchar_t* path);

// import_game_files_win32.cpp
int import_game_files(const wchar_t* source, const wchar_t* dest);

// import_prepare_win32.cpp
int import_prepare_install(const wchar_t* source, const wchar_t* dest);
