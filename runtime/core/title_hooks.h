// Runtime replacements for title routines that cannot run as translated.
#pragma once

// Replaces the title's idle thread routine (guest 0x1FFFF0). Until the idle
// hook proper exists it runs the translated routine itself.
void hook_idle_loop();
