#include "engine/vmWildcard.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* Pattern;
    const char* Text;
    int Code;
};

const TCase Cases[] = {
    // Literals, '?', and where the text or the pattern runs out.
    { "a?c", "abc", wmMatch },
    { "abd", "abc", wmLiteralMismatch },
    { "ab", "abc", wmPatternEnded },
    { "abc", "ab", wmTextEnded },
    { "", "", wmMatch },
    { "", "a", wmPatternEnded },
    { "?", "", wmTextEnded },
    // Stars: anything including "/", shortest tail first, a lone trailing star matches nothing.
    { "*", "", wmMatch },
    { "*.txt", "docs/a.txt", wmMatch },
    { "a*/b", "a/x/y/b", wmMatch },
    { "a*", "a", wmMatch },
    { "a*c*e", "abcde", wmMatch },
    { "*x", "abc", wmTextEnded },
    { "*.txt", "a.txt.bak", wmTextEnded },
    { "a**", "a", wmTextEnded },
    // Sets, ranges, negation with '!' and '^'.
    { "<a-c>x", "bx", wmMatch },
    { "<!a-c>x", "bx", wmSetMismatch },
    { "<^a-c>x", "dx", wmMatch },
    { "<xyz0-9>", "5", wmMatch },
    { "<xyz0-9>", "w", wmSetMismatch },
    { "<c-a>", "b", wmMatch },
    { "<a-->", "-", wmMatch },
    // Malformed sets.
    { "<a-cx", "bx", wmMalformed },
    { "<>x", "x", wmMalformed },
    { "<!>x", "x", wmMalformed },
    { "<a->x", "ax", wmMalformed },
    { "<a-", "a", wmMalformed },
    { "*<a-c", "abc", wmMalformed },
    // A star restricted by a set covers only characters of the set.
    { "*<a-c>", "abcab", wmMatch },
    { "*<a-c>", "abd", wmTextEnded },
    { "*<a-c>.txt", "cab.txt", wmMatch },
    { "*<a-c>.txt", "cad.txt", wmTextEnded },
    { "x*<!/>.txt", "xdir/a.txt", wmTextEnded },
    // Case folding, in literals and in sets.
    { "*.TXT", "readme.txt", wmMatch },
    { "README.*", "readme.Txt", wmMatch },
    { "<A-C>", "b", wmMatch },
    { "<a-c>", "B", wmMatch },
    // UTF-8: one character per '?' and set, letters beyond ASCII folded.
    { "?", "\xC3\xA9", wmMatch },
    { "\xC3\x89*",
        "\xC3\xA9"
        "cole",
        wmMatch },
    { "*\xD0\x94", "\xD0\xB4", wmMatch },
    { "<\xC3\xA0-\xC3\xBF>", "\xC3\x9C", wmMatch },
    { "?", "\xFF", wmMatch },
    { "a\xFF", "a\xFE", wmLiteralMismatch },
};

TEST(Wildcard, ResultCodes)
{
    for (const auto& c : Cases) {
        EXPECT_EQ(WildcardMatch(c.Pattern, c.Text), c.Code) << c.Pattern << " vs " << c.Text;
        EXPECT_EQ(IsWildcardMatch(c.Pattern, c.Text), c.Code == wmMatch) << c.Pattern << " vs " << c.Text;
    }
}

TEST(Wildcard, ManyStarsOnLongTextStayPolynomial)
{
    // Backtracking without memory would take exponential time here.
    std::string text(3000, 'a');
    EXPECT_EQ(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", text), wmTextEnded);
    EXPECT_TRUE(IsWildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*", text));
}

} // namespace
