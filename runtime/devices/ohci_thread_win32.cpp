#include "runtime/devices/ohci_thread.h"

void ohci_thread_start(void) {}
