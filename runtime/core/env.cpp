#include "runtime/core/env.h"

#include <cstdlib>

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

bool env_truthy(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] != '\0' && v[0] != '0';
}
