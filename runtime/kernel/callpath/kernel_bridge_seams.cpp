#include "runtime/kernel/callpath/kernel_bridge_seams.h"

KernelSeams kernel_seams = {};

void kernel_seams_install(const KernelSeams* seams) { kernel_seams = seams ? *seams : KernelSeams{}; }
