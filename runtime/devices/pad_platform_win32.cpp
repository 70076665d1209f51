#include <windows.h>

#include <xinput.h>

#include "runtime/devices/pad.h"
#include "runtime/devices/pad_internal.h"

static_assert(sizeof(PadHostState) == sizeof(XINPUT_STATE), "host pad state mirrors XINPUT_STATE");

static uint32_t (*s_clock)(void);

uint32_t pad_tick_ms(void) { return s_clock ? s_clock() : GetTickCount(); }
void pad_set_clock_for_test(uint32_t (*clock)(void)) { s_clock = clock; }

typedef DWORD(WINAPI* XInputGetStateFn)(DWORD, XINPUT_STATE*);
typedef DWORD(WINAPI* XInputSetStateFn)(DWORD, XINPUT_VIBRATION*);
typedef DWORD(WINAPI* XInputGetCapabilitiesFn)(DWORD, DWORD, XINPUT_CAPABILITIES*);

static INIT_ONCE s_xinput_once = INIT_ONCE_STATIC_INIT;
static XInputGetStateFn s_get_state;
static XInputSetStateFn s_set_state;
static XInputGetCapabilitiesFn s_get_caps;

// XInput 1.4 is looked up once at first use; without it every pad reads as
// not connected.
static BOOL CALLBACK xinput_load(PINIT_ONCE, PVOID, PVOID*)
{
    HMODULE dll = LoadLibraryA("xinput1_4.dll");
    if (dll) {
        s_get_state =
            reinterpret_cast<XInputGetStateFn>(reinterpret_cast<void*>(GetProcAddress(dll, "XInputGetState")));
        s_set_state =
            reinterpret_cast<XInputSetStateFn>(reinterpret_cast<void*>(GetProcAddress(dll, "XInputSetState")));
        s_get_caps = reinterpret_cast<XInputGetCapabilitiesFn>(
            reinterpret_cast<void*>(GetProcAddress(dll, "XInputGetCapabilities")));
    }
    return TRUE;
}

static void xinput_ensure(void) { InitOnceExecuteOnce(&s_xinput_once, xinput_load, nullptr, nullptr); }

uint32_t pad_xinput_get_state(uint32_t k, PadHostState* state)
{
    xinput_ensure();
    if (!s_get_state)
        return ERROR_DEVICE_NOT_CONNECTED;
    XINPUT_STATE xs{};
    const DWORD rc = s_get_state(k, &xs);
    if (rc != ERROR_SUCCESS)
        return rc;
    state->packet = xs.dwPacketNumber;
    state->buttons = xs.Gamepad.wButtons;
    state->left_trigger = xs.Gamepad.bLeftTrigger;
    state->right_trigger = xs.Gamepad.bRightTrigger;
    state->thumb_lx = xs.Gamepad.sThumbLX;
    state->thumb_ly = xs.Gamepad.sThumbLY;
    state->thumb_rx = xs.Gamepad.sThumbRX;
    state->thumb_ry = xs.Gamepad.sThumbRY;
    return 0;
}

uint32_t pad_xinput_set_state(uint32_t k, uint16_t left, uint16_t right)
{
    xinput_ensure();
    if (!s_set_state)
        return ERROR_DEVICE_NOT_CONNECTED;
    XINPUT_VIBRATION v{left, right};
    return s_set_state(k, &v);
}

int pad_xinput_caps(uint32_t k, uint32_t* type, uint32_t* subtype)
{
    xinput_ensure();
    if (!s_get_caps)
        return 0;
    XINPUT_CAPABILITIES caps{};
    if (s_get_caps(k, 0, &caps) != ERROR_SUCCESS)
        return 0;
    *type = caps.Type;
    *subtype = caps.SubType;
    return 1;
}
