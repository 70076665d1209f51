// Walk of the disc file system: every directory is a byte run holding a
// binary tree of records; manifest files found in it are copied out.
// The image is outside input, so every offset, size and name is checked
// against the bytes actually read, and no structure can make the walk loop.
#include "tools/import/import.h"

#include <stdlib.h>
#include <string.h>

constexpr uint64_t IMPORT_SECTOR_BYTES = 2048;
constexpr uint32_t IMPORT_RECORD_HEADER = 14;
constexpr uint32_t IMPORT_ATTR_DIRECTORY = 0x10;
constexpr uint16_t IMPORT_PADDING_WORD = 0xFFFF;
constexpr int IMPORT_WALK_STACK = 512;
// Record links are 16-bit counts of 4-byte units, so no record lies beyond
// 256 KiB; a directory far larger than that is not a real one.
constexpr uint32_t IMPORT_DIR_MAX_BYTES = 0x100000;
// Real discs nest a few levels; deeper chains are treated as damage.
constexpr int IMPORT_DIR_MAX_DEPTH = 32;
// Distinct directories one pass may visit before the image counts as damaged.
constexpr size_t IMPORT_DIR_MAX_COUNT = 65536;

// Start sectors of the directories walked in this pass: a directory reached
// twice means the image links back into its own tree.
static uint32_t* s_dirs_seen;
static size_t s_dirs_seen_count;

struct ImportWalkItem {
    uint32_t offset;
    uint8_t phase; // 0 left pending, 1 entry pending, 2 right pending
};

static uint16_t import_rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t import_rd32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void import_walk_damaged(void)
{
    if (import_run.walk_status == IMPORT_WALK_FINE)
        import_run.walk_status = IMPORT_WALK_DAMAGED;
}

static bool import_dir_seen_add(uint32_t sector)
{
    for (size_t i = 0; i < s_dirs_seen_count; i++)
        if (s_dirs_seen[i] == sector)
            return false;
    if (s_dirs_seen_count == IMPORT_DIR_MAX_COUNT)
        return false;
    if (!s_dirs_seen) {
        s_dirs_seen = (uint32_t*)malloc(IMPORT_DIR_MAX_COUNT * sizeof(uint32_t));
        if (!s_dirs_seen)
            return false;
    }
    s_dirs_seen[s_dirs_seen_count++] = sector;
    return true;
}

static void import_walk_directory(uint32_t sector, uint32_t size, uint32_t record, const char* prefix,
                                  size_t prefix_len, int depth);

// One record: a subdirectory is walked at once; a file is copied when its
// path is a manifest row (compared by ASCII case only).
static void import_walk_entry(const uint8_t* dir, uint32_t size, uint32_t record, const char* prefix, size_t prefix_len,
                              int depth)
{
    const uint8_t* rec = dir + record;
    const uint32_t start = import_rd32(rec + 4);
    const uint32_t length = import_rd32(rec + 8);
    const uint8_t attributes = rec[12];
    const uint32_t name_len = rec[13];
    if (record + IMPORT_RECORD_HEADER + name_len > size) {
        import_walk_damaged(); // the name runs past its directory
        return;
    }

    // Paths that cannot fit can hold no manifest file: skip them whole
    // rather than match a cut-off name.
    char path[IMPORT_IMAGE_PATH_MAX];
    if (prefix_len + name_len + 2 > sizeof path)
        return;
    memcpy(path, prefix, prefix_len);
    memcpy(path + prefix_len, rec + IMPORT_RECORD_HEADER, name_len);
    const size_t path_len = prefix_len + name_len;
    path[path_len] = '\0';

    if (attributes & IMPORT_ATTR_DIRECTORY) {
        path[path_len] = '/';
        path[path_len + 1] = '\0';
        import_walk_directory(start, length, 0, path, path_len + 1, depth + 1);
        return;
    }

    const int row = import_manifest_find(path, path_len);
    if (row < 0 || (import_run.first_pass && row != 0))
        return;
    if (length != import_manifest[row].size) {
        import_run.walk_status = IMPORT_WALK_WRONG_SIZE;
        return;
    }
    // An embedded NUL cannot get here: manifest names have none and the
    // match compares the full length.
    const uint64_t pos = import_run.partition_base + (uint64_t)start * IMPORT_SECTOR_BYTES;
    const int copied = import_copy_from_image(path, pos, length, !import_run.first_pass);
    if (copied == IMPORT_COPY_WRITE_FAILED) {
        import_run.walk_status = IMPORT_WALK_WRITE_FAILED;
        return;
    }
    if (copied == IMPORT_COPY_READ_FAILED) {
        import_walk_damaged();
        return;
    }
    if (import_run.first_pass) {
        import_run.found[row] = true;
    } else if (!import_run.found[row]) {
        import_run.files_counted++;
        import_run.found[row] = true;
    }
}

static void import_walk_directory(uint32_t sector, uint32_t size, uint32_t record, const char* prefix,
                                  size_t prefix_len, int depth)
{
    if (import_run.walk_status != IMPORT_WALK_FINE || size == 0)
        return;
    if (depth > IMPORT_DIR_MAX_DEPTH || size > IMPORT_DIR_MAX_BYTES || !import_dir_seen_add(sector)) {
        import_walk_damaged();
        return;
    }

    uint8_t* dir = (uint8_t*)malloc(size);
    // One flag per 4-byte slot: a record linked twice would be walked twice.
    uint8_t* visited = (uint8_t*)calloc(size / 4 + 1, 1);
    if (!dir || !visited ||
        !import_image_read(import_run.partition_base + (uint64_t)sector * IMPORT_SECTOR_BYTES, dir, size)) {
        import_walk_damaged();
        free(dir);
        free(visited);
        return;
    }

    ImportWalkItem stack[IMPORT_WALK_STACK];
    int top = 0;
    stack[top++] = {record, 0};
    if (record < size)
        visited[record / 4] = 1;

    // Pushes a linked record; false when it was reached before.
    auto link = [&](uint32_t units) {
        const uint32_t offset = units * 4;
        if (offset + IMPORT_RECORD_HEADER <= size) {
            if (visited[offset / 4])
                return false;
            visited[offset / 4] = 1;
        }
        stack[top++] = {offset, 0};
        return true;
    };

    while (top > 0 && import_run.walk_status == IMPORT_WALK_FINE) {
        ImportWalkItem& item = stack[top - 1];
        const uint32_t offset = item.offset;
        if ((uint64_t)offset + IMPORT_RECORD_HEADER > size || import_rd16(dir + offset) == IMPORT_PADDING_WORD) {
            top--;
            continue;
        }
        const uint16_t left = import_rd16(dir + offset);
        const uint16_t right = import_rd16(dir + offset + 2);
        if (item.phase == 0) {
            item.phase = 1;
            if (left != 0 && top < IMPORT_WALK_STACK && !link(left))
                import_walk_damaged();
        } else if (item.phase == 1) {
            item.phase = 2;
            import_walk_entry(dir, size, offset, prefix, prefix_len, depth);
        } else {
            const bool had_room = top < IMPORT_WALK_STACK;
            top--;
            if (right != 0 && had_room && !link(right))
                import_walk_damaged();
        }
    }

    free(visited);
    free(dir);
}

void import_walk_root(uint32_t sector, uint32_t size)
{
    s_dirs_seen_count = 0;
    import_walk_directory(sector, size, 0, "", 0, 0);
}
