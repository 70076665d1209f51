#include "runtime/core/crash.h"

void freeze_watch_init(FreezeWatch* w, uint32_t period, int explicit_period, uint32_t frames)
{
    *w = {};
    w->period = period;
    w->explicit_period = explicit_period;
    w->last_frames = frames;
}

FreezeAction freeze_watch_tick(FreezeWatch* w, uint32_t b, int overlay_open, int* log_start)
{
    *log_start = 0;
    if (b && !w->start_logged) {
        w->start_logged = 1;
        *log_start = 1;
    }
    if (b == w->last_frames && b != 0 && !overlay_open) {
        w->stalled++;
        if (w->explicit_period)
            return w->stalled % w->period == 0 ? FREEZE_REPORT_FULL : FREEZE_NONE;
        // 10 s and 30 s into a stall, six reports per run at most.
        if ((w->stalled == w->period || w->stalled == w->period + 20) && w->reports_total < FREEZE_MAX_REPORTS) {
            w->reports_total++;
            w->stall_reports++;
            return FREEZE_REPORT;
        }
        return FREEZE_NONE;
    }
    const FreezeAction a = (w->stall_reports && b != w->last_frames) ? FREEZE_MOVING_AGAIN : FREEZE_NONE;
    w->moved_after = w->stalled;
    w->stall_reports = 0;
    w->stalled = 0;
    w->last_frames = b;
    return a;
}
