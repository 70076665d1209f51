// Start-up's wiring of the framebuffer window: the keyboard model's entries
// for its window procedure, its seams in the method executor and the
// display-mode export. One function, so it can move with the services tables.
#include "runtime/boot/boot.h"
#include "runtime/devices/pad.h"
#include "runtime/gpu/present.h"
#include "runtime/kernel/kernel_services.h"

void boot_present_install(void)
{
    PresentHooks h = *present_hooks(); // keeps the full-screen callback set earlier
    h.key_state_set = keys_set_state;
    h.key_sided_vk = keys_side_vk;
    h.key_mouse_button_vk = keys_mouse_button_vk;
    h.keys_clear_all = keys_clear_all;
    present_hooks_install(&h);
    present_install();
    kernel_services.present_set_display_surface = present_set_display_surface;
    kernel_services.present_window_start = present_window_start;
}
