#include "runtime/kernel/kernel_services.h"

KernelServices kernel_services = {};
