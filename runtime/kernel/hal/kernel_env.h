// The process environment as the kernel replacement reads its switches.
#pragma once

#include <cstddef>

// Reads an environment variable: 1 when it is set (an empty value counts),
// with its text cut to capacity; 0 when unset (out becomes empty).
int kernel_env_get(const char* name, char* out, size_t capacity);
