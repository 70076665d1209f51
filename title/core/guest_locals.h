// Guest stack space for a title routine's locals that it hands to other guest
// routines by address (result words, matrices, vertex blocks): reserved below
// esp for the scope, given back at its end, as the routine's own frame would.
#pragma once

#include "runtime/core/guest_cpu.h"

class GuestLocals {
public:
    explicit GuestLocals(uint32_t bytes) : bytes_((bytes + 15) & ~15u)
    {
        guest_cpu()->esp -= bytes_;
        base_ = guest_cpu()->esp;
    }
    ~GuestLocals() { guest_cpu()->esp += bytes_; }
    GuestLocals(const GuestLocals&) = delete;
    GuestLocals& operator=(const GuestLocals&) = delete;
    guest_addr at(uint32_t offset) const { return base_ + offset; }

private:
    uint32_t bytes_;
    guest_addr base_;
};
