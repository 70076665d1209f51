#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "runtime/kernel/hal/kernel_env.h"

int kernel_env_get(const char* name, char* out, size_t capacity)
{
    if (capacity)
        out[0] = 0;
    char small[1];
    char* dst = capacity ? out : small;
    const DWORD cap = capacity ? (DWORD)capacity : 1;
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, dst, cap);
    if (n == 0)
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (n >= cap && capacity) {
        // Too long for the buffer: n is the size it needs; keep its start.
        char* whole = (char*)malloc(n);
        dst[0] = 0;
        if (whole && GetEnvironmentVariableA(name, whole, n) < n) {
            memcpy(dst, whole, capacity - 1);
            dst[capacity - 1] = 0;
        }
        free(whole);
    }
    return 1;
}
