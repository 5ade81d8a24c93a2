// What the caller's terminal receives for text with pipe codes, line ends,
// byte 255, paging and screen control.
#include <climits>
#include <cstring>
#include <string>

#include "term/term_state.h"
#include "term_fixture.h"

namespace {

using namespace std::string_literals;

// One text and the exact bytes it must become. The whole output is compared, so an additional
// colour code or a missing CR fails the case.
struct out_case {
    const char* name;
    // 1 turns pipe codes into escape sequences; 0 removes them but still prints bars that begin no
    // code.
    int ansi;
    std::string text;
    std::string wire;
};
// Lets test listings show the case name instead of a byte dump.
void PrintTo(const out_case& c, std::ostream* os) { *os << c.name; }

// A code needs a bar and two digits; anything shorter is printed as it stands. In "|||07" the
// first two bars print one bar and the third begins the code for grey. "|17" sets a blue
// background, and "|14" then changes the foreground only, so 44 appears in both sequences.
const out_case out_cases[] = {
    {"bright_red_on_black", 1, "|12", "\x1b[0;1;31;40m"},
    {"grey_on_black", 1, "|07", "\x1b[0;37;40m"},
    {"dark_grey_is_bold_black", 1, "|08", "\x1b[0;1;30;40m"},
    {"double_bar_prints_one", 1, "a||b", "a|b"},
    {"bar_digit_letter_printed", 1, "|1x", "|1x"},
    {"bar_digit_at_end_printed", 1, "ab|1", "ab|1"},
    {"bar_at_end_printed", 1, "ab|", "ab|"},
    {"bar_letter_printed", 1, "|ab", "|ab"},
    {"codes_24_to_99_consumed", 1, "|24a|99b", "ab"},
    {"triple_bar_then_grey", 1, "|||07", "|\x1b[0;37;40m"},
    {"background_kept_by_next_foreground", 1, "|17|14", "\x1b[0;37;44m\x1b[0;1;33;44m"},
    {"line_end_is_cr_lf", 1, "a\nb\n", "a\r\nb\r\n"},
    {"cr_passes_unchanged", 1, "a\rb", "a\rb"},
    {"plain_drops_codes", 0, "|12Hello|07\n", "Hello\r\n"},
    {"plain_keeps_bars", 0, "||x|1", "|x|1"},
    {"socket_doubles_255", 1, "a\xff" "b", "a\xff\xff" "b"},
};

class TermOutput : public TermTest, public ::testing::WithParamInterface<out_case> {};

TEST_P(TermOutput, sends_exact_bytes) {
    const out_case& c = GetParam();
    tcfg.ansi = c.ansi;
    t_out(c.text);
    EXPECT_EQ(received(), c.wire);
}

INSTANTIATE_TEST_SUITE_P(PipeCodes, TermOutput, ::testing::ValuesIn(out_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using TermOut = TermTest;

// The length 5 counts '|', '1', '2', the line end and byte 255. The line end gets no CR here,
// unlike in t_out.
TEST_F(TermOut, raw_bytes_keep_codes_but_double_255_on_a_socket) {
    t_raw("|12\n\xff", 5);
    EXPECT_EQ(received(), "|12\n\xff\xff");
}

TEST_F(TermOut, serial_link_sends_255_once) {
    reopen_as_serial();
    t_out("a\xff" "b");
    EXPECT_EQ(received(), "a\xff" "b");
}

TEST_F(TermOut, long_text_with_255_arrives_intact) {
    std::string text(3000, 'x');
    text[1096] = '\xff';
    text[2500] = '\xff';
    t_out(text);
    // The doubled bytes are inserted from the back: inserting at 1096 first would move the second
    // position from 2500 to 2501.
    std::string want = text;
    want.insert(2500, 1, '\xff');
    want.insert(1096, 1, '\xff');
    EXPECT_EQ(received(), want);
}

// The rest of a longer text is dropped, not sent in a second piece, so long texts must go through
// t_out.
TEST_F(TermOut, printf_cuts_at_2047_characters) {
    std::string big(3000, 'y');
    t_printf("%s", big.c_str());
    EXPECT_EQ(received(), std::string(2047, 'y'));
}

TEST_F(TermOut, clear_screen_in_ansi_and_plain) {
    t_cls();
    EXPECT_EQ(received(), "\x1b[2J\x1b[H");
    tcfg.ansi = 0;
    t_cls();
    t_bell();
    EXPECT_EQ(received(), "\r\n\f\a");
}

// The record is read with its length, not as a terminated string. The first text leaves 3
// characters, and 700 more would make 703, but it stops at 599 while the output itself goes on.
TEST_F(TermOut, line_record_skips_cr_stops_at_599_and_empties_at_line_end) {
    t_out("ab\rc");
    EXPECT_EQ(std::string(line_buf, line_len), "abc");
    t_out(std::string(700, 'z'));
    EXPECT_EQ(line_len, 599);
    t_out("\n");
    EXPECT_EQ(line_len, 0);
}

// Prints n numbered lines the way a listing does: stop once the reader asks.
int print_listing(int n) {
    // Counts only lines really printed, so a result below n shows that the reader stopped the
    // listing.
    int printed = 0;
    for (int i = 1; i <= n && !t_aborted(); ++i, ++printed)
        t_printf("L%d\n", i);
    return printed;
}

std::string listing_lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "L" + std::to_string(i) + "\r\n";
    return s;
}

// Prompt in bright yellow, its erasure, and the return to the grey that was in force before it.
const std::string pause_prompt = "\x1b[0;1;33;40m[Pause]\r\x1b[K\x1b[0;37;40m";

TEST_F(TermOut, pager_pauses_after_lines_minus_one_and_continues_on_other_keys) {
    tcfg.lines = 5;
    type("xy");
    t_more_on();
    EXPECT_EQ(print_listing(10), 10);
    EXPECT_FALSE(t_aborted());
    t_more_off();
    EXPECT_EQ(received(), listing_lines(1, 4) + pause_prompt + listing_lines(5, 8) + pause_prompt +
                              listing_lines(9, 10));
}

// Each key must stop the listing at the first pause, after 3 of the 20 lines. Switching the pager
// off clears the stop, which lets the next key start afresh.
TEST_F(TermOut, pager_stop_keys_end_the_listing) {
    for (const char* key : {"q", "Q", "n", "N", " ", "\x1b"}) {
        SCOPED_TRACE(key[0]);
        tcfg.lines = 4;
        type(key);
        t_more_on();
        EXPECT_EQ(print_listing(20), 3);
        EXPECT_TRUE(t_aborted());
        // Once stopped, further text runs on without pauses.
        t_out("a\nb\nc\nd\n");
        t_more_off();
        EXPECT_FALSE(t_aborted());
        EXPECT_EQ(received(), listing_lines(1, 3) + pause_prompt + "a\r\nb\r\nc\r\nd\r\n");
    }
}

// "[Pause]" is 7 characters long, so 7 blanks between two CRs wipe it and put the cursor back at
// the start for the 'b'.
TEST_F(TermOut, plain_pager_erases_with_blanks) {
    tcfg.ansi = 0;
    tcfg.lines = 2;
    type("x");
    t_more_on();
    t_out("a\nb");
    t_more_off();
    EXPECT_EQ(received(), "a\r\n[Pause]\r       \rb");
}

// The line count alone starts no pause; t_more_on is needed as well.
TEST_F(TermOut, no_paging_when_switched_off) {
    tcfg.lines = 3;
    EXPECT_EQ(print_listing(10), 10);
    EXPECT_EQ(received(), listing_lines(1, 10));
}

// ---- String helpers --------------------------------------------------------

TEST(Commas, formats_with_separators) {
    // The round numbers check that no separator lands before the first digit or right after the
    // sign. INT64_MIN has no positive counterpart in int64_t, so a plain negation would overflow.
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {100000, "100,000"},
        {1000000, "1,000,000"},
        {-1234567, "-1,234,567"},
        {INT32_MAX, "2,147,483,647"},
        {INT32_MIN, "-2,147,483,648"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(commas(c.n), c.text) << c.n;
}

// Results live in eight buffers used in turn, so at most eight can be held at once, for example as
// arguments of one print call. The ninth call overwrites the text behind the first pointer.
TEST(Commas, ninth_result_reuses_the_first_buffer) {
    const char* first = commas(1);
    for (int i = 2; i <= 8; ++i)
        commas(i);
    EXPECT_STREQ(first, "1");
    commas(9999);
    EXPECT_STREQ(first, "9,999");
}

TEST(StrTrim, removes_outer_blanks_tabs_and_line_ends) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \tName \t\r\n", "Name"},
        {"a b", "a b"},
        {"\nkeep leading newline", "\nkeep leading newline"},
        {"x\r\n", "x"},
    };
    for (const auto& c : cases) {
        char buf[64];
        // str_trim changes the text in place, so each sample is copied from its literal into a
        // writable buffer.
        strcpy(buf, c.in);
        str_trim(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

// The size of the difference is checked too: "Z" against "a" gives 25. Folding to lower case
// matters for characters between the two alphabets: '[' is 91 and sorts before 'a' at 97, but
// would sort after a capital 'A'.
TEST(StrCompare, ignores_case_and_returns_the_lower_case_difference) {
    EXPECT_EQ(str_icmp("Trader", "tRADER"), 0);
    EXPECT_EQ(str_icmp("", ""), 0);
    EXPECT_EQ(str_icmp("abc", "ABD"), 'c' - 'd');
    EXPECT_EQ(str_icmp("Z", "a"), 'z' - 'a');
    EXPECT_GT(str_icmp("ab", "a"), 0);
    EXPECT_LT(str_icmp("a", "ab"), 0);
    EXPECT_EQ(str_icmp("[", "a"), '[' - 'a');  // '[' stays, it is no letter

    // The second argument is the prefix. An empty one matches any text, and one longer than the
    // text never does.
    EXPECT_EQ(str_iprefix("Captain Zyrk", "capt"), 1);
    EXPECT_EQ(str_iprefix("Captain", ""), 1);
    EXPECT_EQ(str_iprefix("", ""), 1);
    EXPECT_EQ(str_iprefix("Cap", "Captain"), 0);
    EXPECT_EQ(str_iprefix("Captain", "cat"), 0);
}

TEST(StrNcpy, copies_at_most_size_minus_one_and_terminates) {
    char dst[32];
    // The filler shows any byte written beyond the given size. With 24, the letters 'a' to 'w'
    // fill 23 places, the terminator takes index 23, and index 24 must still be 'x'.
    memset(dst, 'x', sizeof dst);
    str_ncpy(dst, "abcdefghijklmnopqrstuvwxyz1234", 24);
    EXPECT_STREQ(dst, "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(dst[24], 'x');

    str_ncpy(dst, "short", 24);
    EXPECT_STREQ(dst, "short");

    memset(dst, 'x', sizeof dst);
    // Size 1 has room for the terminator alone, so the result is an empty string.
    str_ncpy(dst, "abc", 1);
    EXPECT_EQ(dst[0], '\0');
    EXPECT_EQ(dst[1], 'x');

    memset(dst, 'x', sizeof dst);
    str_ncpy(dst, "abc", 0);  // no room at all: nothing written
    EXPECT_EQ(dst[0], 'x');
}

}  // namespace
