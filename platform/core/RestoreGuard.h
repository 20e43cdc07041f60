// Scope guards that put state back when a scope ends, by an exception too: a variable set
// for the length of the scope, or a function run at its end.
#pragma once

#include <utility>

template <class T> class TRestoreGuard {
public:
    TRestoreGuard(T& ref, T value)
        : FRef(ref)
        , FOld(std::move(ref))
    {
        ref = std::move(value);
    }
    ~TRestoreGuard() { FRef = std::move(FOld); }
    TRestoreGuard(const TRestoreGuard&) = delete;
    TRestoreGuard& operator=(const TRestoreGuard&) = delete;

private:
    T& FRef;
    T FOld;
};

// Runs a function when a scope ends, by an exception too: for a state that is put back
// through a setter rather than a variable.
template <class F> class TOnScopeExit {
public:
    explicit TOnScopeExit(F f)
        : FOnExit(std::move(f))
    {
    }
    ~TOnScopeExit() { FOnExit(); }
    TOnScopeExit(const TOnScopeExit&) = delete;
    TOnScopeExit& operator=(const TOnScopeExit&) = delete;

private:
    F FOnExit;
};
