// The SHA-256 of the one supported title image, fixed when the tool is built
// (CMake cache variable ZEPH_TITLE_SHA256). It never comes from the command
// line or the environment, so a run can only ever accept that image.
#include "tools/import/import.h"

#ifndef ZEPH_IMPORT_TITLE_SHA256
#define ZEPH_IMPORT_TITLE_SHA256 ""
#endif

static int import_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// False when the build carries no digest (or a malformed one): then nothing
// can be verified and every title image is refused.
bool import_expected_digest(uint8_t out[32])
{
    static const char hex[] = ZEPH_IMPORT_TITLE_SHA256;
    if (sizeof(hex) != 65)
        return false;
    for (int i = 0; i < 32; i++) {
        const int hi = import_hex_value(hex[2 * i]);
        const int lo = import_hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = (uint8_t)(hi << 4 | lo);
    }
    return true;
}
