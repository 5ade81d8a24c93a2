// Every way a sysop starts the door, end to end over loopback TCP with a telnet
// client: standalone behind socat and behind systemd's socket activation (one
// connection per process, the socket on standard input), with Debian's own telnet
// program on a pseudo-terminal, and as a standard-I/O door that a BBS runs on a
// pseudo-terminal (socat playing the BBS).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/password.h"
#include "support/door_game.h"
#include "support/session_driver.h"
#include "hosting_kit.h"

namespace {

player_rec trader_named(const game_dir& g, const char* alias) {
    player_rec found{};
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    for (int i = 0; i < db.hdr.max_players; i++)
        if (db.players[i].in_use && strcmp(db.players[i].alias, alias) == 0) found = db.players[i];
    db_close();
    return found;
}

}  // namespace

TEST(standalone, socat_callers_register_with_a_password_and_must_prove_it_to_return) {
    game_dir g;
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    {
        caller kirk;
        call(kirk, port);
        register_standalone(kirk, "Kirk", "Enterprise1");
        // The door asked to echo itself and to get each key as typed.
        EXPECT_NE(kirk.node.options.find("WILL 1\n"), std::string::npos) << kirk.node.options;
        EXPECT_NE(kirk.node.options.find("WILL 3\n"), std::string::npos) << kirk.node.options;
        EXPECT_EQ(kirk.node.out.find("Enterprise1"), std::string::npos) << "the password was echoed";
        quit_call(kirk);
    }
    player_rec k = trader_named(g, "Kirk");
    EXPECT_EQ(k.pw_scheme, 1);
    EXPECT_GE(k.pw_iterations, 100000u);
    EXPECT_EQ(k.bbs_name[0], '\0');  // no BBS name: a BBS caller can never become him
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.pw_hash), sizeof k.pw_hash).find("Enterprise1"),
              std::string::npos);

    caller again;
    call(again, port);
    log_in(again, "kirk", "enterprise1");  // case matters in a password
    ASSERT_TRUE(see(again, "Wrong password.\n")) << again.screen();
    type(again, "Kirk\r");
    ASSERT_TRUE(see(again, "Password: ")) << again.screen();
    type(again, "Enterprise1\r");
    ASSERT_TRUE(see(again, "1 other password was tried for your trader since your last call.")) << again.screen();
    ASSERT_TRUE(see(again, "[Pause]")) << again.screen();
    type(again, " ");
    door_to_prompt(again);
    quit_call(again);
    // Nobody returns him to a BBS he never came from.
    EXPECT_EQ(strip_ansi(again.node.out).find("Returning you to the BBS"), std::string::npos);
}

TEST(standalone, the_name_typed_first_is_the_traders_name_and_he_is_never_the_sysop) {
    // Even a configuration that would make every caller the sysop does not.
    game_dir g(10, "SysopLevel = 0\r\n");
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    caller c;
    call(c, port);
    // A name that can never be a trader's is refused at once, with its reason.
    const struct {
        const char* typed;
        const char* why;
    } refused[] = {{"Ferrengi", "That name belongs to the game itself.  Please choose another.\n"},
                   {"X", "That name won't do.  2 to 23 characters, please.\n"}};
    ASSERT_TRUE(see(c, "Your trader's name, or a new one: ", 20000)) << c.screen();
    for (const auto& r : refused) {
        type(c, std::string(r.typed) + "\r");
        ASSERT_TRUE(see(c, r.why)) << r.typed << c.screen();
    }
    register_standalone(c, "Sulu", "Helmsman9");
    // "~" opens nothing: the next key is a plain command.
    type(c, "~X");
    ASSERT_TRUE(see(c, "X\nUnknown command.")) << c.screen();
    type(c, "V");  // the game status names how he is connected
    ASSERT_TRUE(see(c, "drop file: none (telnet, no BBS)\n")) << c.screen();
    quit_call(c);
    EXPECT_STREQ(trader_named(g, "Sulu").alias, "Sulu");
}

TEST(standalone, three_wrong_answers_end_the_call_and_a_bbs_trader_cannot_be_reached) {
    game_dir g;
    {
        caller bbs;  // a trader made through the BBS has no game password
        start_caller(bbs, g, "Brad Caller", "Brad", 1);
        ASSERT_TRUE(see(bbs, "What alias would you like to use in the game?", 20000)) << bbs.screen();
        type(bbs, "\r");
        ASSERT_TRUE(see(bbs, "What do you want to name your ship?")) << bbs.screen();
        type(bbs, "Ship\r");
        ASSERT_TRUE(see(bbs, "[Pause]")) << bbs.screen();
        type(bbs, " ");
        door_to_prompt(bbs);
        quit_call(bbs);
    }
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    caller c;
    call(c, port);
    ASSERT_TRUE(see(c, "Your trader's name, or a new one: ", 20000)) << c.screen();
    type(c, "Brad\r");
    ASSERT_TRUE(see(c, "That trader plays through a BBS and cannot be reached from here.\n")) << c.screen();
    type(c, "Newbie\r");
    ASSERT_TRUE(see(c, "Register a new trader? ")) << c.screen();
    type(c, "N");
    type(c, "Brad\r");
    ASSERT_TRUE(see(c, "cannot be reached from here.\n")) << c.screen();
    ASSERT_TRUE(see(c, "Too many tries.  Goodbye.\n")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    // The door ends, and with it the connection.
    EXPECT_TRUE(closed_by_door(c));
    EXPECT_EQ(trader_named(g, "Newbie").in_use, 0);
}

TEST(standalone, a_caller_not_in_the_game_by_the_login_deadline_is_let_go_whatever_he_sends) {
    game_dir g(10, "LoginSeconds = 10\r\n");
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    caller c;
    call(c, port);
    ASSERT_TRUE(see(c, "Your trader's name, or a new one: ", 20000)) << c.screen();
    const int64_t start = now_ms();
    // NULs, telnet options and Ctrl-X (which empties the line, nothing more)
    // every half second: none of it is entering the game.
    bool closed = false;
    while (!closed && now_ms() - start < 20000) {
        const char junk[] = {'\0', '\xff', '\xfb', '\x18', '\x18'};
        send(c.node.fd, junk, sizeof junk, MSG_NOSIGNAL);
        pollfd p{c.node.fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        char buf[512];
        ssize_t r = recv(c.node.fd, buf, sizeof buf, 0);
        if (r <= 0) closed = true;
        else c.node.out.append(buf, (size_t)r);
    }
    EXPECT_TRUE(closed) << "the door kept the connection";
    EXPECT_LT(now_ms() - start, 15000);
    EXPECT_NE(strip_ansi(c.node.out).find("You did not enter the game in time.  Goodbye."), std::string::npos)
        << strip_ansi(c.node.out);
}

// Guesses from one caller, then from another: each wrong password costs a pause,
// the later ones wait their turn, and the trader's own password after the wait
// still gets him in, with word of what was tried.
TEST(standalone, a_correct_password_after_the_wait_gets_in_and_hears_of_the_guesses) {
    game_dir g;
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    ASSERT_NO_FATAL_FAILURE(kirk_registers_and_leaves(port));
    for (int tries : {3, 2}) {
        caller guesser;
        call(guesser, port);
        for (int i = 0; i < tries; i++) {
            ASSERT_TRUE(see(guesser, "Your trader's name, or a new one: ", 20000)) << guesser.screen();
            type(guesser, "Kirk\r");
            ASSERT_TRUE(see(guesser, "Password: ", 20000)) << guesser.screen();
            type(guesser, "Wrong-guess\r");
            ASSERT_TRUE(see(guesser, "Wrong password.\n")) << guesser.screen();
        }
    }
    caller kirk;
    call(kirk, port);
    ASSERT_TRUE(see(kirk, "Your trader's name, or a new one: ", 20000)) << kirk.screen();
    type(kirk, "Kirk\r");
    ASSERT_TRUE(see(kirk, "Wrong passwords for that trader lately: yours is checked in ")) << kirk.screen();
    ASSERT_TRUE(see(kirk, "Password: ", 20000)) << kirk.screen();
    type(kirk, "Enterprise1\r");
    ASSERT_TRUE(see(kirk, "5 other passwords were tried for your trader since your last call.")) << kirk.screen();
    ASSERT_TRUE(see(kirk, "[Pause]")) << kirk.screen();
    type(kirk, " ");
    door_to_prompt(kirk);
    quit_call(kirk);
    const player_rec k = trader_named(g, "Kirk");
    EXPECT_EQ(k.pw_attempts, 0);  // his login starts the count afresh
    EXPECT_EQ(k.pw_next_try, 0);
}

// Twenty connections guess one trader's password for a minute, each calling again
// as soon as it is answered or turned away.
TEST(standalone, twenty_connections_guessing_one_trader_get_at_most_ten_guesses_in_the_first_minute) {
    game_dir g;
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    ASSERT_NO_FATAL_FAILURE(kirk_registers_and_leaves(port));
    std::atomic<int> guesses{0}, answered_calls{0};
    const int64_t start = now_ms();
    constexpr int64_t minute = 60000;
    // A wrong answer comes a fixed pause after its check.
    const int64_t pause = pw_wrong_pause_ms;
    auto guess_on = [&] {
        while (now_ms() - start < minute) {
            caller c;
            c.node = telnet_connect(port);
            if (c.node.fd < 0 || !see(c, "Your trader's name, or a new one: ", 20000)) continue;
            answered_calls++;
            type(c, "Kirk\r");
            if (see_first(c, {"Password: ", "Try again in"}, 70000) != 0) continue;
            type(c, "Wrong-guess\r");
            if (see(c, "Wrong password.\n", 20000) && now_ms() - pause - start < minute) guesses++;
        }
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < 20; i++) callers.emplace_back(guess_on);
    for (auto& t : callers) t.join();
    EXPECT_LE(guesses.load(), 10);
    EXPECT_GE(guesses.load(), 3);  // the flood did reach the door
    EXPECT_GE(answered_calls.load(), 20);
}

// A trader whose guesses have run past the login deadline: a caller naming him is
// turned away, but no sooner than a wrong password is answered, so that calling
// again at once buys a guesser nothing.
TEST(standalone, a_caller_turned_away_for_the_guesses_hears_so_only_after_the_pause_of_a_wrong_password) {
    game_dir g;
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    ASSERT_NO_FATAL_FAILURE(kirk_registers_and_leaves(port));
    const int32_t next_try = plat_now() + 600;
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    db_lock();
    db.players[0].pw_attempts = 12;
    db.players[0].pw_next_try = next_try;
    db_dirty_pl(0);
    db_unlock();
    db_close();

    caller c;
    call(c, port);
    ASSERT_TRUE(see(c, "Your trader's name, or a new one: ", 20000)) << c.screen();
    const int64_t named = now_ms();
    type(c, "Kirk\r");
    ASSERT_TRUE(see(c, "Too many wrong passwords for that trader lately.  Try again in 10 minutes.\n")) << c.screen();
    EXPECT_GE(now_ms() - named, pw_wrong_pause_ms);
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    EXPECT_TRUE(closed_by_door(c));
    EXPECT_EQ(trader_named(g, "Kirk").pw_next_try, next_try);  // nothing booked
}

// One registration a call, and a cap a day on new traders without a BBS.
TEST(standalone, new_traders_without_a_bbs_are_capped_per_day_and_the_daily_log_says_so) {
    game_dir g(10, "NewTradersPerDay = 2\r\n");
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    for (const char* name : {"Chekov", "Scotty"}) {
        caller c;
        call(c, port);
        register_standalone(c, name, "Starship7");
        quit_call(c);
    }
    caller late;
    call(late, port);
    ASSERT_TRUE(see(late, "Your trader's name, or a new one: ", 20000)) << late.screen();
    type(late, "Rand\r");
    ASSERT_TRUE(see(late, "No more new traders can join from here today.  Please call again tomorrow.\n"))
        << late.screen();
    ASSERT_TRUE(see(late, "[Pause]")) << late.screen();
    type(late, " ");
    EXPECT_TRUE(closed_by_door(late));
    EXPECT_EQ(trader_named(g, "Rand").in_use, 0);
    // A trader who already has one still logs in.
    caller scotty;
    call(scotty, port);
    log_in(scotty, "Scotty", "Starship7");
    door_to_prompt(scotty);
    quit_call(scotty);
    std::string log;
    {
        FILE* f = fopen((g.path + "/zq_news.txt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
        fclose(f);
    }
    EXPECT_NE(log.find("No more new traders can join without a BBS today (2 a day)."), std::string::npos) << log;
}

TEST(standalone, systemd_socket_activation_never_lets_a_second_caller_take_over_a_playing_trader) {
    game_dir g;
    const std::string ssa = tool("systemd-socket-activate");
    ASSERT_FALSE(ssa.empty()) << "systemd-socket-activate is missing (Debian package systemd)";
    const int port = free_port();
    listener l({ssa, "--inetd", "-a", "-l", "127.0.0.1:" + std::to_string(port), ZQ64_BIN, "-H", "0", "-P",
                g.path});
    caller first;
    call(first, port);
    register_standalone(first, "Spock", "Vulcan123");

    // Same name, same password, same node number (every standalone door is node 0).
    caller second;
    call(second, port);
    log_in(second, "Spock", "Vulcan123");
    ASSERT_TRUE(see(second, "You are already playing on another node.\n")) << second.screen();
    ASSERT_TRUE(see(second, "[Pause]")) << second.screen();
    type(second, " ");

    // The first caller plays on: his next command answers, and he is still online.
    type(first, "~X");
    ASSERT_TRUE(see(first, "X\nUnknown command.")) << first.screen();
    EXPECT_EQ(trader_named(g, "Spock").online, 1);
    quit_call(first);
}

TEST(standalone, debian_telnet_on_a_terminal_shows_stars_for_the_password) {
    const std::string telnet = tool("telnet");
    ASSERT_FALSE(telnet.empty()) << "telnet is missing (Debian package telnet)";
    game_dir g;
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    // Let the listener come up before telnet tries once and gives up.
    {
        zq_node probe = telnet_connect(port);
        ASSERT_GE(probe.fd, 0);
        node_hangup(probe);
    }
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("TERM", "vt100", 1);
        execl(telnet.c_str(), "telnet", "127.0.0.1", std::to_string(port).c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string screen;
    auto wait_for = [&](const std::string& text, size_t from) -> size_t {
        const int64_t end = now_ms() + 20000;
        for (;;) {
            size_t at = strip_ansi(screen).find(text, from);
            if (at != std::string::npos) return at + text.size();
            if (now_ms() >= end) return std::string::npos;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t r = read(master, buf, sizeof buf);
                if (r <= 0) return std::string::npos;
                screen.append(buf, (size_t)r);
            }
        }
    };
    auto keys = [&](const std::string& k) { ASSERT_EQ(write(master, k.data(), k.size()), (ssize_t)k.size()); };
    size_t at = wait_for("Your trader's name, or a new one: ", 0);
    ASSERT_NE(at, std::string::npos) << screen;
    keys("Uhura\r");
    // One echo, from the door: telnet no longer echoes by itself.
    at = wait_for("one: Uhura\nNo trader goes by that name.", at - 5);
    ASSERT_NE(at, std::string::npos) << strip_ansi(screen);
    keys("y");
    at = wait_for("characters): ", at);
    ASSERT_NE(at, std::string::npos) << strip_ansi(screen);
    keys("Comms4Ever\r");
    at = wait_for("**********\nType it again: ", at);
    ASSERT_NE(at, std::string::npos) << strip_ansi(screen);
    keys("Comms4Ever\r");
    at = wait_for("What do you want to name your ship? ", at);
    ASSERT_NE(at, std::string::npos) << strip_ansi(screen);
    EXPECT_EQ(screen.find("Comms4Ever"), std::string::npos) << "the password showed on the screen";
    // Ctrl-] and quit: telnet closes the connection, the door ends.
    keys("\x1d");
    wait_for("telnet>", at);
    keys("quit\r");
    int st = 0;
    const int64_t end = now_ms() + 10000;
    while (waitpid(pid, &st, WNOHANG) == 0 && now_ms() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(master);
    EXPECT_EQ(trader_named(g, "Uhura").in_use, 0);  // he left before registering
}

TEST(stdio_door, a_bbs_running_the_door_on_a_pty_passes_the_callers_name_and_security) {
    struct {
        int security;
        bool sysop;
    } cases[] = {{10, false}, {255, true}};
    for (const auto& cs : cases) {
        // No mirror of remote sessions wanted: the pseudo-terminal is the caller's
        // screen all the same.
        game_dir g(10, "LocalEcho = 0\r\n");
        const std::string drop = g.path + "/node3";
        std::filesystem::create_directories(drop);
        {
            FILE* f = fopen((drop + "/DOOR32.SYS").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fprintf(f, "0\r\n0\r\n38400\r\nTestBBS\r\n1\r\nJean Luc Picard\r\nJean\r\n%d\r\n60\r\n1\r\n3\r\n",
                    cs.security);
            fclose(f);
        }
        const int port = free_port();
        // The BBS: each caller gets the door on a pseudo-terminal of his own.
        listener l({tool("socat"), "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                    std::string("EXEC:") + ZQ64_BIN + " -NOLOCAL -D " + drop + "/DOOR32.SYS -P " + g.path +
                        ",pty,setsid,ctty,raw,echo=0"});
        caller c;
        call(c, port);
        ASSERT_TRUE(see(c, "What alias would you like to use in the game? [Jean] ", 20000)) << c.screen();
        type(c, "\r");
        ASSERT_TRUE(see(c, "What do you want to name your ship? ")) << c.screen();
        type(c, "Stargazer\r");
        ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
        type(c, " ");
        door_to_prompt(c);
        if (cs.sysop) {
            type(c, "~");
            EXPECT_TRUE(see(c, "Sysop command? ")) << c.screen();
            type(c, "Q");
        } else {
            type(c, "~X");
            ASSERT_TRUE(see(c, "X\nUnknown command.")) << c.screen();
            EXPECT_EQ(c.screen().find("Sysop"), std::string::npos);
        }
        // The caller hangs up: the door ends in order and marks him offline.
        node_hangup(c.node);
        const int64_t end = now_ms() + 10000;
        player_rec p = trader_named(g, "Jean");
        while (p.online && now_ms() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            p = trader_named(g, "Jean");
        }
        EXPECT_EQ(p.in_use, 1);
        EXPECT_EQ(p.online, 0) << "security " << cs.security;
        EXPECT_STREQ(p.bbs_name, "Jean Luc Picard");
        EXPECT_EQ(p.node, 3);
    }
}
