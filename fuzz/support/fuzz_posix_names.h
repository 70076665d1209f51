// The platform's names of C library functions, for sources built natively.
#pragma once

#include <strings.h>

#define _stricmp strcasecmp
