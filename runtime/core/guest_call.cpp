#include "runtime/core/dispatch.h"
