#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/pad.h"
#include "runtime/devices/pad_internal.h"
#include "runtime/devices/pad_mkb.h"

MLOG_MODULE("  [PAD] ");

namespace {

struct HostPad {
    int connected;
    int failed_before;
    uint32_t last_failure;
    uint32_t fake_packet;
    int fake_announced;
    int override_on;
    PadHostState override_state;
};

HostPad s_host[4];
uint32_t s_fake_reference;

} // namespace

void pad_reset_for_test(void)
{
    std::memset(s_host, 0, sizeof s_host);
    s_fake_reference = 0;
    pad_map_config_forget();
    pad_report_forget();
    pad_script_forget();
}

void pad_host_override(uint32_t k, const PadHostState* state)
{
    if (k > 3)
        return;
    s_host[k].override_on = state != nullptr;
    if (state)
        s_host[k].override_state = *state;
}

uint32_t pad_host_poll(uint32_t k, PadHostState* state)
{
    pad_map_config_load();
    if (k > 3)
        return PAD_ERROR_NOT_CONNECTED;
    HostPad& h = s_host[k];
    if (h.override_on) {
        *state = h.override_state;
        return 0;
    }
    const int fakes = pad_map_config()->fake_count;
    if (fakes > 0) {
        const uint32_t now = pad_tick_ms();
        if (s_fake_reference == 0)
            s_fake_reference = now ? now : 1;
        const uint32_t elapsed = now - s_fake_reference;
        const PadFakeEntry* e = pad_fake_entries();
        for (int i = 0; i < fakes; ++i) {
            if (e[i].pad != k || elapsed < e[i].start_ms || elapsed >= e[i].end_ms)
                continue;
            std::memset(state, 0, sizeof *state);
            state->packet = ++h.fake_packet;
            if (!h.fake_announced) {
                h.fake_announced = 1;
                h.connected = 1;
                LOG_INFO("host pad %lu connected (simulated)", (unsigned long)k);
            }
            return 0;
        }
    }
    const uint32_t now = pad_tick_ms();
    if (!h.connected && h.failed_before && now - h.last_failure < 1000)
        return PAD_ERROR_NOT_CONNECTED;
    const uint32_t rc = pad_xinput_get_state(k, state);
    if (rc != 0) {
        if (h.connected)
            LOG_INFO("host pad %lu disconnected", (unsigned long)k);
        h.connected = 0;
        h.last_failure = now;
        h.failed_before = 1;
        return rc;
    }
    if (!h.connected) {
        h.connected = 1;
        uint32_t type = 0, subtype = 0;
        if (pad_xinput_caps(k, &type, &subtype))
            LOG_INFO("host pad %lu connected: XInput type %u subtype %u (-> Xbox controller port %lu)",
                     (unsigned long)k, type, subtype, (unsigned long)(k + 1));
        else
            LOG_INFO("host pad %lu connected (-> Xbox controller port %lu)", (unsigned long)k, (unsigned long)(k + 1));
    }
    return 0;
}

int pad_host_connected(uint32_t k)
{
    PadHostState s;
    return k < 4 && pad_host_poll(k, &s) == 0;
}

uint32_t pad_state_get(uint32_t k, ConsolePadState* state)
{
    if (k > 3 || !state)
        return PAD_ERROR_NOT_CONNECTED;
    PadHostState host;
    const uint32_t rc = pad_host_poll(k, &host);
    if (rc != 0) {
        if (k > 0)
            return rc;
        std::memset(state, 0, sizeof *state);
        const int keys = pad_keys_state(state);
        if (mkb_pad_merge(0, state))
            s_host[0].connected = 1;
        return keys || mkb_enabled() ? 0 : rc;
    }
    pad_state_from_xinput(&host, state);
    ConsolePadState keys;
    if (k == 0 && pad_keys_state(&keys)) {
        state->buttons |= keys.buttons;
        for (int i = 0; i < 8; ++i)
            if (keys.analog[i] > state->analog[i])
                state->analog[i] = keys.analog[i];
        for (int i = 0; i < 4; ++i)
            if (keys.stick[i] != 0)
                state->stick[i] = keys.stick[i];
    }
    if (k == 0)
        mkb_pad_merge(0, state);
    return 0;
}

uint32_t pad_rumble_set(uint32_t k, uint16_t left, uint16_t right)
{
    if (k > 3 || !s_host[k].connected)
        return PAD_ERROR_NOT_CONNECTED;
    return pad_xinput_set_state(k, left, right);
}
