#pragma once

#include "runtime/core/dispatch.h"

extern const GuestFunctionList title_core_functions;
