#include <windows.h>

#include "tools/config/config.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command)
{
    return config_run(instance, show_command);
}
