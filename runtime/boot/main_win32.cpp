// Program entry of zeph_recomp.
#include <windows.h>

#include "runtime/boot/boot.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    boot_apply_environment();
    boot_services_install();
    const BootSeams* seams = boot_seams();
    boot_prepare(seams);
    return boot_start_title(seams);
}
