// The engine's wildcard matcher for file masks and exclude lists: "*", "?" and character
// sets in angle brackets ("<a-c>", negated "<!a-c>" or "<^a-c>"), without regard to case.
#pragma once

#include <string>

// Result codes of WildcardMatch.
enum : int {
    wmMatch = 1, // pattern and text used up together
    wmPatternEnded = 2, // the pattern ended before the text
    wmTextEnded = 3, // the text ended first, or no tail of it matched after a star
    wmSetMismatch = 4, // a character outside a set
    wmLiteralMismatch = 5, // a character differing from the pattern's
    wmMalformed = 6, // a set without ">", an empty set or a range without its end
};

// Matches text (UTF-8) against pattern, one character per "?" and set. A "*" covers any
// characters including "/"; "*<set>" covers only characters of the set. Letters are
// compared lower-cased (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic).
int WildcardMatch(const std::string& pattern, const std::string& text);

// True exactly when WildcardMatch gives wmMatch.
bool IsWildcardMatch(const std::string& pattern, const std::string& text);

// A pattern that matches text alone (still without regard to case): each "*", "?" and "<"
// becomes a set of that one character, so a name holding them picks no other name.
std::string WildcardLiteral(const std::string& text);
