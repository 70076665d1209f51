#include <stdio.h>

#include "tools/config/config.h"

#define CONFIG_VK_ESCAPE 27
#define CONFIG_VK_ALT    18
#define CONFIG_VK_LWIN   91
#define CONFIG_VK_RWIN   92
#define CONFIG_VK_F1     112
#define CONFIG_VK_F11    122

// Keys the game itself answers to (F1 settings, F11 and Alt+Enter full
// screen, the Windows keys); a binding to them would never reach the pad.
static int config_key_refused(uint32_t vk)
{
    return vk == CONFIG_VK_LWIN || vk == CONFIG_VK_RWIN || vk == CONFIG_VK_F1 || vk == CONFIG_VK_F11 ||
           vk == CONFIG_VK_ALT;
}

ConfigCaptureResult config_keys_assign(uint32_t keys[][2], int action, int alternate, uint32_t vk, char* status,
                                       size_t status_size, uint32_t* changed_rows)
{
    *changed_rows = 0;
    if (vk == CONFIG_VK_ESCAPE) {
        snprintf(status, status_size, "Cancelled.");
        return CONFIG_CAPTURE_CANCELLED;
    }
    char name[64];
    if (config_key_refused(vk)) {
        if (vk == CONFIG_VK_F1)
            snprintf(name, sizeof(name), "F1");
        else if (vk == CONFIG_VK_F11)
            snprintf(name, sizeof(name), "F11");
        else
            config_key_name(vk, name, sizeof(name));
        snprintf(status, status_size,
                 "%s is used by the game itself (F1 settings, F11 or Alt+Enter fullscreen, Esc quit) "
                 "and can't be assigned. Press another key.",
                 name);
        return CONFIG_CAPTURE_REFUSED;
    }
    config_key_name(vk, name, sizeof(name));
    const int slot = alternate ? 1 : 0;
    int moved = 0;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        for (int k = 0; k < 2; k++) {
            if (i == action && k == slot)
                continue;
            if (keys[i][k] != vk)
                continue;
            keys[i][k] = 0;
            *changed_rows |= 1u << i;
            moved = 1;
            snprintf(status, status_size, "%s was moved here from \"%s\".", name, SETTINGS_ACTIONS[i].display_name);
        }
    }
    keys[action][slot] = vk;
    *changed_rows |= 1u << action;
    if (!moved)
        snprintf(status, status_size, "\"%s\" is now %s.", SETTINGS_ACTIONS[action].display_name, name);
    return CONFIG_CAPTURE_BOUND;
}
