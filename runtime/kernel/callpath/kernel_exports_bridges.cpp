#include <cstring>

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/diag/kernel_log.h"

struct KernelExportsState {
    // Guest block handed out by ordinal 321; 0 until an allocation succeeds.
    guest_addr shared_block;
    int hmac_reported;
};
static KernelExportsState s_exports;

void kernel_bridge_stub_args1() { kernel_result(0); }
void kernel_bridge_stub_args2() { kernel_result(0); }
void kernel_bridge_stub_args3() { kernel_result(0); }

void kernel_bridge_ignore_args3() { kernel_result(0); }

void kernel_bridge_return_true() { kernel_result(1); }

void kernel_bridge_ignore_arg1() { kernel_result(0); }

void kernel_bridge_shared_block()
{
    if (s_exports.shared_block == 0 && kernel_seams.guest_alloc) {
        const guest_addr block = kernel_seams.guest_alloc(16, 16);
        if (block != 0) {
            guest_fill(block, 0, 16);
            s_exports.shared_block = block;
        }
    }
    kernel_result(s_exports.shared_block);
}

static const uint8_t* kernel_host_view(guest_addr a) { return a ? guest_ptr(a) : nullptr; }

void kernel_bridge_hmac()
{
    const uint8_t* key = kernel_host_view(bridge_arg32(0));
    const uint32_t key_len = bridge_arg32(1);
    const uint8_t* data1 = kernel_host_view(bridge_arg32(2));
    const uint32_t len1 = bridge_arg32(3);
    const uint8_t* data2 = kernel_host_view(bridge_arg32(4));
    const uint32_t len2 = bridge_arg32(5);
    const guest_addr out = bridge_arg32(6);
    if (kernel_seams.hmac) {
        kernel_seams.hmac(key, key_len, data1, len1, data2, len2, out ? guest_ptr(out) : nullptr);
    } else if (!s_exports.hmac_reported) {
        s_exports.hmac_reported = 1;
        kernel_log(KLOG_WARN, "CRYPTO", "HMAC requested but no crypto service is installed; result left as it was");
    }
    kernel_result(0);
}

// Four exports whose arguments change nothing here.
void kernel_bridge_ignore_347() { kernel_result(0); }
void kernel_bridge_ignore_348() { kernel_result(0); }
void kernel_bridge_ignore_349() { kernel_result(0); }
void kernel_bridge_ignore_350() { kernel_result(0); }

void kernel_exports_reset_for_test() { s_exports = KernelExportsState{}; }
