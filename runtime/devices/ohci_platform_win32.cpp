#include <windows.h>

#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_internal.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/devices/pad.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("");

// One clock for the controller and the pads, so tests can drive both.
uint32_t ohci_tick_ms(void) { return pad_tick_ms(); }

void ohci_context_code(const struct _CONTEXT* ctx, uint8_t out[6])
{
    const auto* p = reinterpret_cast<const uint8_t*>(ctx->Rip);
    for (int i = 0; i < 6; ++i)
        out[i] = p[i];
}

void ohci_title_image_range(guest_addr* low, guest_addr* high)
{
    const XbeLayout* l = xbe_layout();
    *low = l->image_low;
    *high = l->image_high;
}

uint64_t ohci_ram_size(void) { return guest_ram_size(); }

static int s_init_done;

void ohci_init(void)
{
    if (s_init_done)
        return;
    s_init_done = 1;
    if (!switch_flag(SW_USB))
        return;
    OhciModel* m = ohci_model();
    m->enabled = 1;
    ohci_model_configure();
    uint8_t* base = guest_memory_base();
    if (!base) {
        m->enabled = 0;
        LOG_INFO("  OHCI: guest memory not mapped yet; disabled");
        return;
    }
    for (int i = 0; i < 2; ++i) {
        const uint32_t page = ohci_controller(i)->base;
        DWORD old = 0;
        if (!VirtualProtect(base + page, OHCI_PAGE_SIZE, PAGE_NOACCESS, &old)) {
            m->enabled = 0;
            LOG_ERROR("  OHCI: cannot trap 0x%08X (error %lu); disabled", page, GetLastError());
            return;
        }
    }
    LOG_INFO("  OHCI: two controllers at 0x%08X and 0x%08X, %d ports each, one device on HC0 port 1", OHCI_HC0_BASE,
             OHCI_HC1_BASE, 4);
    ohci_thread_start();
}
