// Host video player: plays a title video with Media Foundation in a window
// of its own, on a thread of its own, drawing through the Direct3D 8 layer.
// Started by the kernel's file-open seam for ".wmv" files while
// RECOMP_FMV_HOST is set; the firmware-return seam waits on fmv_active.
#pragma once

#include <cstdint>

// Starts playback of `path` (a narrow host path); 0, or -1 for a null or
// empty path, a player already running or a thread that cannot start.
int fmv_start(const char* path);
// 1 while a player runs, else 0.
int fmv_active(void);
