// The disc-image directory walk of zeph_import. Input: the root directory's
// sector and size (two little-endian words, as the volume descriptor holds
// them) followed by the image bytes. Both passes run, as an import does.
#include <cstring>

#include "fuzz/support/fuzz_import_image.h"
#include "tools/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    uint32_t root_sector, root_size;
    std::memcpy(&root_sector, data, 4);
    std::memcpy(&root_size, data + 4, 4);
    fuzz_import_image_set(data + 8, size - 8);

    import_run = ImportRun{};
    import_run.first_pass = true;
    import_walk_root(root_sector, root_size);
    import_run.first_pass = false;
    import_run.walk_status = IMPORT_WALK_FINE;
    std::memset(import_run.found, 0, sizeof import_run.found);
    import_walk_root(root_sector, root_size);
    return 0;
}
