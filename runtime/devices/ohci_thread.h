#pragma once
// The controller thread: plays the active controller's hardware every 4 ms.
#include <cstdint>

// Starts the thread once; its handle is closed at once.
void ohci_thread_start(void);
