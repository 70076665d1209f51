// The environment as the Win32 block holds it: _putenv and _putenv_s update
// it too, so tests may set switches either way.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/switches.h"

bool switch_env_read(const char* name, char* buf, size_t cap, size_t* full_len)
{
    buf[0] = '\0';
    *full_len = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, buf, (DWORD)cap);
    if (n == 0) {
        buf[0] = '\0';
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < cap) {
        *full_len = n;
        return true;
    }
    // Too long: n is the size it needs, terminator included; keep its start.
    *full_len = n - 1;
    buf[0] = '\0';
    if (cap < 2)
        return true;
    if (char* whole = (char*)std::malloc(n)) {
        const DWORD got = GetEnvironmentVariableA(name, whole, n);
        if (got < n) {
            std::memcpy(buf, whole, cap - 1);
            buf[cap - 1] = '\0';
        }
        std::free(whole);
    }
    return true;
}
