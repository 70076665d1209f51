#include <cstdio>
#include <cstdlib>

#include "runtime/boot/boot.h"
#include "runtime/core/mlog.h"

MLOG_MODULE("");

BootStatus boot_read_image(const char* path, BootImage* out)
{
    out->data = nullptr;
    out->size = 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        LOG_ERROR("Cannot open XBE: %s", path);
        return BOOT_ERR_OPEN;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f); // the image format keeps sizes in 32 bits
    std::fseek(f, 0, SEEK_SET);
    if (size <= 0) {
        std::fclose(f);
        return BOOT_ERR_READ;
    }
    uint8_t* data = (uint8_t*)std::malloc((size_t)size);
    if (!data || std::fread(data, 1, (size_t)size, f) != (size_t)size) {
        std::free(data);
        std::fclose(f);
        return BOOT_ERR_READ;
    }
    std::fclose(f);
    out->data = data;
    out->size = (size_t)size;
    return BOOT_OK;
}

void boot_image_free(BootImage* image)
{
    std::free(image->data);
    image->data = nullptr;
    image->size = 0;
}
