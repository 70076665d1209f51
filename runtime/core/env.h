// Environment switches (RECOMP_*). Start-up fixes them before any module
// reads one; most modules read a switch once and cache it.
#pragma once

// The variable is set (any value, even empty).
bool env_is_set(const char* name);
// The variable is set and its first character is neither NUL nor '0'.
bool env_truthy(const char* name);
