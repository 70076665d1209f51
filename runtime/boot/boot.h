// Start-up of the main program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/boot/function_lists.h"

enum BootStatus {
    BOOT_OK = 0,
    BOOT_ERR_OPEN,
    BOOT_ERR_READ,
};

struct BootImage {
    uint8_t* data;
    size_t size;
};

// Reads the whole title image. On failure nothing stays allocated; a file
// that cannot be opened is reported as "Cannot open XBE: <path>".
BootStatus boot_read_image(const char* path, BootImage* out);
void boot_image_free(BootImage* image);
