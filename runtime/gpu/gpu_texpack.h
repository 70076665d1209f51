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
