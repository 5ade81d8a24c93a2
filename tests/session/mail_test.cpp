// Mail and the daily log: written on one node, read at the next login on another;
// what a reader did not see stays; the log shows two days.
//
// The commands that send mail and show the log on demand live behind the ship's
// computer, so these tests run them in this process, as one more node on the same
// game, with the caller's keys waiting in a socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "platform/platform.h"
#include "session/session.h"
#include "session/session_fixture.h"
#include "support/screen_capture.h"
#include "live/live.h"
#include "term/term.h"

namespace {

// This process playing trader idx on the game, its caller's keys typed in advance.
struct local_node {
    screen_capture capture;  // the caller's end, read beside each command
    std::string out;

    local_node(const game_dir& g, int idx) {
        EXPECT_TRUE(capture.ok);
        EXPECT_EQ(db_open(g.path.c_str()), 0);
        me = idx;
        live_rates_reset();  // a new caller: none of the letters sent before are his
        start_test_terminal(term_cfg{0, 24, 0, 10, 0});  // plain text, 24 lines; no key for 10 s ends it
    }
    ~local_node() {
        db_close();
        me = -1;
    }
    void keys(std::string_view k) { capture.type(k); }
    // Runs a command while the screen is read beside it (a full socket would stall
    // the door); fails the test when it waited for a key nobody typed.
    template <class F>
    void run(F command) {
        std::atomic<bool> done{false};
        std::string raw;
        std::thread reader([&] {
            for (;;) {
                pollfd p{capture.caller_fd, POLLIN, 0};
                int ready = poll(&p, 1, 20);
                if (ready <= 0) {
                    if (done) return;
                    continue;
                }
                char buf[4096];
                ssize_t r = recv(capture.caller_fd, buf, sizeof buf, 0);
                if (r <= 0) return;
                raw.append(buf, (size_t)r);
            }
        });
        try {
            command();
        } catch (const t_bail_out& b) {
            ADD_FAILURE() << "the command waited for more keys (bail-out " << b.reason << ")";
        }
        t_flush();  // the door's next key wait would send the rest
        done = true;
        reader.join();
        out = strip_ansi(raw);
    }
};

void add_trader(const game_dir& g, int idx, const char* alias, const char* bbs_name) {
    edit_trader(g, idx, [&](player_rec& p) {
        p.in_use = 1;
        snprintf(p.alias, sizeof p.alias, "%s", alias);
        snprintf(p.bbs_name, sizeof p.bbs_name, "%s", bbs_name);
        p.sector = 1;
        p.ship_type = 1;
    });
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(SessionMail, mail_sent_on_one_node_is_read_at_the_next_login_on_another) {
    game_dir g;
    add_trader(g, 0, "Alice", "Alice Cooper");
    add_trader(g, 1, "Bob", "Bob Marley");
    add_trader(g, 2, "Alfred", "Alfred Hitchcock");
    {
        local_node bob(g, 1);
        // Neither an unknown name nor a prefix two aliases share finds anybody.
        for (const char* name : {"Zed", "Al"}) {
            bob.keys(std::string(name) + "\r");
            bob.run(cmd_send_mail);
            EXPECT_NE(bob.out.find("No trader by that name."), std::string::npos) << name << bob.out;
        }
        bob.keys("alic\rHello there\r   \r");
        bob.run(cmd_send_mail);
        EXPECT_NE(bob.out.find("To Alice.  Enter your message (blank line ends):\n> Hello there\n> "),
                  std::string::npos)
            << bob.out;
        EXPECT_NE(bob.out.find("Message logged with the Galactic M.A.I.L. Service."), std::string::npos);
        bob.keys("ALICE\rSecond line\r\r");
        bob.run(cmd_send_mail);
        // An empty name ends the command at once.
        bob.keys("\r");
        bob.run(cmd_send_mail);
        EXPECT_EQ(bob.out.find("To "), std::string::npos);
        EXPECT_EQ(mail_count_unread(0), 2);
    }

    caller c;
    start_caller(c, g, "Alice Cooper", "Alice", 2);
    ASSERT_TRUE(see(c, "You have 2 messages waiting.\n")) << c.screen();
    ASSERT_TRUE(see(c, " Bob: Hello there\n")) << c.screen();
    ASSERT_TRUE(see(c, " Bob: Second line\n")) << c.screen();
    welcome_to_prompt(c);
    EXPECT_EQ(quit_and_exit(c), 0);

    caller again;
    start_caller(again, g, "Alice Cooper", "Alice", 3);
    welcome_to_prompt(again);
    EXPECT_EQ(again.node.out.find("waiting"), std::string::npos);
    EXPECT_EQ(quit_and_exit(again), 0);
}

TEST(SessionMail, an_online_recipient_gets_a_live_notice_for_every_line) {
    game_dir g;
    add_trader(g, 0, "Alice", "Alice Cooper");
    add_trader(g, 1, "Bob", "Bob Marley");
    struct row {
        bool online;
        int notices;
    };
    for (row r : {row{true, 3}, row{false, 0}}) {
        edit_trader(g, 0, [&](player_rec& p) {
            p.online = r.online;
            p.heartbeat = plat_now();
        });
        int32_t last = read_header(g).evt_seq;
        local_node bob(g, 1);
        bob.keys("Alice\rone\rtwo\rthree\r\r");
        bob.run(cmd_send_mail);
        event_rec ev[16];
        int n = evt_fetch(&last, ev, 16);
        int notices = 0;
        for (int i = 0; i < n; i++) {
            if (ev[i].kind != evt_personal) continue;
            EXPECT_EQ(ev[i].target, 1);
            EXPECT_EQ(ev[i].sender, 2);
            EXPECT_STREQ(ev[i].text, "You have new mail from Bob.");
            notices++;
        }
        EXPECT_EQ(notices, r.notices) << r.online;
        EXPECT_EQ(mail_count_unread(0), 3);
        mail_mark_read(0);
    }
}

TEST(SessionMail, reading_consumes_only_the_messages_the_reader_saw) {
    game_dir g;
    add_trader(g, 0, "Alice", "Alice Cooper");
    local_node alice(g, 0);
    struct row {
        int sent;
        const char* keys;  // answers to the [Pause] prompts
        int shown;
    };
    // 103 waiting: one reading holds 100. 30 waiting and the listing stopped at
    // the first pause: the 23 lines shown are gone, 7 stay.
    for (row r : {row{103, "\r\r\r\r", 100}, row{30, "q", 23}}) {
        for (int i = 0; i < r.sent; i++)
            ASSERT_EQ(mail_send(0, "Bob", ("note " + std::to_string(i)).c_str(), 0), 0);
        alice.keys(r.keys);
        alice.run([] { cmd_read_mail(0); });
        EXPECT_EQ(count_of(alice.out, " Bob: note "), (size_t)r.shown) << alice.out;
        EXPECT_EQ(count_of(alice.out, "[Pause]"), strlen(r.keys));
        EXPECT_EQ(mail_count_unread(0), r.sent - r.shown);
        // The rest comes at the next reading, oldest first, without pauses.
        alice.run([] { cmd_read_mail(0); });
        EXPECT_EQ(alice.out.find(" Bob: note " + std::to_string(r.shown) + "\n"), alice.out.find(" Bob: "));
        EXPECT_EQ(mail_count_unread(0), 0);
    }
    // An empty mailbox: the computer says so, the login says nothing.
    alice.run([] { cmd_read_mail(0); });
    EXPECT_EQ(alice.out, "You have no messages.\n");
    alice.run([] { cmd_read_mail(1); });
    EXPECT_EQ(alice.out, "");
}

TEST(SessionDailyLog, shows_yesterday_and_today_but_nothing_older) {
    game_dir g;
    add_trader(g, 0, "Alice", "Alice Cooper");
    {
        local_node alice(g, 0);
        std::remove((g.path + "/zq_news.txt").c_str());
        alice.run(cmd_daily_log);
        EXPECT_EQ(alice.out, "\n--- Daily Log ---\nNothing of note.\n");
    }
    FILE* f = fopen((g.path + "/zq_news.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%08d Old news from three days ago.\n", day_number(3));
    fprintf(f, "%08d Late news from yesterday.\n", day_number(1));
    fprintf(f, "%08d Fresh news of today.\n", day_number(0));
    fclose(f);
    local_node alice(g, 0);
    alice.run(cmd_daily_log);
    char want[200];
    snprintf(want, sizeof want, "\n--- Daily Log ---\n%02d/%02d Late news from yesterday.\n%02d/%02d Fresh news of today.\n",
             day_number(1) / 100 % 100, day_number(1) % 100, day_number(0) / 100 % 100, day_number(0) % 100);
    EXPECT_EQ(alice.out, want);
}

}  // namespace
