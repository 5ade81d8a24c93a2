// The caller's keys on any bytes: the telnet, line-end and escape filters and the
// line editor, one decoded byte at a time, with the prompts of the game taking
// turns (line input with every flag, hot keys, numbers, yes/no, single keys), and
// global keys and live messages interrupting a half-typed line. Each answer stays
// inside what its prompt promises; the caller hanging up ends every input.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_link.h"
#include "term/term_state.h"

namespace {

int global_key(int) {
    t_out("|13A global command ran.|07\n");
    return 1;
}

void live_message() {
    t_async_begin();
    t_out("|13Somebody warps into the sector.|07\n");
    t_async_end();
}

bool printable(const char* s, int n) {
    for (int i = 0; i < n; i++)
        if (s[i] < 32 || s[i] > 126 || s[i] == '|') return false;
    return true;
}

void one_prompt(int which, int step) {
    switch (which % 6) {
    case 0: {
        int flags = step & 15;
        int maxlen = (step * 7) % 42;
        char buf[48];
        int n = t_getstr(buf, maxlen, flags);
        FUZZ_CHECK(n >= 0 && n <= maxlen && static_cast<int>(std::strlen(buf)) == n);
        FUZZ_CHECK(printable(buf, n));
        if (flags & t_in_upper)
            for (int i = 0; i < n; i++) FUZZ_CHECK(buf[i] < 'a' || buf[i] > 'z');
        if (flags & t_in_digits)
            for (int i = 0; i < n; i++)
                FUZZ_CHECK((buf[i] >= '0' && buf[i] <= '9') || (buf[i] == '-' && i == 0));
        break;
    }
    case 1: {
        int k = t_hotkey("YNQ?");
        FUZZ_CHECK(k == 'Y' || k == 'N' || k == 'Q' || k == '?');
        break;
    }
    case 2: {
        int32_t v = t_getnum(5, -10, 1000);
        FUZZ_CHECK(v >= -10 && v <= 1000);
        break;
    }
    case 3: FUZZ_CHECK(t_yesno(step & 1) <= 1); break;
    case 4: {
        int k = t_getch();
        FUZZ_CHECK(k >= 0 && k <= 255);
        break;
    }
    default: {
        int k = t_inkey();
        FUZZ_CHECK(k >= -1 && k <= 255);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: ANSI (bit 0), global keys (bit 1), live messages (bit 2), the
    // inactivity time-out (bit 3) and the first prompt (bits 4-7).
    const int mode = data[0];
    fuzz_terminal(mode & 1, 24, (mode & 8) ? 100 : 0);
    if (mode & 2) {
        t_global_hook = global_key;
        t_global_chars = "`'=#/|";
    }
    if (mode & 4) t_idle_hook = live_message;
    fuzz_link link(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        for (int step = 0;; step++) {
            one_prompt((mode >> 4) + step, step);
            FUZZ_CHECK(line_len >= 0 && line_len <= line_max);
        }
    } catch (const t_bail_out& b) {
        FUZZ_CHECK(b.reason == t_bail_hangup || b.reason == t_bail_idle);
    }
    t_idle_hook = nullptr;
    t_global_hook = nullptr;
    return 0;
}
