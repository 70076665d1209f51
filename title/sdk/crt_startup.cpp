// The C runtime's start-up and exit lists: the image's initialiser tables
// (static constructors such as the font object's) run before the title's
// main function, and the routines they register run at exit in reverse.
#include <mutex>

#include "title/sdk/crt.h"

static std::mutex crt_exit_lock;
static guest_addr crt_exit_routines[CRT_EXIT_ROUTINES_MAX];
static uint32_t crt_exit_count;

uint32_t crt_initialisers_run(guest_addr first, guest_addr last)
{
    if (last < first || (last - first) / 4 > CRT_INITIALISERS_MAX)
        return 0;
    const uint32_t words = (last - first) / 4;
    uint32_t called = 0;
    for (uint32_t i = 0; i < words; i++) {
        // Re-read each word: an initialiser may fill in later ones.
        const guest_addr routine = guest_ld32(first + 4 * i);
        if (!routine)
            continue;
        guest_call_indirect(routine, GUEST_CONV_CDECL, {});
        called++;
    }
    return called;
}

uint32_t crt_atexit(guest_addr routine)
{
    std::lock_guard<std::mutex> hold(crt_exit_lock);
    if (!routine || crt_exit_count == CRT_EXIT_ROUTINES_MAX)
        return CRT_EOF;
    crt_exit_routines[crt_exit_count++] = routine;
    return 0;
}

void crt_exit_run()
{
    for (;;) {
        guest_addr routine;
        {
            // A routine may register another; it runs next.
            std::lock_guard<std::mutex> hold(crt_exit_lock);
            if (crt_exit_count == 0)
                return;
            routine = crt_exit_routines[--crt_exit_count];
        }
        guest_call_indirect(routine, GUEST_CONV_CDECL, {});
    }
}
