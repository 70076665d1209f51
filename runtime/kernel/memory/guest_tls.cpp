#include "runtime/kernel/memory/guest_tls.h"

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/memory/xbe_image.h"

void guest_tls_block_free(guest_addr block)
{
    if (block && kernel_seams.guest_free)
        kernel_seams.guest_free(block);
}

guest_addr guest_tls_block_alloc(void)
{
    const XbeLayout* lay = xbe_layout();
    const uint32_t tls_size = lay->tls_block_size;
    if (tls_size == 0 || !kernel_seams.guest_alloc)
        return 0;
    const guest_addr block =
        kernel_seams.guest_alloc(tls_size + GUEST_TLS_TIB_SIZE + GUEST_TLS_ZERO_SIZE, GUEST_TLS_ALIGN);
    if (block == 0)
        return 0;
    const guest_addr tls = block + GUEST_TLS_TIB_SIZE;
    const guest_addr zero = tls + tls_size;
    guest_copy(block, XBE_MAIN_TIB, GUEST_TLS_TIB_SIZE);
    guest_copy(tls, lay->tls_block, tls_size);
    guest_fill(zero, 0, GUEST_TLS_ZERO_SIZE);
    // fs:[4] plus the negative TLS index times 4 reaches the copy's first
    // word, and that word leads to the zero area.
    guest_st32(block + XBE_TIB_EXCEPTION_LIST, 0xFFFFFFFFu);
    guest_st32(block + XBE_TIB_STACK_TOP, zero);
    guest_st32(tls, zero);
    return block;
}
