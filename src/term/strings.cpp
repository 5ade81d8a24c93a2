// String helpers used all over the game: thousands separators, trimming,
// case-insensitive comparison and bounded copy of fixed-size text fields.
#include <cstring>

#include "term/term.h"

namespace {

// Room for the most negative 64-bit value with its separators:
// "-9,223,372,036,854,775,808" is 26 characters.
constexpr int commas_size = 32;
char commas_bufs[8][commas_size];
int commas_next = 0;

int lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

const char* commas(int64_t n) {
    char* out = commas_bufs[commas_next];
    commas_next = (commas_next + 1) % 8;

    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    char digits[24];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);

    int len = 0;
    if (n < 0)
        out[len++] = '-';
    for (int i = nd - 1; i >= 0; --i) {
        out[len++] = digits[i];
        if (i > 0 && i % 3 == 0)
            out[len++] = ',';
    }
    out[len] = '\0';
    return out;
}

void str_trim(char* s) {
    if (!s)
        return;
    size_t start = 0;
    while (s[start] == ' ' || s[start] == '\t')
        ++start;
    size_t end = strlen(s);
    while (end > start &&
           (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n'))
        --end;
    memmove(s, s + start, end - start);
    s[end - start] = '\0';
}

int str_icmp(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q) {
        int d = lower(*p) - lower(*q);
        if (d != 0 || *p == '\0')
            return d;
    }
}

int str_iprefix(const char* text, const char* prefix) {
    if (!prefix)
        return 1;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    const auto* q = reinterpret_cast<const unsigned char*>(prefix);
    for (; *q != '\0'; ++p, ++q)
        if (lower(*p) != lower(*q))
            return 0;
    return 1;
}

void str_ncpy(char* dst, const char* src, int size) {
    // Nothing can be written into a zero-sized field, not even the terminator.
    if (!dst || size <= 0)
        return;
    int i = 0;
    if (src && size >= 2)
        for (; i < size - 1 && src[i] != '\0'; ++i)
            dst[i] = src[i];
    dst[i] = '\0';
}

std::string str_shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '|')
            out += "||";
        else if (c < 32 || c > 126)
            out += '?';
        else
            out += c;
    }
    return out;
}
