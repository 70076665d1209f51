// The environment read behind the runtime's switches, from the process
// environment of the fuzz program.
#include <cstdlib>
#include <cstring>

#include "runtime/core/switches.h"

bool switch_env_read(const char* name, char* buf, size_t cap, size_t* full_len)
{
    const char* v = std::getenv(name);
    if (!v)
        return false;
    const size_t n = std::strlen(v);
    *full_len = n;
    if (cap) {
        const size_t k = n < cap - 1 ? n : cap - 1;
        std::memcpy(buf, v, k);
        buf[k] = 0;
    }
    return true;
}
