// Module state that tests reset: each module keeps its file-scope state in
// one struct (`static XxxState s_xxx;`), and its test reset is one
// assignment, `s_xxx = XxxState{};`, which restores every member's
// initialiser.
#pragma once

#include <atomic>

// An atomic member of such a struct. Assigning a whole state copies the
// other's current value into it: resets run with the module's threads
// stopped, so the copy needs no ordering with them.
template <class T> struct StateAtomic : std::atomic<T> {
    constexpr StateAtomic(T value = T()) noexcept : std::atomic<T>(value) {}
    StateAtomic(const StateAtomic& other) noexcept : std::atomic<T>(other.load()) {}
    StateAtomic& operator=(const StateAtomic& other) noexcept
    {
        this->store(other.load());
        return *this;
    }
    using std::atomic<T>::operator=;
};
