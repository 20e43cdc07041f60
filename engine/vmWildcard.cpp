#include "engine/vmWildcard.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Lower-case of the letters a file name is likely to hold; other characters stay.
char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower as even/odd, with two runs the other way round.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x178)
            return 0xFF;
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (oddUpper ? (c & 1) : !(c & 1))
            return c + 1;
    }
    return c;
}

// Decodes UTF-8 and folds case. A byte that does not start a valid sequence stands for
// itself (mapped out of the way of real characters), so any byte string can be matched.
std::u32string Fold(const std::string& s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        size_t len = 0;
        if (b < 0x80) {
            out.push_back(FoldCase(b));
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            len = 4;
        }
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (ok
            && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
                || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            out.push_back(FoldCase(cp));
            i += len;
        } else {
            out.push_back(0x110000 + b);
            ++i;
        }
    }
    return out;
}

class TMatcher {
public:
    TMatcher(std::u32string pattern, std::u32string text)
        : P(std::move(pattern))
        , T(std::move(text))
    {
        for (size_t i = 0; i < P.size(); ++i)
            if (P[i] == U'*')
                ++FStars;
    }

    int Match(size_t p, size_t t);

private:
    // Reads the set starting at P[p] == '<'; on success end is the index after '>'.
    bool ReadSet(size_t p, size_t& end) const;
    bool InSet(size_t p, size_t end, char32_t c) const;
    bool TailMatches(size_t p, size_t t);

    std::u32string P, T;
    size_t FStars = 0;
    // Pattern tails after a star are tried against many text tails; with several stars the
    // same (pattern tail, text tail) pair recurs, so failures are remembered to keep the
    // search polynomial.
    std::vector<uint8_t> FFailed;
};

bool TMatcher::ReadSet(size_t p, size_t& end) const
{
    size_t i = p + 1;
    if (i < P.size() && (P[i] == U'!' || P[i] == U'^'))
        ++i;
    size_t first = i;
    while (i < P.size() && P[i] != U'>') {
        if (i + 1 < P.size() && P[i + 1] == U'-') {
            if (i + 2 >= P.size() || P[i + 2] == U'>')
                return false; // range without its end
            i += 3;
        } else {
            ++i;
        }
    }
    if (i >= P.size() || i == first)
        return false; // no closing '>' or an empty set
    end = i + 1;
    return true;
}

bool TMatcher::InSet(size_t p, size_t end, char32_t c) const
{
    size_t i = p + 1;
    bool negate = P[i] == U'!' || P[i] == U'^';
    if (negate)
        ++i;
    bool found = false;
    const size_t close = end - 1;
    while (i < close && !found) {
        if (i + 2 < close && P[i + 1] == U'-') {
            char32_t lo = P[i], hi = P[i + 2];
            if (lo > hi)
                std::swap(lo, hi);
            found = c >= lo && c <= hi;
            i += 3;
        } else {
            found = c == P[i];
            ++i;
        }
    }
    return found != negate;
}

bool TMatcher::TailMatches(size_t p, size_t t)
{
    if (FStars < 2)
        return Match(p, t) == wmMatch;
    if (FFailed.empty())
        FFailed.assign((P.size() + 1) * (T.size() + 1) / 8 + 1, 0);
    size_t key = p * (T.size() + 1) + t;
    if (FFailed[key / 8] & (1u << (key % 8)))
        return false;
    if (Match(p, t) == wmMatch)
        return true;
    FFailed[key / 8] |= static_cast<uint8_t>(1u << (key % 8));
    return false;
}

int TMatcher::Match(size_t p, size_t t)
{
    if (P.size() - p == 1 && P[p] == U'*')
        return wmMatch;
    while (p < P.size()) {
        if (t >= T.size())
            return (P.size() - p == 1 && P[p] == U'*') ? wmMatch : wmTextEnded;
        char32_t pc = P[p];
        if (pc == U'*') {
            ++p;
            size_t setAt = 0, setEnd = 0;
            bool restricted = p < P.size() && P[p] == U'<';
            if (restricted) {
                if (!ReadSet(p, setEnd))
                    return wmMalformed;
                setAt = p;
                p = setEnd;
            }
            // Shortest first: the star covers nothing, then one more character each round.
            for (size_t i = t;; ++i) {
                if (TailMatches(p, i))
                    return wmMatch;
                if (i >= T.size() || (restricted && !InSet(setAt, setEnd, T[i])))
                    return wmTextEnded;
            }
        }
        if (pc == U'?') {
            ++p;
            ++t;
        } else if (pc == U'<') {
            size_t end = 0;
            if (!ReadSet(p, end))
                return wmMalformed;
            if (!InSet(p, end, T[t]))
                return wmSetMismatch;
            p = end;
            ++t;
        } else {
            if (pc != T[t])
                return wmLiteralMismatch;
            ++p;
            ++t;
        }
    }
    return t >= T.size() ? wmMatch : wmPatternEnded;
}

} // namespace

int WildcardMatch(const std::string& pattern, const std::string& text)
{
    TMatcher m(Fold(pattern), Fold(text));
    return m.Match(0, 0);
}

bool IsWildcardMatch(const std::string& pattern, const std::string& text)
{
    return WildcardMatch(pattern, text) == wmMatch;
}

std::string WildcardLiteral(const std::string& text)
{
    std::string pattern;
    pattern.reserve(text.size());
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '<') {
            pattern += '<';
            pattern += c;
            pattern += '>';
        } else {
            pattern += c;
        }
    }
    return pattern;
}
