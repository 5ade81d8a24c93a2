// When what the door prints reaches the caller: collected, and sent at a key
// wait, after a live message, when the buffer fills; never while the game lock
// is held; and live messages that come during a "[Pause]" wait until after it.
#include <sys/socket.h>

#include <string>
#include <vector>

#include "term/term_state.h"
#include "term_fixture.h"

namespace {

// Whether the game lock counts as held, as a session's hold hook tells the terminal.
int held = 0;

struct TermBuffer : TermTest {
    void SetUp() override {
        TermTest::SetUp();
        held = 0;
        t_hold_hook = [] { return held; };
    }
    void TearDown() override {
        t_hold_hook = nullptr;
        TermTest::TearDown();
    }
};

// What has reached the caller's end so far, without making the door send
// anything (received() flushes first, as a real caller's read cannot).
std::string on_the_wire(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// A screen of coloured lines, like a sector display: many codes, many line ends.
std::string coloured_screen(int lines) {
    std::string s;
    for (int i = 0; i < lines; i++)
        s += "|10Sector  |14: |11" + std::to_string(i) + "|02 in |01The Void|07\n";
    return s;
}

TEST_F(TermBuffer, a_screen_waits_for_the_key_wait_and_then_arrives_whole) {
    const std::string screen = coloured_screen(20);
    t_out(screen);
    t_printf("|05Command? |07");
    EXPECT_EQ(on_the_wire(caller_fd), "");  // nothing has gone out, piece by piece or otherwise
    type("x");
    EXPECT_EQ(t_getch(), 'x');
    const std::string got = on_the_wire(caller_fd);
    EXPECT_NE(got.find("The Void"), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - std::string("Command? \x1b[0;37;40m").size()), "Command? \x1b[0;37;40m");
    EXPECT_EQ(received(), "");  // and nothing of it twice
}

TEST_F(TermBuffer, a_full_buffer_goes_out_by_itself_and_in_order) {
    std::string text;
    for (int i = 0; i < 2000; i++) text += "line " + std::to_string(i) + "\n";  // about 19 KB
    tcfg.ansi = 0;
    t_out(text);
    const std::string early = on_the_wire(caller_fd);
    EXPECT_GE(early.size(), 8192u);  // the full buffers left without a flush point
    std::string wire;
    for (int i = 0; i < 2000; i++) wire += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(early + received(), wire);
}

TEST_F(TermBuffer, nothing_goes_out_while_the_game_lock_is_held) {
    const std::string screen = coloured_screen(400);  // far beyond a buffer
    held = 1;  // as a session holds it around a locked section
    t_out(screen);
    t_flush();
    const std::string locked = on_the_wire(caller_fd);
    held = 0;
    EXPECT_EQ(locked, "");
    t_flush();
    const std::string after = on_the_wire(caller_fd);
    t_out(screen);  // the same screen printed without the lock, for comparison
    EXPECT_EQ(after, received());
    EXPECT_NE(after.find("399"), std::string::npos);
}

TEST_F(TermBuffer, a_key_wait_shows_its_prompt_even_inside_a_lock) {
    // No command should wait for a key under the lock; if one does, the caller
    // still sees what he is asked instead of a silent door.
    held = 1;
    t_out("Sure? ");
    type("y");
    const int k = t_getch();
    held = 0;
    EXPECT_EQ(k, 'y');
    EXPECT_EQ(on_the_wire(caller_fd), "Sure? ");
}

TEST_F(TermBuffer, byte_255_is_doubled_once_across_flushes) {
    t_out("a\xff");
    t_flush();
    t_out("\xff" "b");
    EXPECT_EQ(received(), "a\xff\xff\xff\xff" "b");
}

// ---- Live messages during a "[Pause]" ---------------------------------------

int hook_fd = -1;
int events_shown = 0;
int hook_depth = 0;
int hook_depth_max = 0;

// Another node's event each time the idle hook runs; on the third during one
// pause the caller presses Enter.
void hook_event_stream() {
    ++hook_depth;
    if (hook_depth > hook_depth_max) hook_depth_max = hook_depth;
    ++events_shown;
    t_async_begin();
    t_printf("|13Event %d|07\n", events_shown);
    t_async_end();
    if (events_shown % 3 == 0) {
        ASSERT_EQ(write(hook_fd, "\r", 1), 1);
    }
    --hook_depth;
}

TEST_F(TermBuffer, events_during_a_paged_listing_wait_for_the_pause_to_end_and_keep_their_order) {
    tcfg.ansi = 0;
    tcfg.lines = 5;  // a pause after every 4 lines
    hook_fd = caller_fd;
    events_shown = hook_depth = hook_depth_max = 0;
    t_idle_hook = hook_event_stream;
    t_more_on();
    for (int i = 1; i <= 10 && !t_aborted(); i++) t_printf("Line %d\n", i);
    t_more_off();
    const std::string erase = "\r       \r";
    EXPECT_EQ(received(), "Line 1\r\nLine 2\r\nLine 3\r\nLine 4\r\n[Pause]" + erase +
                              "Event 1\r\nEvent 2\r\nEvent 3\r\n"
                              "Line 5\r\nLine 6\r\nLine 7\r\nLine 8\r\n[Pause]" + erase +
                              "Event 4\r\nEvent 5\r\nEvent 6\r\n"
                              "Line 9\r\nLine 10\r\n");
    EXPECT_EQ(hook_depth_max, 1);
}

TEST_F(TermBuffer, events_during_a_pause_prompt_follow_it_in_colour) {
    hook_fd = caller_fd;
    events_shown = hook_depth = hook_depth_max = 0;
    t_idle_hook = hook_event_stream;
    t_out("|11");
    received();
    t_pause();
    EXPECT_EQ(received(), "\x1b[0;1;33;40m[Pause]\r\x1b[K"
                          "\x1b[0;1;35;40mEvent 1\x1b[0;37;40m\r\n"
                          "\x1b[0;1;35;40mEvent 2\x1b[0;37;40m\r\n"
                          "\x1b[0;1;35;40mEvent 3\x1b[0;37;40m\r\n"
                          "\x1b[0;1;36;40m");
    EXPECT_EQ(line_len, static_cast<int>(std::string("\x1b[0;1;36;40m").size()));
}

// A live message shown by a hook that itself lists many lines never pages.
void hook_long_message() {
    if (events_shown++ != 0) return;
    t_async_begin();
    for (int i = 1; i <= 12; i++) t_printf("Note %d\n", i);
    t_async_end();
    ASSERT_EQ(write(hook_fd, "k", 1), 1);
}

TEST_F(TermBuffer, a_long_live_message_never_pages_inside_a_listing) {
    tcfg.ansi = 0;
    tcfg.lines = 5;
    hook_fd = caller_fd;
    events_shown = 0;
    t_idle_hook = hook_long_message;
    t_more_on();
    t_out("Prompt: ");
    EXPECT_EQ(t_getch(), 'k');
    t_more_off();
    const std::string got = received();
    EXPECT_EQ(got.find("[Pause]"), std::string::npos) << got;
    EXPECT_NE(got.find("Note 12\r\nPrompt: "), std::string::npos) << got;
}

}  // namespace
