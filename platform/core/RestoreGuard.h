// Sets a variable for the length of a scope and puts the old value back when the scope
// ends, by an exception too.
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
