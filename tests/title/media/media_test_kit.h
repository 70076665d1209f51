// Shared set-up of the media tests: the block's guest data cleared (the
// title image's area starts poisoned in a TestGuest) and the host lock free.
#pragma once

#include "runtime/core/guest_mem.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"

enum : guest_addr {
    MEDIA_TEST_WORDS_LOW = 0x591990,
    MEDIA_TEST_WORDS_HIGH = 0x594400,
    MEDIA_TEST_TABLES_LOW = 0x676000,
    MEDIA_TEST_TABLES_HIGH = 0x68C600,
};

inline void media_test_clear()
{
    guest_fill(MEDIA_TEST_WORDS_LOW, 0, MEDIA_TEST_WORDS_HIGH - MEDIA_TEST_WORDS_LOW);
    guest_fill(MEDIA_TEST_TABLES_LOW, 0, MEDIA_TEST_TABLES_HIGH - MEDIA_TEST_TABLES_LOW);
    media_host_lock_reset_for_test();
}

// A guest text of the title image (messages, names, formats) at a.
inline void media_test_text(guest_addr a, const char* s)
{
    uint32_t i = 0;
    do
        guest_st8(a + i, (uint8_t)s[i]);
    while (s[i++]);
}
