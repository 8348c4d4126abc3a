#pragma once

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut off), in plain C++: programs that
// link no Qt (the report decoding core) use it as well as TextUnits.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Utf8Check {

inline bool isValid(const char *bytes, std::size_t size) {
    const auto *at = reinterpret_cast<const unsigned char *>(bytes);
    const auto *const end = at + size;
    while (at < end) {
        // Runs of ASCII, sixteen and then eight bytes at a time.
        while (end - at >= 16) {
            std::uint64_t words[2];
            std::memcpy(words, at, 16);
            if ((words[0] | words[1]) & 0x8080808080808080ull) break;
            at += 16;
        }
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            if (word & 0x8080808080808080ull) break;
            at += 8;
        }
        if (at == end) break;
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;   // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;        // overlong
            else if (lead == 0xed) high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;        // overlong
            else if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
        } else {
            return false;
        }
        if (end - at < length) return false;
        if (at[1] < low || at[1] > high) return false;
        for (int i = 2; i < length; ++i) {
            if ((at[i] & 0xc0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

}
