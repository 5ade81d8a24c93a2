// Text one trader shows another keeps nothing that could drive a terminal.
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

}  // namespace
