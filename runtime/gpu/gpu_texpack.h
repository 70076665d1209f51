// The hi-res texture pack: image files named by two keys of the decoded
// texels of the texture they replace, found in the pack folders and bound by
// the texture cache in place of the title's texture.
#pragma once

#include <cstddef>
#include <cstdint>

// Number of pack files. The first call from any thread scans the folders;
// every caller, also one that arrives during the scan, sees the whole index.
int gpu_texture_pack_scan(void);
// 1 when at least one pack file is installed (scans on first use).
int gpu_texture_pack_present(void);

// The two keys of a decoded texture (w x h texels 0xAARRGGBB, rows top first):
// key1 from the colour bits, key2 from the top five alpha bits.
void gpu_texture_pack_keys(const uint32_t* texels, uint32_t w, uint32_t h, uint64_t* key1, uint64_t* key2);
// 1 when name (a file name, no folder) is a pack file's name; the keys it
// carries are stored when it is.
int gpu_texture_pack_name(const wchar_t* name, uint64_t* key1, uint64_t* key2);

// ---- The pack's index and its DDS files, as plain data (no device).

enum : uint32_t {
    GPU_PACK_PATH_CHARS = 260,
    GPU_DDS_HEADER = 148, // "DDS ", the 124-byte header and the DX10 extension
    GPU_DDS_MAX_LEVELS = 16,
    GPU_DDS_MAX_SIDE = 16384,
    GPU_DXGI_BC7 = 98,
    GPU_DXGI_BGRA8 = 87,
};

struct TexturePackEntry {
    uint64_t key1, key2;
    wchar_t path[GPU_PACK_PATH_CHARS];
};

struct TexturePackIndex {
    TexturePackEntry* entries;
    uint32_t count, capacity;
};
// Adds one file (capacity 1024 at first, doubled when full); 0 when the
// index cannot grow or the path does not fit.
int gpu_texture_pack_index_add(TexturePackIndex* index, uint64_t key1, uint64_t key2, const wchar_t* path);
// Sorts by key1 (a ".dds" file first among equal keys) and keeps one entry per
// key1.
void gpu_texture_pack_index_finish(TexturePackIndex* index);
const TexturePackEntry* gpu_texture_pack_index_find(const TexturePackIndex* index, uint64_t key1);
void gpu_texture_pack_index_free(TexturePackIndex* index);
// 1 when path ends in ".dds", letters in any case.
int gpu_texture_pack_is_dds(const wchar_t* path);

struct GpuDdsLevel {
    uint32_t width, height, row_bytes, rows;
    uint64_t offset, bytes; // from the start of the file
};
struct GpuDdsLayout {
    uint32_t format; // GPU_DXGI_BC7 or GPU_DXGI_BGRA8
    uint32_t width, height, levels;
    GpuDdsLevel level[GPU_DDS_MAX_LEVELS];
    uint64_t end; // bytes of the file the levels need
};
// Checks the first GPU_DDS_HEADER bytes of a file of file_size bytes: the
// magic, a DX10 extension naming BC7 or B8G8R8A8, sizes 1..16384, at most 16
// levels, every level inside the file. 1 and the layout when it is usable.
int gpu_dds_layout(const uint8_t* header, uint64_t file_size, GpuDdsLayout* out);

// The index the scan built (complete once gpu_texture_pack_scan returned).
const TexturePackIndex* gpu_texture_pack_index_get(void);
// Folder scan: pack files in folder and up to four levels of subfolders.
void gpu_texture_pack_scan_dir(TexturePackIndex* index, const wchar_t* folder, int depth);
// Forgets the index, the counters and the imaging factory (tests).
void gpu_texture_pack_reset(void);
void gpu_texture_pack_load_reset(void);
