// The attempt loop: a poor connection gets four tries with growing pauses.
#include "tools/download/download.h"

enum {
    DOWNLOAD_WAIT_STEP_MS = 100,
    DOWNLOAD_WAIT_FIRST_STEPS = 10
};

int download_retry(const DownloadRetryOps* ops)
{
    int r = DOWNLOAD_EXIT_FAILED;
    for (int i = 0; i < DOWNLOAD_ATTEMPTS; ++i) {
        if (ops->should_stop(ops->ctx))
            break;
        r = ops->attempt(ops->ctx);
        if (r == DOWNLOAD_EXIT_READY || r == DOWNLOAD_EXIT_FATAL)
            break;
        // 1, 2, 4 and 8 s; the pause follows the fourth failure too.
        const int steps = DOWNLOAD_WAIT_FIRST_STEPS << i;
        for (int s = 0; s < steps; ++s) {
            if (ops->should_stop(ops->ctx))
                break;
            ops->sleep_ms(ops->ctx, DOWNLOAD_WAIT_STEP_MS);
        }
    }
    return r;
}
