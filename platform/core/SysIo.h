// read(2), write(2) and other system calls that a signal may interrupt, retried on EINTR.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <sys/types.h>

// Runs call() again while it fails with EINTR; returns its last result.
template <class F> auto RetryOnEintr(F call)
{
    for (;;) {
        auto r = call();
        if (!(r < 0 && errno == EINTR))
            return r;
    }
}

// One read(2) / write(2), retried on EINTR.
ssize_t ReadRetrying(int fd, void* buf, size_t n);
ssize_t WriteRetrying(int fd, const void* buf, size_t n);

// Reads until n bytes arrived, the file ends, or read(2) fails. Returns the bytes read;
// error is the failing call's errno, 0 when the data simply ended.
size_t ReadFull(int fd, void* buf, size_t n, int& error);
// Writes until all n bytes are taken or write(2) fails or takes nothing. Returns the bytes
// written; error is the failing call's errno, 0 when a write took nothing.
size_t WriteFull(int fd, const void* buf, size_t n, int& error);
// True when every byte of data was written; errno tells why not otherwise.
bool WriteAll(int fd, std::string_view data);
