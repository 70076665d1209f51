// Calls to title and library routines whose guest entry address is not known
// to this code yet (the services the neighbouring subsystems describe by name
// only). Each is called by name: once a name is bound to a guest address the
// call goes through the dispatch like any other; an unbound name is reported
// once and the call skipped with eax 0, as the dispatch does for a callee not
// built yet. Tests bind names to fakes (tests/kit/title).
//
//   TITLE_CALLEE(gfx_frame_setup);                 // file scope, once per name
//   title_callee_call(callee_gfx_frame_setup, GUEST_CONV_CDECL, {640, 480});
#pragma once

#include <initializer_list>

#include "runtime/core/dispatch.h"

struct TitleCallee {
    const char* name;
    uint32_t generation; // of the bindings when addr was looked up
    guest_addr addr;     // 0: unbound
};

#define TITLE_CALLEE(name) \
    static TitleCallee callee_##name { #name, 0, 0 }

uint32_t title_callee_call(TitleCallee& c, GuestConv conv, std::initializer_list<uint32_t> args);

// The guest address a name is bound to (0 when unbound).
guest_addr title_callee_address(TitleCallee& c);

// Binds name to a guest entry (0 unbinds); unbind_all drops every binding.
void title_callee_bind(const char* name, guest_addr addr);
void title_callees_unbind_all();
