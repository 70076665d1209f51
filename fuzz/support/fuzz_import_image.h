// The disc image of the import harness: reads come from the fuzz input.
#pragma once

#include <cstddef>
#include <cstdint>

void fuzz_import_image_set(const uint8_t* bytes, size_t size);
