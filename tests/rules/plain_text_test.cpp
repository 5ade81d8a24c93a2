// Text one trader shows another keeps nothing that could drive a terminal, and
// text too wide for the caller's screen is broken at a word, losing nothing.
#include <gtest/gtest.h>

#include <string>

#include "rules/kit.h"

namespace {

TEST(plain_text, control_bytes_del_and_colour_bars_go_and_the_rest_stays_in_order) {
    struct row {
        std::string in, out;
    } rows[] = {
        {"Meet me in 42", "Meet me in 42"},
        {"|14yellow|07 text", "14yellow07 text"},
        {"||bar", "bar"},
        {"bell\a esc\x1b[2J del\x7f tab\t cr\r lf\n", "bell esc[2J del tab cr lf"},
        {"\x01\x02|", ""},
        {"", ""},
        {"csi\x9b" "2J caf\xc3\xa9", "csi2J caf"},  // 8-bit controls; the keyboard types no such bytes
    };
    for (const row& r : rows) {
        std::string s = r.in;
        const int n = str_plain(s.data());
        EXPECT_EQ(std::string(s.c_str()), r.out) << r.in;
        EXPECT_EQ(n, static_cast<int>(r.out.size())) << r.in;
    }
}

TEST(fit_words, a_line_past_the_last_column_breaks_at_its_last_space_that_fits) {
    const std::string w70(70, 'a');
    struct row {
        std::string text, indent, fitted;
    } rows[] = {
        {"short |11line|07\n", "", "short |11line|07\n"},                        // fits: unchanged
        {std::string(79, 'x'), "", std::string(79, 'x')},                          // exactly the last column
        {w70 + " |11bbbbbbbb|07 cc\n", "", w70 + " |11bbbbbbbb|07\ncc\n"},         // colour codes take no column
        {w70 + " bbbbbbbbb cc", "  ", w70 + "\n  bbbbbbbbb cc"},                  // the rest moves down, indented
        {w70 + "   bbbbbbbbbbbb\n" + w70, "", w70 + "\nbbbbbbbbbbbb\n" + w70},     // spaces at the break go
        {std::string(90, 'y') + " z", "", std::string(90, 'y') + "\nz"},          // one word wider than the screen
        {w70 + " || ||||||||| z", "", w70 + " || |||||||||\nz"},                  // "||" shows as one bar
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(fit_words(r.text, r.indent), r.fitted);
    }
}

}  // namespace
