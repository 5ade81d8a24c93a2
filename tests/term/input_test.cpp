// What the game reads when the caller types given bytes, and how prompts, time
// limits, global keys and live messages look on the caller's screen.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "term/term_state.h"
#include "term_fixture.h"

namespace {

using namespace std::string_literals;

// The caller's end, for hooks that act as the caller or another node.
int hook_caller_fd = -1;
// Set before the wait starts; an empty string makes the hook type nothing.
std::string hook_then_type;  // keys the caller types once the hook has run
int hook_calls = 0;

// Writes at the caller's end of the link, so the bytes pass through the door's own decoding like
// real typing. The function returns void because ASSERT_EQ leaves by a plain return; a failure
// ends this helper, not the test that installed the hook.
void type_from_hook(const std::string& keys) {
    if (keys.empty())
        return;
    ASSERT_EQ(write(hook_caller_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Base of the input tests. The hooks are plain functions and can't reach the fixture, so they work
// through file-level variables; these outlive a test and must be reset before each one.
class TermInput : public TermTest {
protected:
    void SetUp() override {
        TermTest::SetUp();
        // Copied after the base SetUp, so that hooks write to the link of this test.
        hook_caller_fd = caller_fd;
        hook_then_type.clear();
        hook_calls = 0;
    }

    // Reads exactly n keys and leaves any surplus unread, so that the caller can check with
    // t_inkey that nothing follows.
    std::vector<int> keys(size_t n) {
        std::vector<int> got;
        for (size_t i = 0; i < n; ++i)
            got.push_back(t_getch());
        return got;
    }
};

// ---- Decoding -----------------------------------------------------------

struct decode_case {
    const char* name;
    std::string typed;
    // Key codes as t_getch returns them: 13 for Enter, 8 for backspace, 27 for Esc. A byte above
    // 127 comes back as a positive number, 255 and not -1, which would look like "no key".
    std::vector<int> keys;
};
// Lets test listings show the case name instead of a byte dump.
void PrintTo(const decode_case& c, std::ostream* os) { *os << c.name; }

// Literals are split where a hex digit follows an escape: "\x01a" would be read as one escape, not
// as byte 1 and an 'a'. The s suffix keeps embedded NULs; without it "\r\0x" would end after the
// CR and the case would test nothing.
const decode_case decode_cases[] = {
    {"telnet_will_is_invisible", "\xff\xfb\x01" "a", {'a'}},
    {"telnet_do_dont_wont_invisible", "\xff\xfd\x03\xff\xfe\x05\xff\xfc\x01" "a", {'a'}},
    {"telnet_subnegotiation_is_invisible", "\xff\xfa\x18\x00xy\xff\xf0" "b"s, {'b'}},
    {"telnet_iac_inside_subnegotiation", "\xff\xfa\x01\xff\x01\x02\xff\xf0" "e", {'e'}},
    {"telnet_two_byte_command_invisible", "\xff\xf1" "d", {'d'}},
    {"telnet_doubled_255_is_data", "\xff\xff" "c", {255, 'c'}},
    {"cr_lf_is_one_enter", "\r\nx", {13, 'x'}},
    {"cr_nul_is_one_enter", "\r\0x"s, {13, 'x'}},
    {"lone_lf_is_enter", "\nx", {13, 'x'}},
    {"two_crs_are_two_enters", "\r\rx", {13, 13, 'x'}},
    {"cr_lf_lf_is_two_enters", "\r\n\nx", {13, 13, 'x'}},
    {"telnet_command_between_cr_and_lf", "\r\xff\xfb\x01\nx", {13, 'x'}},
    {"del_is_backspace", "\x7f" "x", {8, 'x'}},
    {"cursor_key_ignored", "\x1b[Ax", {'x'}},
    {"function_key_ignored", "\x1bOPx", {'x'}},
    {"cursor_key_with_parameters_ignored", "\x1b[1;5Cx", {'x'}},
    {"esc_then_letter_is_both", "\x1b" "b", {27, 'b'}},
    {"lone_esc_is_a_key", "\x1b", {27}},
};

class TermDecode : public TermInput, public ::testing::WithParamInterface<decode_case> {};

// The final t_inkey must find nothing, which catches leftovers such as the LF of a CR LF pair
// coming back as a second Enter.
TEST_P(TermDecode, yields_keys) {
    const decode_case& c = GetParam();
    type(c.typed);
    EXPECT_EQ(keys(c.keys.size()), c.keys);
    EXPECT_EQ(t_inkey(), -1);
}

INSTANTIATE_TEST_SUITE_P(Bytes, TermDecode, ::testing::ValuesIn(decode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes that form an invisible telnet command on a socket arrive here as the keys 255, 251 and
// 1. CR LF is still folded into one Enter on this link.
TEST_F(TermInput, serial_link_has_no_telnet_commands) {
    reopen_as_serial();
    hook_caller_fd = caller_fd;
    type("\xff\xfb\x01\r\n");
    EXPECT_EQ(keys(4), (std::vector<int>{255, 251, 1, 13}));
    EXPECT_EQ(t_inkey(), -1);
}

// The 'x' typed afterwards would be a valid last byte of the sequence. Getting it as a key proves
// that the unfinished part was forgotten and not merely set aside.
TEST_F(TermInput, unfinished_control_sequence_is_dropped_after_250_ms) {
    type("\x1b[12");
    const uint32_t t0 = plat_ms();
    EXPECT_EQ(t_inkey(), -1);
    EXPECT_EQ(plat_ms() - t0, 250u);  // on the test clock
    type("x");
    EXPECT_EQ(t_getch(), 'x');
}

// ---- Line input --------------------------------------------------------

struct getstr_case {
    const char* name;
    std::string typed;
    int maxlen;
    // Bits as the cases show them: 1 turns letters into capitals, 2 takes digits and a leading
    // minus, 4 echoes stars. A later test covers 8, which keeps global keys as text.
    int flags;
    std::string result;
    // Exact bytes sent back. Removing one character is "\b \b": step back, overwrite with a blank,
    // step back again.
    std::string echo;
};
// Lets test listings show the case name instead of a byte dump.
void PrintTo(const getstr_case& c, std::ostream* os) { *os << c.name; }

// Refused keys are neither stored nor echoed. In "a1-2x3" the minus comes after a digit and is
// dropped, giving "123", while "-1-2" keeps its first minus and gives "-12". Wiping "ab" sends the
// erase sequence twice, once for each character.
const getstr_case getstr_cases[] = {
    {"plain_line", "abc\r", 10, 0, "abc", "abc\r\n"},
    {"empty_line", "\r", 10, 0, "", "\r\n"},
    {"upper_case", "aBc1\r", 10, 1, "ABC1", "ABC1\r\n"},
    {"digits_only", "a1-2x3\r", 10, 2, "123", "123\r\n"},
    {"minus_first_only", "-1-2\r", 10, 2, "-12", "-12\r\n"},
    {"masked", "pw\r", 10, 4, "pw", "**\r\n"},
    {"maxlen_refuses_more", "abcdef\r", 3, 0, "abc", "abc\r\n"},
    {"backspace_removes", "ab\bc\r", 10, 0, "ac", "ab\b \bc\r\n"},
    {"backspace_at_start_ignored", "\ba\r", 10, 0, "a", "a\r\n"},
    {"ctrl_u_wipes_entry", "ab\x15" "cd\r", 10, 0, "cd", "ab\b \b\b \bcd\r\n"},
    {"ctrl_x_wipes_entry", "ab\x18" "d\r", 10, 0, "d", "ab\b \b\b \bd\r\n"},
    {"bar_never_accepted", "a|b\r", 10, 0, "ab", "ab\r\n"},
    {"control_and_high_keys_ignored", "a\x01\x1b" "b\xe9" "c\r", 10, 0, "abc", "abc\r\n"},
    {"global_key_is_text_without_hook", "#a\r", 10, 0, "#a", "#a\r\n"},
};

class TermGetstr : public TermInput, public ::testing::WithParamInterface<getstr_case> {};

// The returned length, the stored text and the echo are checked separately, since a masked entry
// stores "pw" but shows "**". The buffer must be larger than the greatest maxlen in the table to
// leave room for the terminator.
TEST_P(TermGetstr, reads_and_echoes) {
    const getstr_case& c = GetParam();
    type(c.typed);
    char buf[64];
    EXPECT_EQ(t_getstr(buf, c.maxlen, c.flags), static_cast<int>(c.result.size()));
    EXPECT_EQ(std::string(buf), c.result);
    EXPECT_EQ(received(), c.echo);
}

INSTANTIATE_TEST_SUITE_P(Lines, TermGetstr, ::testing::ValuesIn(getstr_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Numbers, yes/no, hot keys, pause ------------------------------------

struct getnum_case {
    const char* name;
    std::string typed;
    // The default is returned for an empty answer without being checked against lo and hi; typed
    // values outside them are asked for again.
    int32_t def, lo, hi;
    int32_t result;
};
// Lets test listings show the case name instead of a byte dump.
void PrintTo(const getnum_case& c, std::ostream* os) { *os << c.name; }

// Values too large for 32 bits must not wrap round into the range. 2147483648 is refused because
// even the largest int32_t, 2147483647, is one above the upper limit 2147483646; the question is
// asked again and 7 is taken.
const getnum_case getnum_cases[] = {
    {"in_range", "15\r", 5, 10, 20, 15},
    {"empty_gives_default_even_outside_range", "\r", 5, 10, 20, 5},
    {"out_of_range_asks_again", "99\r12\r", 5, 10, 20, 12},
    {"empty_second_answer_gives_default", "99\r\r", 5, 10, 20, 5},
    {"minus_alone_is_zero", "-\r", 3, -5, 5, 0},
    {"negative_value", "-4\r", 0, -5, 5, -4},
    {"too_many_digits_saturate_high", "99999999999\r", 0, 0, INT32_MAX, INT32_MAX},
    {"too_many_digits_saturate_low", "-9999999999\r", 0, INT32_MIN, 0, INT32_MIN},
    {"just_past_32_bits_is_refused", "2147483648\r7\r", 0, 0, 2147483646, 7},
};

class TermGetnum : public TermInput, public ::testing::WithParamInterface<getnum_case> {};

TEST_P(TermGetnum, returns_value) {
    const getnum_case& c = GetParam();
    type(c.typed);
    EXPECT_EQ(t_getnum(c.def, c.lo, c.hi), c.result);
}

INSTANTIATE_TEST_SUITE_P(Numbers, TermGetnum, ::testing::ValuesIn(getnum_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// 0 lies below the lower limit 1, so the range is shown in bright red and the second answer is
// echoed on that same line, after the colour has gone back to grey.
TEST_F(TermInput, getnum_refusal_names_the_range_with_separators) {
    type("0\r2500\r");
    EXPECT_EQ(t_getnum(1, 1, 1000000), 2500);
    EXPECT_EQ(received(), "0\r\n\x1b[0;1;31;40mPlease enter a value from 1 to 1,000,000: "
                          "\x1b[0;37;40m2500\r\n");
}

// In "xqn" the first two keys leave no trace on the screen, and the 'n' wins over the default of
// yes. The echo is the whole word, also when Enter chose it.
TEST_F(TermInput, yesno_enter_takes_default_and_other_keys_are_ignored) {
    type("\r");
    EXPECT_EQ(t_yesno(1), 1);
    type("\r");
    EXPECT_EQ(t_yesno(0), 0);
    type("xqn");
    EXPECT_EQ(t_yesno(1), 0);
    type("Y");
    EXPECT_EQ(t_yesno(0), 1);
    EXPECT_EQ(received(), "Yes\r\nNo\r\nNo\r\nYes\r\n");
}

// 'x' is not in the list and is dropped, 'a' matches the listed 'A'. Enter is returned only
// because the list contains "\r", and it adds nothing to the echo.
TEST_F(TermInput, hotkey_with_list_folds_case_echoes_printables_only) {
    type("xa");
    EXPECT_EQ(t_hotkey("AB\r"), 'A');
    type("\r");
    EXPECT_EQ(t_hotkey("AB\r"), 13);
    EXPECT_EQ(received(), "A");
}

// With a null list Enter and byte 1 are passed over, and the first printable key is returned as a
// capital.
TEST_F(TermInput, hotkey_without_list_skips_control_keys_and_does_not_echo) {
    type("\r\x01q");
    EXPECT_EQ(t_hotkey(nullptr), 'Q');
    EXPECT_EQ(received(), "");
}

TEST_F(TermInput, pause_prompt_is_erased_and_colour_restored) {
    t_out("|11");
    // Takes away the colour code already sent, so that the comparison below covers the pause
    // alone.
    received();
    type(" ");
    t_pause();
    EXPECT_EQ(received(), "\x1b[0;1;33;40m[Pause]\r\x1b[K\x1b[0;1;36;40m");
    // The line record must hold nothing of the erased prompt, only the 12 bytes of the restored
    // colour code; otherwise a later redraw would show "[Pause]" again.
    EXPECT_EQ(line_len, static_cast<int>(strlen("\x1b[0;1;36;40m")));
}

TEST_F(TermInput, secs_left_without_limit_is_99999) {
    EXPECT_EQ(t_secs_left(), 99999);
    tcfg.end_time = plat_now() + 500;
    EXPECT_EQ(t_secs_left(), 500);
    clock.advance(120);
    EXPECT_EQ(t_secs_left(), 380);
}

// ---- Bail-outs and warnings ----------------------------------------------

TEST_F(TermInput, peer_close_bails_out_silently_with_reason_1) {
    close(caller_fd);
    // The descriptor is closed already, and its number could be given to another file.
    caller_fd = -1;
    try {
        t_getch();
        FAIL() << "no bail-out";
    } catch (const t_bail_out& b) {
        EXPECT_EQ(b.reason, 1);
    }
    EXPECT_EQ(t_bail_reason, 1);
}

TEST_F(TermInput, inactivity_bails_out_with_reason_3_and_its_message) {
    tcfg.idle_secs = 90;  // below 91: no warning first
    t_init();
    // Taken after t_init, so the 90 seconds measured below are the full limit.
    const int32_t start = plat_now();
    try {
        t_getch();
        FAIL() << "no bail-out";
    } catch (const t_bail_out& b) {
        EXPECT_EQ(b.reason, 3);
    }
    EXPECT_EQ(plat_now() - start, 90) << "the time-out comes at the configured second";
    EXPECT_EQ(t_bail_reason, 3);
    EXPECT_EQ(received(), "\r\n\x1b[0;1;31;40mInactivity timeout.  Returning you to the BBS."
                          "\x1b[0;37;40m\r\n");
}

TEST_F(TermInput, time_limit_bails_out_with_reason_2_and_its_message) {
    // No second is left, so the first wait for a key ends the session.
    tcfg.end_time = plat_now();
    try {
        t_getch();
        FAIL() << "no bail-out";
    } catch (const t_bail_out& b) {
        EXPECT_EQ(b.reason, 2);
    }
    EXPECT_EQ(received(), "\r\n\x1b[0;1;31;40mYour time limit for this call has expired."
                          "\x1b[0;37;40m\r\n");
}

// The time-limit message contains two line ends, and with 2 lines to a screen the pager would stop
// after the first. A pause there would wait for a key from a caller whose session is already
// ending.
TEST_F(TermInput, bail_message_is_never_held_at_a_pause) {
    tcfg.lines = 2;
    tcfg.end_time = plat_now();
    t_more_on();
    EXPECT_THROW(t_getch(), t_bail_out);
    EXPECT_EQ(received().find("[Pause]"), std::string::npos);
}

// Counts every call but types only on the first. Setting hook_calls to 0 arms it for another wait.
void hook_types_once() {
    if (hook_calls++ == 0)
        type_from_hook(hook_then_type);
}

size_t count_of(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// 100 seconds are below the two-minute mark, so the warning is due at once. The output of both
// waits is collected together, so a repeated warning would make the count 2.
TEST_F(TermInput, two_minute_warning_comes_once) {
    tcfg.end_time = plat_now() + 100;
    t_idle_hook = hook_types_once;
    hook_then_type = "k";
    EXPECT_EQ(t_getch(), 'k');
    hook_calls = 0;
    EXPECT_EQ(t_getch(), 'k');  // a second wait: no second warning
    EXPECT_EQ(count_of(received(), "less than two minutes remaining this call. ***"), 1u);
}

TEST_F(TermInput, inactivity_warning_a_minute_before_the_time_out) {
    const struct {
        int idle_secs;
        // Seconds without a key when the wait begins. With a limit of 300, 250 leaves 50 and
        // warns, 230 leaves 70 and does not. A limit of 90 or 60 gives no warning, even with 45 or
        // 5 seconds left.
        int idle_before;
        bool warned;
    } cases[] = {
        {300, 250, true},
        {300, 230, false},
        {91, 40, true},
        {90, 45, false},
        {60, 55, false},
    };
    const std::string warning =
        "\x1b[0;1;33;40m*** Are you still there?  Press a key or you will be disconnected. ***"
        "\x1b[0;37;40m\r\n\x1b[0;37;40m";  // the (empty) line is redrawn in grey
    t_idle_hook = hook_types_once;
    hook_then_type = "k";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idle_secs);
        tcfg.idle_secs = c.idle_secs;
        // Moves the last key into the past instead of letting the time run, so each case starts at
        // an exact idle time.
        last_key_time = plat_now() - c.idle_before;
        hook_calls = 0;
        EXPECT_EQ(t_getch(), 'k');
        t_key_used();  // the prompt took it
        EXPECT_EQ(received(), c.warned ? warning : "");
    }
}

// Keeps the link busy for the whole wait, which tells received bytes apart from keys that a prompt
// accepts.
void hook_types_every_time() { type_from_hook(hook_then_type); }

// A caller who keeps sending bytes that the prompt throws away (NULs, telnet
// options, keys it does not offer) is as idle as one who sends nothing, and the
// login deadline ends the wait whatever he sends.
TEST_F(TermInput, bytes_a_prompt_drops_are_no_activity_and_the_login_deadline_holds_against_them) {
    const struct {
        const char* name;
        // Seconds from the start of the wait. At 30 it falls before the idle limit of 90, so the
        // reason shows which of the two ended the wait.
        int32_t deadline_in;  // 0: no login deadline
        std::string typed_each_second;
        int reason;
        int32_t after;
        const char* message;
    } cases[] = {
        {"NULs", 0, "\0"s, t_bail_idle, 90, "Inactivity timeout."},
        {"options and a key not offered", 0, "\xff\xfb\x01x"s, t_bail_idle, 90, "Inactivity timeout."},
        {"deadline", 30, "\0\xff\xfd\x03"s, t_bail_login, 30, "You did not enter the game in time.  Goodbye."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tcfg.idle_secs = 90;
        // Runs for each case, since the case before it ended in a bail-out.
        t_init();
        const int32_t start = plat_now();
        t_login_deadline = c.deadline_in ? start + c.deadline_in : 0;
        t_idle_hook = hook_types_every_time;
        hook_then_type = c.typed_each_second;
        try {
            t_hotkey("YN");
            FAIL() << "no bail-out";
        } catch (const t_bail_out& b) {
            EXPECT_EQ(b.reason, c.reason);
        }
        EXPECT_EQ(plat_now() - start, c.after);
        EXPECT_NE(received().find(c.message), std::string::npos) << received();
        t_login_deadline = 0;
        t_idle_hook = nullptr;
        // Bytes typed by the hook may still be unread and would reach the next case. The hook is
        // removed first so that it can't add more while they are drained.
        while (t_inkey() >= 0) {
        }
    }
}

// Each round starts with 50 seconds left and takes its own output, so the warning must appear in
// both. The accepted key of the first round is what allows the second warning.
TEST_F(TermInput, a_key_rearms_the_inactivity_warning) {
    tcfg.idle_secs = 300;
    t_idle_hook = hook_types_once;
    hook_then_type = "k";
    for (int round = 0; round < 2; ++round) {
        last_key_time = plat_now() - 250;
        hook_calls = 0;
        EXPECT_EQ(t_getch(), 'k');
        t_key_used();
        EXPECT_EQ(count_of(received(), "Are you still there?"), 1u);
    }
}

// ---- Redraw around live messages and global keys ---------------------------

void hook_shows_message() {
    if (hook_calls++ != 0)
        return;
    t_async_begin();
    t_out("|13Ship arrives|07\n");
    t_async_begin();  // a nested message is shown inside the same redraw
    t_out("Second\n");
    // Ends only the nested message. The line is redrawn at the outer end, so the expected output
    // holds one redraw after both texts.
    t_async_end();
    t_async_end();
    // Typed after the message has ended, so these keys continue the redrawn line.
    type_from_hook(hook_then_type);
}

// When the message comes, the entry is "Se": the 'x' was echoed and then erased. The line is
// cleared, both messages are shown, then prompt and "Se" are drawn again, and "ct" completes
// "Sect" with length 4.
TEST_F(TermInput, message_clears_half_typed_line_and_redraws_it_intact) {
    const std::string prompt = "\x1b[0;35;40mSector? \x1b[0;37;40m";
    t_out("|05Sector? |07");
    type("Sex\b");  // the redraw must show what is on screen: "Se"
    t_idle_hook = hook_shows_message;
    hook_then_type = "ct\r";
    char buf[16];
    EXPECT_EQ(t_getstr(buf, 10, 0), 4);
    EXPECT_STREQ(buf, "Sect");
    EXPECT_EQ(received(), prompt + "Sex\b \b" + "\r\x1b[K" + "\x1b[0;1;35;40mShip arrives\x1b[0;37;40m\r\n" +
                              "Second\r\n" + "\x1b[0;37;40m" + prompt + "Se" + "ct\r\n");
}

// Without ANSI the half-typed line is not erased; it stays and the message starts below it. "Beep"
// has no line end of its own, so one is added before the prompt and "Bo" are repeated.
TEST_F(TermInput, message_ending_mid_line_gets_its_own_line_end_in_plain_mode) {
    tcfg.ansi = 0;
    t_out("Name: ");
    type("Bo");
    t_idle_hook = [] {
        if (hook_calls++ != 0)
            return;
        t_async_begin();
        t_out("|14Beep");
        t_async_end();
        type_from_hook("b\r");
    };
    char buf[16];
    EXPECT_EQ(t_getstr(buf, 10, 0), 3);
    EXPECT_EQ(received(), "Name: Bo\r\nBeep\r\nName: Bob\r\n");
}

// Only the grey colour code follows the message, because there is no prompt or entry to draw
// again.
TEST_F(TermInput, message_on_an_empty_line_needs_no_erase) {
    t_async_begin();
    t_out("hello\n");
    t_async_end();
    EXPECT_EQ(received(), "hello\r\n\x1b[0;37;40m");
}

// Prints the key it was given, so the expected output shows which key started it.
int who_hook(int key) {
    t_printf("Who's online (%c)\n", key);
    return 1;
}

// The first '#' comes while the entry is empty: it starts the command and is not echoed. The
// second follows an 'a' and is stored as text, giving "a#".
TEST_F(TermInput, global_key_at_first_position_runs_and_redraws_prompt) {
    t_global_hook = who_hook;
    t_global_chars = "`'=#/|";
    t_out("Name? ");
    type("#a#\r");
    char buf[16];
    EXPECT_EQ(t_getstr(buf, 10, 0), 2);
    EXPECT_STREQ(buf, "a#");
    EXPECT_EQ(received(), "Name? \r\nWho's online (#)\r\n\x1b[0;37;40mName? a#\r\n");
}

TEST_F(TermInput, flag_8_keeps_global_keys_as_text) {
    t_global_hook = who_hook;
    t_global_chars = "#";
    type("#\r");
    char buf[16];
    EXPECT_EQ(t_getstr(buf, 10, 8), 1);
    EXPECT_STREQ(buf, "#");
}

// '/' is no answer to "YN", yet it runs the command instead of being dropped, and the same wait
// then goes on to take 'y'.
TEST_F(TermInput, hotkey_offers_unlisted_global_keys) {
    t_global_hook = who_hook;
    t_global_chars = "/";
    type("/y");
    EXPECT_EQ(t_hotkey("YN"), 'Y');
    EXPECT_EQ(received(), "\r\nWho's online (/)\r\n\x1b[0;37;40mY");
}

int nested_global_hook(int key) {
    // A global command that prompts must not start another global command.
    char buf[8];
    t_out("> ");
    // Reads while the command is still running, so a '#' typed here must be taken as text.
    t_getstr(buf, 5, 0);
    t_printf("got %c%s\n", key, buf);
    return 1;
}

// Of "##\rz\r" the first '#' starts the command, and the second with its Enter answers the inner
// prompt, which prints "got ##": the key and then the text. Only "z" is left for the outer entry.
// If the second '#' started a command too, the hook would enter itself.
TEST_F(TermInput, no_global_command_inside_a_global_command) {
    t_global_hook = nested_global_hook;
    t_global_chars = "#";
    type("##\rz\r");
    char buf[16];
    EXPECT_EQ(t_getstr(buf, 10, 0), 1);
    EXPECT_STREQ(buf, "z");
    EXPECT_EQ(received(), "\r\n> #\r\ngot ##\r\n\x1b[0;37;40mz\r\n");
}

}  // namespace
