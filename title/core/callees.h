// Calls to title and library routines by name: the names the neighbouring
// subsystems use for routines of another subsystem. Each name is bound to the
// routine's guest entry (the table in callees.cpp, for the names whose routine
// exists) and the call goes through the dispatch like any other; a name with
// no binding is reported once and the call skipped with eax 0, as the
// dispatch does for a callee not built yet. Tests bind names to fakes
// (tests/kit/title), which take precedence over the table.
//
//   TITLE_CALLEE(gfx_frame_setup);                 // file scope, once per name
//   title_callee_call(callee_gfx_frame_setup, GUEST_CONV_CDECL, {640, 480});
#pragma once

#include <cstddef>
#include <initializer_list>

#include "runtime/core/dispatch.h"

struct TitleCallee {
    const char* name;
    const char* file;    // the source that calls by this name
    uint32_t generation; // of the bindings when addr was looked up
    guest_addr addr;     // 0: unbound
    TitleCallee* next;   // every callee, for the check that all are bound

    TitleCallee(const char* callee_name, const char* source);
};

// Only at file scope: a callee stays in the list of every callee for good.
#define TITLE_CALLEE(name) static TitleCallee callee_##name(#name, __FILE__)

uint32_t title_callee_call(TitleCallee& c, GuestConv conv, std::initializer_list<uint32_t> args);

// The guest address a name is bound to (0 when unbound).
guest_addr title_callee_address(TitleCallee& c);
guest_addr title_callee_lookup(const char* name);

// Binds name to a guest entry over the table (0 unbinds it, table included);
// unbind_all drops every such binding, so that the table holds again.
void title_callee_bind(const char* name, guest_addr addr);
void title_callees_unbind_all();

// The table's entry for a name (0: none), and the table itself.
guest_addr title_callee_default(const char* name);
struct TitleCalleeBinding {
    const char* name;
    GuestEntry entry;
};
const TitleCalleeBinding* title_callee_bindings(size_t* count);

// Every callee of the program, in no particular order.
const TitleCallee* title_callees_first();
