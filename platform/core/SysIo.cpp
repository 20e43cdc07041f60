/*
 * Wraps read and write so that calls are repeated through RetryOnEintr and partial transfers
 * continue until the full count has moved. MoveFull holds the shared loop, and WriteAll turns its
 * result into true or false with errno set.
 */
#include "platform/core/SysIo.h"

#include <unistd.h>

namespace {

// Runs step(done) until n bytes have moved, or it moves nothing or fails; error is the
// failing call's errno, 0 otherwise.
template <class Step> size_t MoveFull(size_t n, int& error, Step step)
{
    size_t done = 0;
    error = 0;
    while (done < n) {
        const ssize_t moved = step(done);
        // A zero return (end of file, or nothing written) stops the loop without an error, so the
        // caller sees only a short count.
        if (moved < 0)
            error = errno;
        if (moved <= 0)
            break;
        done += static_cast<size_t>(moved);
    }
    return done;
}

} // namespace

ssize_t ReadRetrying(int fd, void* buf, size_t n)
{
    return RetryOnEintr([&] { return ::read(fd, buf, n); });
}

ssize_t WriteRetrying(int fd, const void* buf, size_t n)
{
    return RetryOnEintr([&] { return ::write(fd, buf, n); });
}

size_t ReadFull(int fd, void* buf, size_t n, int& error)
{
    auto* p = static_cast<char*>(buf);
    return MoveFull(n, error, [&](size_t done) { return ReadRetrying(fd, p + done, n - done); });
}

size_t WriteFull(int fd, const void* buf, size_t n, int& error)
{
    const auto* p = static_cast<const char*>(buf);
    return MoveFull(n, error, [&](size_t done) { return WriteRetrying(fd, p + done, n - done); });
}

bool WriteAll(int fd, std::string_view data)
{
    int error = 0;
    if (WriteFull(fd, data.data(), data.size(), error) == data.size())
        return true;
    // A short write without an errno, as when write returns 0, is reported as EIO.
    errno = error != 0 ? error : EIO;
    return false;
}
