// A small JSON reader for tests: the fixture manifest and twzip's JSON Lines output.
// Header-only so that any test program can include it without a library of its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace twtest {

// One parsed JSON value of a single Kind; only the members that match FKind are filled, and nested
// values are held by value in FArray and FObject, so copying a Json copies the whole tree.
class Json {
public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    // A default value is Null, and every accessor below reads it as empty, false or zero.
    Json() = default;

    // Throws std::runtime_error naming the offset of the first error.
    static Json Parse(std::string_view text)
    {
        size_t pos = 0;
        Json v = ParseValue(text, pos);
        // ParseValue skips leading whitespace itself, so only trailing whitespace is skipped here
        // before the end check; "1 2" fails at offset 2.
        SkipSpace(text, pos);
        if (pos != text.size())
            Fail(pos, "trailing characters");
        return v;
    }

    Kind kind() const { return FKind; }
    bool isNull() const { return FKind == Null; }
    bool has(const std::string& key) const { return FKind == Object && FObject.count(key) != 0; }

    // Missing keys and wrong kinds read as null / false / 0 / "" so that tests state
    // expectations instead of guarding every access.
    const Json& operator[](const std::string& key) const
    {
        // A function-local static gives a lasting object to return by reference for missing keys,
        // so chained lookups such as v["a"]["b"] never dangle and yield Null.
        static const Json null;
        if (FKind != Object)
            return null;
        auto it = FObject.find(key);
        return it == FObject.end() ? null : it->second;
    }
    const Json& operator[](size_t i) const
    {
        static const Json null;
        // Out-of-range indexes and non-arrays get the same static Null.
        return (FKind == Array && i < FArray.size()) ? FArray[i] : null;
    }
    // Scalars report 0, so a loop over size() does nothing on them.
    size_t size() const { return FKind == Array ? FArray.size() : (FKind == Object ? FObject.size() : 0); }
    // For non-arrays FArray stays empty, so items() gives an empty vector; members() behaves the
    // same way on non-objects.
    const std::vector<Json>& items() const { return FArray; }
    const std::map<std::string, Json>& members() const { return FObject; }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (const auto& [k, v] : FObject)
            out.push_back(k);
        return out;
    }

    bool asBool() const { return FKind == Bool && FBool; }
    // For a Number this is the number's own text, since FString holds both.
    const std::string& str() const { return FString; }
    // Integers are kept exactly (the text of the number), so 64-bit sizes survive.
    int64_t asInt() const { return FKind == Number ? std::strtoll(FString.c_str(), nullptr, 10) : 0; }
    // strtoull stops at the first character that is not a digit, so "1.5" reads as 1 and "1e3" as
    // 1.
    uint64_t asUInt() const { return FKind == Number ? std::strtoull(FString.c_str(), nullptr, 10) : 0; }
    double asDouble() const { return FKind == Number ? std::strtod(FString.c_str(), nullptr) : 0.0; }
    // Only the text is checked: "1e3" counts as not an integer even though its value is whole.
    bool isInteger() const { return FKind == Number && FString.find_first_of(".eE") == std::string::npos; }

private:
    [[noreturn]] static void Fail(size_t pos, const char* what)
    {
        throw std::runtime_error("JSON error at " + std::to_string(pos) + ": " + what);
    }

    static void SkipSpace(std::string_view t, size_t& p)
    {
        // Only the four whitespace characters that JSON allows are skipped.
        while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t'))
            ++p;
    }

    // Writes cp as UTF-8 in one to four bytes; for example U+00E9 becomes 0xC3 0xA9, that is 0xC0
    // | 0x03 and 0x80 | 0x29.
    static void AppendUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    static uint32_t Hex4(std::string_view t, size_t& p)
    {
        if (p + 4 > t.size())
            Fail(p, "short \\u escape");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = t[p++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                Fail(p, "bad \\u escape");
        }
        return v;
    }

    static std::string ParseString(std::string_view t, size_t& p)
    {
        // The caller has already seen the quote at t[p].
        ++p; // opening quote
        std::string out;
        while (true) {
            if (p >= t.size())
                Fail(p, "unterminated string");
            char c = t[p++];
            if (c == '"')
                return out;
            // JSON requires control characters inside strings to be escaped, so a raw newline or
            // tab fails here.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail(p, "control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p >= t.size())
                Fail(p, "unterminated escape");
            char e = t[p++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t cp = Hex4(t, p);
                if (cp >= 0xD800 && cp < 0xDC00) {
                    if (p + 2 > t.size() || t[p] != '\\' || t[p + 1] != 'u')
                        Fail(p, "lone high surrogate");
                    p += 2;
                    uint32_t lo = Hex4(t, p);
                    if (lo < 0xDC00 || lo > 0xDFFF)
                        Fail(p, "bad low surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    // A low surrogate with no high one before it is rejected.
                    Fail(p, "lone low surrogate");
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                Fail(p, "unknown escape");
            }
        }
    }

    static Json ParseValue(std::string_view t, size_t& p)
    {
        SkipSpace(t, p);
        if (p >= t.size())
            Fail(p, "value expected");
        Json v;
        char c = t[p];
        if (c == '{') {
            v.FKind = Object;
            ++p;
            // Whitespace is skipped before each key, after it and after each value, so any amount
            // may stand around every token.
            SkipSpace(t, p);
            if (p < t.size() && t[p] == '}') {
                ++p;
                return v;
            }
            while (true) {
                SkipSpace(t, p);
                if (p >= t.size() || t[p] != '"')
                    Fail(p, "key expected");
                std::string key = ParseString(t, p);
                SkipSpace(t, p);
                if (p >= t.size() || t[p] != ':')
                    Fail(p, "':' expected");
                ++p;
                // Keys go into a std::map, so a repeated key keeps its last value and members come
                // out in sorted key order instead of document order.
                v.FObject[key] = ParseValue(t, p);
                SkipSpace(t, p);
                if (p < t.size() && t[p] == ',') {
                    ++p;
                    continue;
                }
                if (p < t.size() && t[p] == '}') {
                    ++p;
                    return v;
                }
                Fail(p, "',' or '}' expected");
            }
        }
        if (c == '[') {
            v.FKind = Array;
            ++p;
            SkipSpace(t, p);
            if (p < t.size() && t[p] == ']') {
                ++p;
                return v;
            }
            while (true) {
                v.FArray.push_back(ParseValue(t, p));
                SkipSpace(t, p);
                if (p < t.size() && t[p] == ',') {
                    ++p;
                    continue;
                }
                if (p < t.size() && t[p] == ']') {
                    ++p;
                    return v;
                }
                Fail(p, "',' or ']' expected");
            }
        }
        if (c == '"') {
            v.FKind = String;
            v.FString = ParseString(t, p);
            return v;
        }
        // Literals are matched by prefix only; whatever follows must then fit the surrounding
        // separators or the trailing check in Parse.
        if (t.substr(p, 4) == "true") {
            p += 4;
            v.FKind = Bool;
            v.FBool = true;
            return v;
        }
        if (t.substr(p, 5) == "false") {
            p += 5;
            v.FKind = Bool;
            return v;
        }
        if (t.substr(p, 4) == "null") {
            p += 4;
            return v;
        }
        // A number is a run of digits, '.', 'e' or 'E', with a sign allowed first or right after
        // an exponent letter; the text is stored as read, such as "-12e+3", and is converted only
        // by the as* accessors.
        size_t start = p;
        if (p < t.size() && t[p] == '-')
            ++p;
        size_t digits = p;
        while (p < t.size()
            && ((t[p] >= '0' && t[p] <= '9') || t[p] == '.' || t[p] == 'e' || t[p] == 'E'
                || ((t[p] == '+' || t[p] == '-') && (t[p - 1] == 'e' || t[p - 1] == 'E'))))
            ++p;
        // A lone "-" or any other unexpected character consumes no digits and fails here.
        if (p == digits)
            Fail(p, "unexpected character");
        v.FKind = Number;
        v.FString = std::string(t.substr(start, p - start));
        return v;
    }

    // FKind decides which of the members below carry the value.
    Kind FKind = Null;
    bool FBool = false;
    std::string FString; // string value, or the text of a number
    std::vector<Json> FArray;
    std::map<std::string, Json> FObject;
};

} // namespace twtest
