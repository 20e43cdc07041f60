// Random passwords for "Auto add random password" packing runs: 7 hexadecimal digits followed
// by 8 letters, every draw taken from the system's cryptographic random source.
#pragma once

#include <cstdint>
#include <string>

// Returns 15 characters: RandomHexString(7) then RandomLetters(8) (the letters are drawn first).
std::string NewRandomPassword();

// n upper-case hexadecimal digits (0-9A-F).
std::string RandomHexString(int n);
// n letters; per position a fair draw picks the set "aEIOuY" or "BcDFgHJklMNpQRsTVwXz", then a
// letter of that set.
std::string RandomLetters(int n);
// A uniform value in [0, n); 0 when n is 0.
uint32_t RandomBelow(uint32_t n);
// 32 random bits from getrandom. Throws std::runtime_error when the system has no random
// source to give: a predictable password is never handed out.
uint32_t NextRandom32();

inline constexpr const char* PasswordVowels = "aEIOuY";
inline constexpr const char* PasswordConsonants = "BcDFgHJklMNpQRsTVwXz";
