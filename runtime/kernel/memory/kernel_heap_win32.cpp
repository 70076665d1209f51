#include <windows.h>

#include "runtime/kernel/memory/kernel_heap.h"

static SRWLOCK heap_lock = SRWLOCK_INIT;

void heap_lock_exclusive(void) { AcquireSRWLockExclusive(&heap_lock); }
void heap_unlock_exclusive(void) { ReleaseSRWLockExclusive(&heap_lock); }
void heap_lock_shared(void) { AcquireSRWLockShared(&heap_lock); }
void heap_unlock_shared(void) { ReleaseSRWLockShared(&heap_lock); }
