// The image side of zeph_import for the walk harness: reads come from the
// input bytes, and a copy only checks that what it was asked for is a
// manifest file of the right size lying inside the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_expect.h"
#include "fuzz/support/fuzz_import_image.h"
#include "tools/import/import.h"

static const uint8_t* s_image;
static size_t s_image_size;

void fuzz_import_image_set(const uint8_t* bytes, size_t size)
{
    s_image = bytes;
    s_image_size = size;
}

bool import_image_read(uint64_t pos, void* buf, uint32_t count)
{
    if (pos > s_image_size || count > s_image_size - pos)
        return false;
    std::memcpy(buf, s_image + pos, count);
    return true;
}

int import_copy_from_image(const char* path, uint64_t pos, uint64_t size, bool)
{
    const int row = import_manifest_find(path, std::strlen(path));
    fuzz_expect(row >= 0 && import_manifest[row].size == size, "copy of a file outside the manifest: %s (%llu bytes)",
                path, (unsigned long long)size);
    if (pos > s_image_size || size > s_image_size - pos)
        return IMPORT_COPY_READ_FAILED;
    return IMPORT_COPY_OK;
}
