/*
 * Draws random numbers from the kernel, through getrandom or else /dev/urandom, and shapes them
 * into passwords. RandomBelow, RandomHexString and RandomLetters build on NextRandom32, and
 * NewRandomPassword joins seven hex digits and eight letters.
 */
#include "batch/RandomPassword.h"

#include "platform/core/SysIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>

namespace {

bool ReadUrandom(void* buf, size_t len)
{
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int error = 0;
    // A short read leaves got below len and reports failure.
    const size_t got = ReadFull(fd, buf, len, error);
    ::close(fd);
    return got == len;
}

} // namespace

uint32_t NextRandom32()
{
    uint32_t value = 0;
    if (RetryOnEintr([&] { return ::getrandom(&value, sizeof value, 0); })
        == static_cast<ssize_t>(sizeof value))
        return value;
    // Kernels without getrandom still have the device.
    if (ReadUrandom(&value, sizeof value))
        return value;
    throw std::runtime_error("No random source available");
}

uint32_t RandomBelow(uint32_t n)
{
    if (n == 0)
        return 0;
    // Values in the incomplete last block would favour the small results.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
    // Example: for n = 10, limit is 4294967290, so the 4294967290 accepted values split evenly
    // over 0..9 and only the top five values are drawn again.
    for (;;) {
        uint32_t v = NextRandom32();
        if (v < limit)
            return v % n;
    }
}

std::string RandomHexString(int n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    while (static_cast<int>(s.size()) < n) {
        uint32_t v = NextRandom32();
        for (int shift = 28; shift >= 0; shift -= 4)
            s += digits[(v >> shift) & 0xF];
    }
    // Each draw adds eight digits, so n = 7 draws once and drops the last digit; n of 0 or less
    // gives an empty string.
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
}

std::string RandomLetters(int n)
{
    const uint32_t vowels = static_cast<uint32_t>(std::strlen(PasswordVowels));
    const uint32_t consonants = static_cast<uint32_t>(std::strlen(PasswordConsonants));
    std::string s;
    for (int i = 0; i < n; ++i) {
        // A coin toss picks the set first, so vowels fill about half the positions whatever the
        // sizes of the two sets.
        if (RandomBelow(2) == 0)
            s += PasswordVowels[RandomBelow(vowels)];
        else
            s += PasswordConsonants[RandomBelow(consonants)];
    }
    return s;
}

std::string NewRandomPassword()
{
    std::string letters = RandomLetters(8);
    return RandomHexString(7) + letters;
}
