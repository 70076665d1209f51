#include "runtime/kernel/objects/kernel_objects.h"

#include <cstdio>
#include <utility>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/sched/kernel_vblank.h"

MLOG_MODULE("  [KERNEL] ");

enum : uint32_t {
    KOBJ_KIND_FREE = 0,
    KOBJ_KIND_INITIALISED = 1,
    KOBJ_KIND_TITLE_EVENT = 2,
    KOBJ_TITLE_EVENT_REPORTS = 16,
    KOBJ_TITLE_EVENT_LOW = 0x10000,
    KOBJ_TITLE_EVENT_MASK = 0x7C000000, // addresses outside RAM and its mirrors
};

struct KeShadowEntry {
    guest_addr address;
    KernelHostCell* cell; // the table's reference
    uint32_t kind;
};

static KeShadowEntry kobj_shadow[KOBJ_SHADOW_SIZE];

struct KernelObjectsState {
    // RECOMP_TITLE_KEVENTS, read once (-1 until then); plain words, races only
    // change how many lines are printed.
    int title_switch = -1;
    int title_created;
};
static KernelObjectsState s_kobj;

// Entry in use for an address, or null. Under the lock.
static KeShadowEntry* kobj_find(guest_addr address)
{
    for (KeShadowEntry& e : kobj_shadow)
        if (e.kind != KOBJ_KIND_FREE && e.address == address)
            return &e;
    return nullptr;
}

static KeShadowEntry* kobj_free_entry()
{
    for (KeShadowEntry& e : kobj_shadow)
        if (e.kind == KOBJ_KIND_FREE)
            return &e;
    return nullptr;
}

// A use of an entry's object, counted under the lock.
static KernelHostUse kobj_use(KeShadowEntry* e)
{
    kernel_host_cell_ref(e->cell);
    return KernelHostUse::counted(e->cell);
}

void kernel_ke_shadow_set(guest_addr object, void* host)
{
    if (object == 0 || host == nullptr)
        return;
    KernelHostCell* cell = kernel_host_cell_new(host, kobj_host_close);
    if (!cell) {
        kobj_host_close(host);
        return;
    }
    KernelHostCell* drop = nullptr;
    bool full = false;
    kobj_lock();
    KeShadowEntry* e = kobj_find(object);
    if (e) {
        if (e->cell->host == host) {
            cell->close = nullptr; // the same host again: the entry keeps it
            drop = cell;
        } else {
            drop = e->cell;
            e->cell = cell;
        }
    } else if ((e = kobj_free_entry()) != nullptr) {
        *e = KeShadowEntry{object, cell, KOBJ_KIND_INITIALISED};
    } else {
        full = true;
        drop = cell;
    }
    kobj_unlock();
    if (full) {
        LOG_WARN("Ke shadow table full; dropping VA 0x%08X", object);
        fflush(stderr);
    }
    // The older object closes once its last waiter or caller lets it go.
    if (drop)
        kernel_host_cell_release(drop);
}

KernelHostUse kernel_ke_shadow_get(guest_addr object)
{
    if (object == 0)
        return KernelHostUse();
    KernelHostUse use;
    kobj_lock();
    KeShadowEntry* e = kobj_find(object);
    if (e)
        use = kobj_use(e);
    kobj_unlock();
    return use;
}

void kernel_ke_shadow_close(guest_addr object)
{
    if (object == 0)
        return;
    kobj_lock();
    KeShadowEntry* e = kobj_find(object);
    KernelHostCell* cell = e ? e->cell : nullptr;
    if (e)
        *e = KeShadowEntry{};
    kobj_unlock();
    if (cell)
        kernel_host_cell_release(cell);
}

int32_t kernel_ke_shadow_count()
{
    int32_t n = 0;
    kobj_lock();
    for (const KeShadowEntry& e : kobj_shadow)
        n += e.kind != KOBJ_KIND_FREE;
    kobj_unlock();
    return n;
}

// ---- Title-built events ----------------------------------------------------------

static bool kobj_title_events_on()
{
    if (s_kobj.title_switch < 0) {
        s_kobj.title_switch = switch_flag(SW_TITLE_KEVENTS);
    }
    return s_kobj.title_switch != 0;
}

KernelHostUse kernel_title_kevents(guest_addr a, uint32_t* type_out)
{
    if (!kobj_title_events_on() || a < KOBJ_TITLE_EVENT_LOW || (a & 3) != 0 || (a & KOBJ_TITLE_EVENT_MASK) != 0)
        return KernelHostUse();
    const uint32_t word = guest_ld32(a);
    const uint32_t type = word & 0xFF;
    if (type > KOBJ_TYPE_SYNCHRONIZATION_EVENT || ((word >> 16) & 0xFF) != KOBJ_SIZE_TITLE_EVENT)
        return KernelHostUse();
    if (type_out)
        *type_out = type;
    KernelHostUse host;
    bool created = false;
    kobj_lock();
    KeShadowEntry* e = kobj_find(a);
    if (e) {
        if (e->kind == KOBJ_KIND_TITLE_EVENT)
            host = kobj_use(e);
    } else if ((e = kobj_free_entry()) != nullptr) {
        uint32_t error = 0;
        void* h = kobj_host_event(type == KOBJ_TYPE_NOTIFICATION_EVENT, guest_ld32(a + KOBJ_HDR_SIGNAL) != 0, &error);
        KernelHostCell* cell = h ? kernel_host_cell_new(h, kobj_host_close) : nullptr;
        if (cell) {
            *e = KeShadowEntry{a, cell, KOBJ_KIND_TITLE_EVENT};
            host = kobj_use(e);
            created = true;
        } else if (h) {
            kobj_host_close(h);
        }
    }
    kobj_unlock();
    if (created && s_kobj.title_created++ < (int)KOBJ_TITLE_EVENT_REPORTS) {
        LOG_INFO("event 0x%08X built by the title: host event created (%s)", a,
                 type == KOBJ_TYPE_SYNCHRONIZATION_EVENT ? "synchronization" : "notification");
        fflush(stderr);
    }
    return host;
}

// Brings a title event's host event to its guest signal state, which the
// title may have written itself.
static void kobj_title_sync(guest_addr a, void* host)
{
    if (guest_ld32(a + KOBJ_HDR_SIGNAL) == 0) {
        kobj_host_reset(host, nullptr);
        if (guest_ld32(a + KOBJ_HDR_SIGNAL) != 0)
            kobj_host_set(host, nullptr);
    } else {
        kobj_host_set(host, nullptr);
    }
}

// ---- Waits ---------------------------------------------------------------------------

uint32_t kernel_wait_one(void* host, int alertable, guest_addr timeout)
{
    return kobj_host_wait_one(host, alertable, guest_timeout_to_ms(timeout));
}

uint32_t kernel_wait_many(uint32_t count, void* const* hosts, uint32_t wait_type, int alertable, guest_addr timeout)
{
    return kobj_host_wait_many(count, hosts, wait_type == 0, alertable, guest_timeout_to_ms(timeout));
}

// Host object of a Ke object that is not a title event: its shadow entry,
// else the address taken as a guest handle.
static KernelHostUse kobj_resolve(guest_addr object)
{
    KernelHostUse host = kernel_ke_shadow_get(object);
    return host ? std::move(host) : kernel_handle_use(object);
}

uint32_t kernel_ke_wait_one(guest_addr object, int alertable, guest_addr timeout)
{
    uint32_t type = 0;
    const KernelHostUse title = kernel_title_kevents(object, &type);
    if (title) {
        kobj_title_sync(object, title.get());
        const uint32_t r = kernel_wait_one(title.get(), alertable, timeout);
        if (r == 0 && type == KOBJ_TYPE_SYNCHRONIZATION_EVENT)
            guest_st32(object + KOBJ_HDR_SIGNAL, 0);
        return r;
    }
    const KernelHostUse host = kobj_resolve(object);
    if (!host)
        return KSTATUS_UNSUCCESSFUL;
    return kernel_wait_one(host.get(), alertable, timeout);
}

uint32_t kernel_ke_wait_many(uint32_t count, guest_addr objects, uint32_t wait_type, int alertable, guest_addr timeout)
{
    if (count == 0)
        return KSTATUS_INVALID_PARAMETER;
    if (count > KOBJ_WAIT_MAX)
        count = KOBJ_WAIT_MAX;
    // The uses keep every object open until the wait is over.
    KernelHostUse uses[KOBJ_WAIT_MAX];
    void* hosts[KOBJ_WAIT_MAX];
    int32_t title_type[KOBJ_WAIT_MAX]; // -1: not a title event
    for (uint32_t i = 0; i < count; i++) {
        const guest_addr o = guest_ld32(objects + 4 * i);
        uint32_t type = 0;
        uses[i] = kernel_title_kevents(o, &type);
        if (uses[i]) {
            kobj_title_sync(o, uses[i].get());
            title_type[i] = (int32_t)type;
        } else {
            uses[i] = kobj_resolve(o);
            title_type[i] = -1;
        }
        hosts[i] = uses[i].get();
    }
    const uint32_t r = kernel_wait_many(count, hosts, wait_type, alertable, timeout);
    for (uint32_t i = 0; i < count; i++) {
        if (title_type[i] != (int32_t)KOBJ_TYPE_SYNCHRONIZATION_EVENT)
            continue;
        const bool satisfied = wait_type == 0 ? r == 0 : r == i;
        if (satisfied)
            guest_st32(guest_ld32(objects + 4 * i) + KOBJ_HDR_SIGNAL, 0);
    }
    return r;
}

// ---- Ke initialisers ---------------------------------------------------------------

static void kobj_header(guest_addr object, uint8_t type, int32_t signal)
{
    guest_st8(object + KOBJ_HDR_TYPE, type);
    guest_st8(object + KOBJ_HDR_ABSOLUTE, 0);
    guest_st8(object + KOBJ_HDR_SIZE, KOBJ_SIZE_INITIALISED);
    guest_st8(object + KOBJ_HDR_INSERTED, 1);
    guest_st32(object + KOBJ_HDR_SIGNAL, (uint32_t)signal);
    guest_st32(object + KOBJ_HDR_WAIT_LIST, 0);
    guest_st32(object + KOBJ_HDR_WAIT_LIST + 4, 0);
}

static void kobj_creation_failed(const char* what, uint32_t error)
{
    LOG_ERROR("%s failed (error %u)", what, error);
    fflush(stderr);
}

uint32_t xbox_KeInitializeEvent(guest_addr event, uint32_t type, uint32_t state)
{
    uint32_t error = 0;
    void* h = kobj_host_event(type == 0, state != 0, &error);
    if (!h) {
        kobj_creation_failed("KeInitializeEvent: CreateEventW", error);
        return 0;
    }
    kernel_ke_shadow_set(event, h);
    if (event)
        kobj_header(event, type ? 1 : 0, state ? 1 : 0);
    return 0;
}

uint32_t xbox_KeInitializeMutant(guest_addr mutant, uint32_t owner)
{
    uint32_t error = 0;
    void* h = kobj_host_mutex(owner != 0, &error);
    if (!h) {
        kobj_creation_failed("KeInitializeMutant: CreateMutexW", error);
        return 0;
    }
    kernel_ke_shadow_set(mutant, h);
    if (mutant)
        kobj_header(mutant, KOBJ_TYPE_MUTANT, owner ? 1 : 0);
    return 0;
}

uint32_t xbox_KeInitializeSemaphore(guest_addr semaphore, int32_t count, int32_t limit)
{
    uint32_t error = 0;
    void* h = kobj_host_semaphore(count, limit, &error);
    if (!h) {
        kobj_creation_failed("KeInitializeSemaphore: CreateSemaphoreW", error);
        return 0;
    }
    kernel_ke_shadow_set(semaphore, h);
    if (semaphore)
        kobj_header(semaphore, KOBJ_TYPE_SEMAPHORE, count);
    return 0;
}

// ---- Ke set, reset, pulse, release ------------------------------------------------

void kernel_ke_pulse_event(guest_addr event)
{
    const KernelHostUse title = kernel_title_kevents(event, nullptr);
    if (title) {
        kobj_host_pulse(title.get());
        guest_st32(event + KOBJ_HDR_SIGNAL, 0);
        return;
    }
    const KernelHostUse host = kernel_ke_shadow_get(event);
    if (host)
        kobj_host_pulse(host.get());
}

void kernel_ke_reset_event(guest_addr event)
{
    const KernelHostUse title = kernel_title_kevents(event, nullptr);
    if (title) {
        guest_st32(event + KOBJ_HDR_SIGNAL, 0);
        kobj_host_reset(title.get(), nullptr);
        return;
    }
    const KernelHostUse host = kernel_ke_shadow_get(event);
    if (host)
        kobj_host_reset(host.get(), nullptr);
}

void kernel_ke_release_mutant(guest_addr mutant)
{
    const KernelHostUse host = kernel_ke_shadow_get(mutant);
    if (host)
        kobj_host_release_mutex(host.get(), nullptr);
}

void kernel_ke_release_semaphore(guest_addr semaphore, int32_t count)
{
    const KernelHostUse host = kernel_ke_shadow_get(semaphore);
    if (host)
        kobj_host_release_semaphore(host.get(), count, nullptr, nullptr);
}

uint32_t xbox_KeSetEvent(guest_addr event)
{
    swmethod_ring_add(event, 0, 0);
    const KernelHostUse title = kernel_title_kevents(event, nullptr);
    if (title) {
        const uint32_t previous = guest_ld32(event + KOBJ_HDR_SIGNAL) != 0;
        guest_st32(event + KOBJ_HDR_SIGNAL, 1);
        kobj_host_set(title.get(), nullptr);
        return previous;
    }
    const KernelHostUse host = kobj_resolve(event);
    return host ? (uint32_t)kobj_host_set(host.get(), nullptr) : 0;
}

void kernel_ke_set_event_plain(guest_addr event)
{
    const KernelHostUse host = kernel_ke_shadow_get(event);
    if (host)
        kobj_host_set(host.get(), nullptr);
}

// ---- Bridges ---------------------------------------------------------------------------

void kernel_bridge_KeInitializeEvent()
{
    kernel_result(xbox_KeInitializeEvent(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}

void kernel_bridge_KeInitializeMutant() { kernel_result(xbox_KeInitializeMutant(bridge_arg32(0), bridge_arg32(1))); }

void kernel_bridge_KeInitializeSemaphore()
{
    kernel_result(xbox_KeInitializeSemaphore(bridge_arg32(0), (int32_t)bridge_arg32(1), (int32_t)bridge_arg32(2)));
}

void kernel_bridge_pulse_event()
{
    kernel_ke_pulse_event(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_release_mutant()
{
    kernel_ke_release_mutant(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_release_semaphore()
{
    kernel_ke_release_semaphore(bridge_arg32(0), (int32_t)bridge_arg32(2));
    kernel_result(0);
}

void kernel_bridge_reset_event()
{
    kernel_ke_reset_event(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_KeSetEvent() { kernel_result(xbox_KeSetEvent(bridge_arg32(0))); }

void kernel_bridge_set_event_146()
{
    kernel_ke_set_event_plain(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_ke_wait_many()
{
    kernel_result(kernel_ke_wait_many(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(5) & 0xFF,
                                      bridge_arg32(6)));
}

void kernel_bridge_ke_wait_one()
{
    kernel_result(kernel_ke_wait_one(bridge_arg32(0), bridge_arg32(3) & 0xFF, bridge_arg32(4)));
}

// ---- Installation -------------------------------------------------------------------

static KernelHostUse kobj_seam_title_kevent(guest_addr event) { return kernel_title_kevents(event, nullptr); }

void kernel_objects_install()
{
    kthread_seams.ke_shadow_set = kernel_ke_shadow_set;
    kthread_seams.ke_shadow_get = kernel_ke_shadow_get;
    kthread_seams.ke_shadow_close = kernel_ke_shadow_close;
    kthread_seams.title_kevent = kobj_seam_title_kevent;
}

void kernel_objects_reset_for_test()
{
    kobj_lock();
    for (KeShadowEntry& e : kobj_shadow) {
        if (e.cell) {
            e.cell->close = nullptr; // closes nothing: the test owns its handles
            kernel_host_cell_release(e.cell);
        }
        e = KeShadowEntry{};
    }
    kobj_unlock();
    s_kobj = KernelObjectsState{};
    kernel_objects_nt_reset_for_test();
}
