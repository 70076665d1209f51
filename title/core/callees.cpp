#include "title/core/callees.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

struct CalleeState {
    std::mutex lock;
    std::map<std::string, guest_addr> bound;
    std::set<std::string> reported;
};

CalleeState& state()
{
    static CalleeState s;
    return s;
}

std::atomic<uint32_t> s_generation{1};

} // namespace

guest_addr title_callee_address(TitleCallee& c)
{
    const uint32_t gen = s_generation.load(std::memory_order_acquire);
    if (c.generation != gen) {
        CalleeState& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        auto it = s.bound.find(c.name);
        c.addr = it == s.bound.end() ? 0 : it->second;
        c.generation = gen;
    }
    return c.addr;
}

uint32_t title_callee_call(TitleCallee& c, GuestConv conv, std::initializer_list<uint32_t> args)
{
    const guest_addr a = title_callee_address(c);
    if (a != 0)
        return guest_call(GuestEntry{a}, conv, args);
    CalleeState& s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.reported.insert(c.name).second)
            std::fprintf(stderr, "[TITLE] %s has no guest entry yet: call skipped\n", c.name);
    }
    guest_cpu()->eax = 0;
    return 0;
}

void title_callee_bind(const char* name, guest_addr addr)
{
    CalleeState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (addr == 0)
        s.bound.erase(name);
    else
        s.bound[name] = addr;
    s_generation.fetch_add(1, std::memory_order_release);
}

void title_callees_unbind_all()
{
    CalleeState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.bound.clear();
    s_generation.fetch_add(1, std::memory_order_release);
}
