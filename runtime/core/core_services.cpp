#include "runtime/core/core_services.h"

CoreServices core_services = {};
