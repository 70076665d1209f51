#include <windows.h>

#include "runtime/kernel/hal/kernel_nvsettings.h"

int kernel_nvs_host_zone(NvsHostZone* out)
{
    TIME_ZONE_INFORMATION tz;
    if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID)
        return 0;
    out->bias = tz.Bias;
    out->standard_bias = tz.StandardBias;
    out->daylight_bias = tz.DaylightBias;
    const SYSTEMTIME* dates[2] = {&tz.StandardDate, &tz.DaylightDate};
    uint16_t* outs[2] = {out->standard_date, out->daylight_date};
    for (int k = 0; k < 2; k++) {
        outs[k][0] = dates[k]->wMonth;
        outs[k][1] = dates[k]->wDay;
        outs[k][2] = dates[k]->wDayOfWeek;
        outs[k][3] = dates[k]->wHour;
    }
    for (int i = 0; i < 32; i++) {
        out->standard_name[i] = (uint16_t)tz.StandardName[i];
        out->daylight_name[i] = (uint16_t)tz.DaylightName[i];
    }
    return 1;
}

void kernel_nvs_host_pulse(void* host_event) { PulseEvent((HANDLE)host_event); }
