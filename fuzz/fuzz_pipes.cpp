// The pipe-code renderer on any text: colour codes, bars, line ends and paging in
// ANSI and in plain text. A trader's text made safe with str_shown must reach
// another caller as exactly its printable characters, never as a colour change or
// a control byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_link.h"
#include "term/term_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: ANSI (bit 0), paging (bit 1), lines per screen (bits 2-7);
    // byte 1: how many of the following bytes are keys for "[Pause]" prompts.
    const int mode = data[0];
    size_t nkeys = data[1];
    if (nkeys > size - 2) nkeys = size - 2;
    std::string_view keys(reinterpret_cast<const char*>(data + 2), nkeys);
    std::string_view text(reinterpret_cast<const char*>(data + 2 + nkeys), size - 2 - nkeys);

    {
        // Plain text, no paging: the shown form of the text arrives as itself.
        fuzz_terminal(0, 24, 0);
        fuzz_link link({}, true);
        t_out(str_shown(text));
        std::string want;
        for (char c : text) want += (c >= 32 && c <= 126) ? c : '?';
        FUZZ_CHECK(link.take_output() == want);
    }

    fuzz_terminal(mode & 1, mode >> 2, 0);
    fuzz_link link(keys);
    try {
        if (mode & 2) t_more_on();
        t_out(text);
        FUZZ_CHECK(line_len >= 0 && line_len <= line_max);
        t_printf("|15%.*s|07\n", static_cast<int>(text.size()), text.data());
        t_more_off();
        // A live message over whatever the text left on the line, then the line again.
        t_async_begin();
        t_out("|13Somebody warps into the sector.|07\n");
        t_async_end();
    } catch (const t_bail_out& b) {
        FUZZ_CHECK(b.reason == t_bail_hangup);
    }
    FUZZ_CHECK(cur_fg >= 0 && cur_fg <= 15 && cur_bg >= 0 && cur_bg <= 7);
    FUZZ_CHECK(line_len >= 0 && line_len <= line_max);
    return 0;
}
