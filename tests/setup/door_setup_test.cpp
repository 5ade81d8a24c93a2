// How the door learns who is calling: the command line, ZQNODE and the BBS drop
// files, with the defaults of a local session and the messages of a bad start.
#include <climits>
#include <map>

#include "session/session.h"
#include "setup/config.h"
#include "setup/setup.h"
#include "setup_fixture.h"

using namespace setup_test;

namespace {

// A DOOR32.SYS of a telnet caller; over replaces lines (counted from 1).
std::vector<std::string> door32(const std::map<int, std::string>& over = {})
{
    std::vector<std::string> l = {"2",          "5",       "38400", "TestBBS", "1", "James Kirk",
                                  "Captain",    "100",     "90",    "1",       "7"};
    // Nothing checks n, so a key must lie in 1 to 11; any other would write outside the vector.
    for (const auto& [n, text] : over) l[n - 1] = text;
    return l;
}

// A DOOR.SYS of count lines from a modem caller on COM1; over replaces lines.
std::vector<std::string> doorsys(int count, const std::map<int, std::string>& over = {})
{
    // The lines the tests look at: 1 the port, 2 and 5 two baud rates, 4 the node, 10 the real
    // name, 15 the security level, 19 the minutes, 20 the graphics mode, 21 the page length and 36
    // the alias. The two rates differ so that a test can tell which one was taken.
    std::map<int, std::string> base = {{1, "COM1:"},  {2, "19200"},      {3, "8"},
                                       {4, "7"},      {5, "57600"},      {10, "James Kirk"},
                                       {15, "100"},   {19, "90"},        {20, "GR"},
                                       {21, "30"},    {36, "Captain"}};
    // Lines without a meaning here hold a plain "Y", so the file has exactly count lines whatever
    // the map defines.
    std::vector<std::string> l(count, "Y");
    for (const auto& [n, text] : base)
        if (n <= count) l[n - 1] = text;
    // Unlike the base lines, replacements are not checked against count, so a key must be at least
    // 1 and no larger than count.
    for (const auto& [n, text] : over) l[n - 1] = text;
    return l;
}

// Googletest builds a new fixture for each test, but sess is a global that door_setup fills and
// that outlives them. SetUp clears it between tests; within a test it keeps its values from one
// run to the next unless the test clears it itself.
class door_setup_test : public testing::Test {
protected:
    temp_dir dir;

    void SetUp() override
    {
        std::memset(&sess, 0, sizeof sess);
        // A ZQNODE inherited from the shell that started the tests would change the node numbers
        // expected below.
        unsetenv("ZQNODE");
    }
    // Some tests set ZQNODE in their last case, and the environment belongs to the whole process,
    // so it must not reach tests of another fixture.
    void TearDown() override { unsetenv("ZQNODE"); }

    // Runs door_setup as the BBS would start the program with these arguments.
    int run(std::vector<std::string> args)
    {
        // The pointers in argv refer to the strings in args. Taking args by value gives writable
        // copies that live until door_setup has returned, which a char** parameter needs.
        std::vector<char*> argv;
        // An array rather than a string literal, because argv holds pointers to writable
        // characters.
        static char prog[] = "zq64";
        argv.push_back(prog);
        for (std::string& a : args) argv.push_back(a.data());
        // As with a real main, argv[argc] is null. The terminator is not counted, hence the size
        // less 1 below: no arguments give argc 1.
        argv.push_back(nullptr);
        return door_setup(static_cast<int>(argv.size()) - 1, argv.data());
    }

    // Runs door_setup and returns what it wrote to standard error.
    std::string run_err(std::vector<std::string> args, int* rc)
    {
        // The capture must be closed before another can begin, so nothing between these calls may
        // leave the function early. The exit code goes out through rc because the return value
        // carries the text.
        testing::internal::CaptureStderr();
        *rc = run(std::move(args));
        return testing::internal::GetCapturedStderr();
    }
};

}  // namespace

// The DOOR32.SYS written here would give James Kirk, node 7 and 90 minutes. The last three cases
// name its directory as well as asking for a local session, so the sysop values prove that the
// file was passed over.
TEST_F(door_setup_test, without_a_drop_file_the_session_is_local_with_sysop_defaults)
{
    write_lines(dir.file("DOOR32.SYS"), door32());
    struct {
        const char* zqnode;  // environment, null = unset
        std::vector<std::string> args;
        const char* name;
        int32_t node;
        int32_t minutes;
    } cases[] = {
        {nullptr, {}, "Sysop", 0, 120},
        {"4", {}, "Sysop", 4, 120},
        {nullptr, {"-U", "Kirk"}, "Kirk", 0, 120},
        {nullptr, {"-UKirk", "DROP=" + dir.str()}, "Kirk", 0, 120},  // no drop file read
        {nullptr, {"ZQUSER=Spock", dir.str()}, "Spock", 0, 120},
        {nullptr, {"-LOCAL", "-T", "30", "-D", dir.str()}, "Sysop", 0, 30},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.args.size()));
        // The variable is set or removed in each case; otherwise the 4 of the second case would
        // still be there in the third, which expects node 0.
        if (c.zqnode) setenv("ZQNODE", c.zqnode, 1);
        else unsetenv("ZQNODE");
        ASSERT_EQ(run(c.args), 0);
        // sess is not cleared between these cases, so the checks also depend on door_setup writing
        // the fields anew on each run.
        EXPECT_EQ(sess.local_mode, 1);
        EXPECT_EQ(sess.link_type, 0);
        EXPECT_EQ(sess.drop_kind, 0);
        EXPECT_STREQ(sess.bbs_alias, c.name);
        EXPECT_STREQ(sess.real_name, c.name);
        EXPECT_EQ(sess.security, 255);
        EXPECT_EQ(sess.time_limit, c.minutes);
        EXPECT_EQ(sess.ansi, 1);
        EXPECT_EQ(sess.screen_lines, 24);
        EXPECT_EQ(sess.idle_secs, 300);
        EXPECT_EQ(sess.node, c.node);
        EXPECT_STREQ(sess.game_dir, sess.exe_dir);
        EXPECT_NE(sess.exe_dir[0], '\0');
    }
}

// The order of precedence is option, then environment, then drop file. In the fourth case the file
// says node 7, ZQNODE says 3 and -N says 5, and 5 is the result.
TEST_F(door_setup_test, the_command_line_and_zqnode_override_the_drop_file)
{
    write_lines(dir.file("DOOR32.SYS"), door32());  // node 7, 90 minutes
    struct {
        const char* zqnode;
        std::vector<std::string> args;
        int32_t node;
        int32_t minutes;
    } cases[] = {
        {nullptr, {dir.str()}, 7, 90},
        {nullptr, {"-T", "30", dir.str()}, 7, 30},
        {"3", {dir.str()}, 3, 90},
        {"3", {dir.str(), "-N", "5"}, 5, 90},
        {nullptr, {"ZQNODE=6", "-D", dir.str()}, 6, 90},
        {nullptr, {"-N0", dir.str()}, 0, 90},  // a node given as 0 is still given
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        if (c.zqnode) setenv("ZQNODE", c.zqnode, 1);
        else unsetenv("ZQNODE");
        ASSERT_EQ(run(c.args), 0);
        // The "-N0" case expects 0 and not the file's 7, so zero cannot serve as the mark for "no
        // node given".
        EXPECT_EQ(sess.node, c.node);
        EXPECT_EQ(sess.time_limit, c.minutes);
        EXPECT_EQ(sess.local_mode, 0);
    }
}

TEST_F(door_setup_test, a_directory_is_searched_for_door32_before_door_sys_in_both_spellings)
{
    // This is the order of the search. The test needs a file system that tells upper from lower
    // case, since otherwise the four names would be just two files.
    const char* order[] = {"DOOR32.SYS", "door32.sys", "DOOR.SYS", "door.sys"};
    for (const char* name : order) {
        // Each file carries its own name as the caller's real name, so sess.real_name tells which
        // of the four was read.
        if (std::string(name).find("32") != std::string::npos)
            write_lines(dir.file(name), door32({{6, name}}));
        else
            write_lines(dir.file(name), doorsys(52, {{10, name}}));
    }
    for (const char* name : order) {
        SCOPED_TRACE(name);
        // With or without a trailing slash, the directory must lead to the same drop_path.
        for (const std::string& given : {dir.str(), dir.str() + "/"}) {
            ASSERT_EQ(run({"-D", given}), 0) << given;
            EXPECT_EQ(std::string(sess.drop_path), dir.file(name));
            EXPECT_STREQ(sess.real_name, name);
        }
        // Removing the file just found lets the next name in the order come up; after the last
        // round the directory is empty for the check below.
        std::filesystem::remove(dir.file(name));
    }
    // None left: every spelling that was tried is named.
    int rc;
    std::string err = run_err({"-D", dir.str()}, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "ZQ64: no drop file in " + dir.str() +
                       " - looked for DOOR32.SYS, door32.sys, DOOR.SYS and door.sys\n");
}

// DOOR32.SYS lies in the same directory and would win a search, so kind 1 and the other name show
// that the path given was opened without one.
TEST_F(door_setup_test, a_drop_path_ending_in_sys_is_opened_directly)
{
    write_lines(dir.file("DOOR32.SYS"), door32());
    write_lines(dir.file("door.sys"), doorsys(52, {{10, "Leonard McCoy"}}));
    ASSERT_EQ(run({"-D", dir.file("door.sys")}), 0);
    EXPECT_EQ(sess.drop_kind, 1);
    EXPECT_STREQ(sess.real_name, "Leonard McCoy");

    int rc;
    // A missing file named directly gets its own message, not the one that lists the names
    // searched for in a directory.
    std::string err = run_err({"-D", dir.file("NODE9.SYS")}, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "ZQ64: cannot open drop file " + dir.file("NODE9.SYS") + "\n");
}

// Options may also begin with a slash, as in "/maint" or "/?", so a path that starts with one has
// to be told apart from an unknown option.
TEST_F(door_setup_test, an_absolute_path_is_a_drop_file_not_a_slash_option)
{
    write_lines(dir.file("DOOR32.SYS"), door32());
    ASSERT_EQ(run({dir.file("DOOR32.SYS")}), 0);
    EXPECT_EQ(sess.drop_kind, 2);
    EXPECT_EQ(std::string(sess.drop_path), dir.file("DOOR32.SYS"));
}

TEST_F(door_setup_test, door_sys_needs_21_lines_and_takes_the_alias_from_line_36)
{
    struct {
        int lines;
        std::map<int, std::string> over;
        int rc;
        const char* alias;
    } cases[] = {
        {20, {}, -1, ""},
        {21, {}, 0, "James Kirk"},
        {35, {}, 0, "James Kirk"},
        {36, {}, 0, "Captain"},
        {36, {{36, ""}}, 0, "James Kirk"},
        {52, {}, 0, "Captain"},
        {70, {}, 0, "Captain"},  // lines past 60 are never read
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Without this, an alias left by an earlier case could pass for one read from the current
        // file.
        std::memset(&sess, 0, sizeof sess);
        write_lines(dir.file("DOOR.SYS"), doorsys(c.lines, c.over));
        int rc;
        std::string err = run_err({dir.file("DOOR.SYS")}, &rc);
        EXPECT_EQ(rc, c.rc);
        if (c.rc != 0) {
            // The count can be written out because the 20-line case is the one that fails. The
            // continue then skips the checks on sess, so that case's alias is not compared.
            EXPECT_EQ(err, "ZQ64: drop file " + dir.file("DOOR.SYS") + " is incomplete (20 lines)\n");
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(sess.drop_kind, 1);
        EXPECT_STREQ(sess.bbs_alias, c.alias);
        EXPECT_STREQ(sess.real_name, "James Kirk");
    }
}

// For a neutral name the first line decides: a single digit means DOOR32.SYS, anything else is
// taken as DOOR.SYS with its minimum of 21 lines. That is why 11 good DOOR32 lines that start with
// "22" count as incomplete. A file named door32.sys with 10 lines fails on its length before its
// first line is judged.
TEST_F(door_setup_test, a_drop_file_of_another_name_is_recognised_by_its_content)
{
    struct {
        const char* name;
        std::vector<std::string> lines;
        int rc;
        int kind;
        const char* err;  // message tail after the path
    } cases[] = {
        {"CALLINFO", door32(), 0, 2, ""},
        {"CALLINFO", doorsys(12), -1, 0, " is incomplete (12 lines)\n"},
        {"CALLINFO", door32({{1, "22"}}), -1, 0, " is incomplete (11 lines)\n"},
        {"CALLINFO", doorsys(30), 0, 1, ""},
        {"NODE1.SYS", door32(), 0, 2, ""},
        {"DOOR32.TXT", door32(), 0, 2, ""},      // named DOOR32: no content check
        {"door32.sys", doorsys(10), -1, 0, " is incomplete (10 lines)\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.lines[0]);
        std::memset(&sess, 0, sizeof sess);
        // The directory is emptied so that the file of this case is the only one in it.
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directory(dir.path);
        write_lines(dir.file(c.name), c.lines);
        int rc;
        std::string err = run_err({"-D", dir.file(c.name)}, &rc);
        EXPECT_EQ(rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(sess.drop_kind, c.kind);
            EXPECT_EQ(std::string(sess.drop_path), dir.file(c.name));
        } else {
            EXPECT_EQ(err, "ZQ64: drop file " + dir.file(c.name) + c.err);
        }
    }
}

TEST_F(door_setup_test, door32_lines_fill_the_connection_and_the_caller)
{
    write_lines(dir.file("DOOR32.SYS"), door32({{10, "1"}}));
    ASSERT_EQ(run({dir.str()}), 0);
    EXPECT_EQ(sess.drop_kind, 2);
    EXPECT_EQ(sess.link_type, 2);
    EXPECT_EQ(sess.link_handle, 5);
    EXPECT_EQ(sess.baud, 38400);
    EXPECT_STREQ(sess.real_name, "James Kirk");
    EXPECT_STREQ(sess.bbs_alias, "Captain");
    EXPECT_EQ(sess.security, 100);
    EXPECT_EQ(sess.time_limit, 90);
    EXPECT_EQ(sess.ansi, 1);
    EXPECT_EQ(sess.node, 7);
    EXPECT_EQ(sess.local_mode, 0);
    EXPECT_EQ(sess.screen_lines, 24);

    // Type 7 ends up as 2, and an ANSI line that is not a number counts as 0. With -H the handle
    // comes from the option while the type stays the file's. If one of the two names is empty, the
    // other fills both fields.
    struct {
        std::map<int, std::string> over;
        std::vector<std::string> extra_args;
        int32_t type, handle, ansi;
        const char* real;
        const char* alias;
    } cases[] = {
        {{{1, "0"}}, {}, 0, 5, 1, "James Kirk", "Captain"},
        {{{1, "1"}}, {}, 1, 5, 1, "James Kirk", "Captain"},
        {{{1, "7"}}, {}, 2, 5, 1, "James Kirk", "Captain"},
        {{{1, "0"}}, {"-H", "9"}, 0, 9, 1, "James Kirk", "Captain"},  // type from the file
        {{}, {"-H9"}, 2, 9, 1, "James Kirk", "Captain"},
        {{{10, "0"}}, {}, 2, 5, 0, "James Kirk", "Captain"},
        {{{10, "ANSI"}}, {}, 2, 5, 0, "James Kirk", "Captain"},
        {{{7, ""}}, {}, 2, 5, 1, "James Kirk", "James Kirk"},
        {{{6, ""}}, {}, 2, 5, 1, "Captain", "Captain"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.extra_args) + " " + std::to_string(c.type));
        write_lines(dir.file("DOOR32.SYS"), door32(c.over));
        // The options go before the directory, and the file read afterwards must not undo them.
        std::vector<std::string> args = c.extra_args;
        args.push_back(dir.str());
        ASSERT_EQ(run(args), 0);
        EXPECT_EQ(sess.link_type, c.type);
        EXPECT_EQ(sess.link_handle, c.handle);
        EXPECT_EQ(sess.ansi, c.ansi);
        EXPECT_STREQ(sess.real_name, c.real);
        EXPECT_STREQ(sess.bbs_alias, c.alias);
    }
}

TEST_F(door_setup_test, door_sys_com_port_baud_graphics_and_page_length)
{
    struct {
        std::map<int, std::string> over;
        std::vector<std::string> extra_args;
        int32_t type, handle, baud, ansi, lines;
    } cases[] = {
        {{}, {}, 1, -1, 57600, 1, 30},
        {{{1, "COM2:"}, {2, "115200"}}, {}, 1, -2, 115200, 1, 30},
        {{{1, "com4"}}, {}, 1, -4, 57600, 1, 30},
        {{{1, "COM0:"}}, {}, 0, 0, 0, 1, 30},  // the console is the terminal
        {{{1, "LOCAL"}}, {}, 0, 0, 0, 1, 30},
        {{{1, "COM-3:"}}, {}, 0, 0, 0, 1, 30},
        {{}, {"-H", "12"}, 2, 12, 19200, 1, 30},
        {{{20, "NG"}}, {}, 1, -1, 57600, 0, 30},
        {{{20, "ng"}}, {}, 1, -1, 57600, 0, 30},
        {{{20, "7E"}}, {}, 1, -1, 57600, 0, 30},
        {{{20, "RIP"}}, {}, 1, -1, 57600, 1, 30},
        {{{21, "5"}}, {}, 1, -1, 57600, 1, 24},
        {{{21, "300"}}, {}, 1, -1, 57600, 1, 24},
        {{{21, "10"}}, {}, 1, -1, 57600, 1, 10},
        {{{21, "200"}}, {}, 1, -1, 57600, 1, 200},
        {{{21, "lots"}}, {}, 1, -1, 57600, 1, 24},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.extra_args) + " " + std::to_string(c.handle));
        // Several cases expect zeros or defaults, which values kept from the case before could
        // hide or imitate.
        std::memset(&sess, 0, sizeof sess);
        write_lines(dir.file("DOOR.SYS"), doorsys(52, c.over));
        std::vector<std::string> args = c.extra_args;
        args.push_back(dir.str());
        ASSERT_EQ(run(args), 0);
        EXPECT_EQ(sess.drop_kind, 1);
        EXPECT_EQ(sess.local_mode, 0);
        EXPECT_EQ(sess.link_type, c.type);
        EXPECT_EQ(sess.link_handle, c.handle);
        EXPECT_EQ(sess.baud, c.baud);
        EXPECT_EQ(sess.ansi, c.ansi);
        // Page lengths of 10 and 200 are kept, while 5, 300 and text that is no number fall back
        // to 24 lines.
        EXPECT_EQ(sess.screen_lines, c.lines);
        EXPECT_EQ(sess.node, 7);
        EXPECT_EQ(sess.security, 100);
    }
}

// Text without a number reads as 0 and so falls under the same rule. The result is the 60 minutes
// of a remote caller, not the 120 of a local session.
TEST_F(door_setup_test, a_time_limit_of_zero_or_less_gives_60_minutes)
{
    for (const char* minutes : {"0", "-5", "", "none"}) {
        SCOPED_TRACE(minutes);
        write_lines(dir.file("DOOR.SYS"), doorsys(21, {{19, minutes}}));
        ASSERT_EQ(run({dir.str()}), 0);
        EXPECT_EQ(sess.time_limit, 60);
        // The file is back to its 90 minutes here, so a result of 60 can come only from the -T
        // value.
        write_lines(dir.file("DOOR.SYS"), doorsys(21));
        ASSERT_EQ(run({"-T", minutes, dir.str()}), 0);
        EXPECT_EQ(sess.time_limit, 60);  // -T wins even when it says nothing useful
    }
}

TEST_F(door_setup_test, malformed_and_huge_numbers_saturate_instead_of_overflowing)
{
    // Thirty digits are too many for 64 bits as well, so parsing into a wider type and narrowing
    // afterwards would not be enough.
    const std::string huge = "999999999999999999999999999999";
    write_lines(dir.file("DOOR32.SYS"),
                door32({{2, huge}, {3, "-" + huge}, {8, huge}, {9, huge}, {11, "x7"}}));
    ASSERT_EQ(run({dir.str()}), 0);
    EXPECT_EQ(sess.link_handle, INT32_MAX);
    EXPECT_EQ(sess.baud, INT32_MIN);
    EXPECT_EQ(sess.security, INT32_MAX);
    EXPECT_EQ(sess.time_limit, INT32_MAX);
    // "x7" has no leading digits and reads as 0; the 7 behind the letter is not searched for.
    EXPECT_EQ(sess.node, 0);

    // DOOR.SYS is named in full because DOOR32.SYS is still in the directory and would be found
    // first.
    write_lines(dir.file("DOOR.SYS"), doorsys(21, {{1, "COM" + huge + ":"}}));
    ASSERT_EQ(run({dir.file("DOOR.SYS")}), 0);
    EXPECT_EQ(sess.link_type, 1);
    // The port number saturates at 2147483647 before it is negated, which gives -2147483647. That
    // is one above INT32_MIN, so the negation itself cannot overflow.
    EXPECT_EQ(sess.link_handle, -INT32_MAX);

    // "12abc" is read up to the first character that is no digit, giving 12. The value after -N
    // begins with a dash and must still be taken as a value, not as the next option.
    ASSERT_EQ(run({"-N", "-" + huge, "-I", "12abc", "-T"}), 0);
    EXPECT_EQ(sess.node, INT32_MIN);
    EXPECT_EQ(sess.idle_secs, 12);
    EXPECT_EQ(sess.time_limit, 120);  // -T with its value missing: the local default
}

TEST_F(door_setup_test, drop_file_lines_are_trimmed_and_cut_to_their_fields)
{
    std::string long_name(200, 'K');
    write_lines(dir.file("DOOR32.SYS"), door32({{6, "  \t" + long_name + " \t"}, {7, "\tSpock  "}}));
    ASSERT_EQ(run({dir.str()}), 0);
    // Trimming has to come before the cut to 63 characters: the other way round, the three leading
    // blanks would use up room and leave 60 letters.
    EXPECT_EQ(std::string(sess.real_name), std::string(63, 'K'));
    EXPECT_STREQ(sess.bbs_alias, "Spock");
}

// Both slashes and backslashes are stripped, but a path made up of nothing else keeps one, since
// "/" cut down to an empty string would no longer name the root.
TEST_F(door_setup_test, the_game_directory_loses_its_trailing_separators)
{
    struct {
        std::vector<std::string> args;
        const char* dir;
    } cases[] = {
        {{"-P", "/game///"}, "/game"},
        {{"-P/game/"}, "/game"},
        {{"DATA=/bbs/zq/"}, "/bbs/zq"},
        {{"data=/bbs/zq"}, "/bbs/zq"},
        {{"-P", "C:\\GAME\\\\\\"}, "C:\\GAME"},
        {{"-P", "/"}, "/"},
        {{"-P", "///"}, "/"},
        {{"-P", "/a", "DATA=/b"}, "/b"},  // the later one wins
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ASSERT_EQ(run(c.args), 0);
        EXPECT_STREQ(sess.game_dir, c.dir);
    }
    // An empty value leaves the program's directory rather than naming the root.
    ASSERT_EQ(run({"-P", ""}), 0);
    EXPECT_STREQ(sess.game_dir, sess.exe_dir);
}

// A request for help and a bad option both return -1; what differs is standard error, which stays
// empty for help and names the culprit otherwise. In the second case "-L" is accepted and the
// message is about "/q".
TEST_F(door_setup_test, unknown_options_and_help_requests_ask_for_the_usage_text)
{
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-X"}, "ZQ64: unknown option -X\n"},
        {{"-L", "/q"}, "ZQ64: unknown option /q\n"},
        {{"--verbose"}, "ZQ64: unknown option --verbose\n"},
        {{"-?"}, ""},
        {{"/?"}, ""},
        {{"-h"}, ""},
        {{"--help"}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        int rc;
        std::string err = run_err(c.args, &rc);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(err, c.err);
    }
    // -H in upper case, or with its value attached, names a handle instead.
    ASSERT_EQ(run({"-h5"}), 0);
    EXPECT_EQ(sess.link_handle, 5);
    EXPECT_EQ(sess.handle_given, 1);
}

TEST_F(door_setup_test, a_lone_dash_is_a_drop_path)
{
    int rc;
    std::string err = run_err({"-"}, &rc);
    EXPECT_EQ(rc, -1);
    // The dash does not end in .SYS, so it is searched as a directory. The first dash in the
    // message is that path and the second is the message's own punctuation.
    EXPECT_EQ(err, "ZQ64: no drop file in - - looked for DOOR32.SYS, door32.sys, DOOR.SYS and door.sys\n");
}

// Reading the path after -D would end in -1 and a message, because its directory does not exist.
// The -P after the word shows that the arguments behind it still count.
TEST_F(door_setup_test, maintenance_mode_reads_no_drop_file)
{
    for (const char* word : {"MAINT", "/maint", "-Maint"}) {
        SCOPED_TRACE(word);
        int rc;
        std::string err = run_err({"-D", dir.file("missing/DOOR32.SYS"), word, "-P", "/g/"}, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(sess.maint_mode, 1);
        EXPECT_STREQ(sess.game_dir, "/g");
    }
}

TEST_F(door_setup_test, switches_without_values)
{
    ASSERT_EQ(run({"-NOLOCAL", "-I", "0"}), 0);
    EXPECT_EQ(sess.no_mirror, 1);
    // An idle time of 0 is kept as given and not replaced by the default of 300 seconds.
    EXPECT_EQ(sess.idle_secs, 0);
    ASSERT_EQ(run({"/nolocal", "-i900"}), 0);
    EXPECT_EQ(sess.no_mirror, 1);
    EXPECT_EQ(sess.idle_secs, 900);
    // sess still holds no_mirror 1 from the run before, so the 0 shows that door_setup resets the
    // switch itself.
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(sess.no_mirror, 0);
}

TEST_F(door_setup_test, a_socket_named_by_h_without_a_drop_file_is_no_local_sysop)
{
    // The caller at the other end of the socket must not inherit the sysop's level
    // or the sysop menu that local mode opens.
    ASSERT_EQ(run({"-H", "6", "-U", "Kirk"}), 0);
    EXPECT_EQ(sess.link_type, 2);
    EXPECT_EQ(sess.link_handle, 6);
    EXPECT_EQ(sess.local_mode, 0);
    // A local session without -H would get level 255 and 120 minutes. The name given with -U is
    // not taken over either, as it belongs to the local user.
    EXPECT_EQ(sess.security, 0);
    EXPECT_EQ(sess.time_limit, 60);
    EXPECT_STREQ(sess.real_name, "");
}

// The comparison covers the whole text, spacing included, so any change to door_usage needs the
// same change here. Only the platform's name is fetched at run time.
TEST_F(door_setup_test, the_usage_text_is_exact)
{
    testing::internal::CaptureStderr();
    door_usage();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZQ64 - Zarnquest Prime style door game for " + std::string(plat_system_name()) + "\n"
              "\n"
              "Usage: ZQ64 [options]\n"
              "  -D <file|dir>  drop file: DOOR32.SYS or DOOR.SYS (a directory is searched\n"
              "                 for DOOR32.SYS first, then DOOR.SYS)\n"
              "  -H <handle>    socket handle (overrides the drop file; e.g. Synchronet %H)\n"
              "  -N <node>      node number\n"
              "  -P <path>      game data directory (default: the EXE's directory)\n"
              "  -L             local mode (no BBS); -U <name> sets the local user name\n"
              "  -T <minutes>   override the time limit\n"
              "  -I <seconds>   inactivity timeout (default 300)\n"
              "  -NOLOCAL       do not mirror the session on the local console\n"
              "  MAINT          run the daily maintenance and exit (for nightly events)\n"
              "Original Zarnquest style DATA=path, ZQNODE=n and ZQUSER=name are accepted.\n"
              "  MAINT --if-due run the daily maintenance only when today's has not run\n"
              "  CHECK          check the game files and exit (0 whole, 4 faults, 2 no game)\n"
              "  BACKUP <dir>   copy the game files into a new or empty directory and exit\n"
              "  NEWGAME <dir>  back the game up into <dir>, then make a new universe (asks first)\n"
              "  SCORES [dir]   write the score bulletins into dir (else BulletinDir) and exit\n"
              "  --version, -V  print the version and exit\n");
}

// The mark must be gone before the first line is looked at: with its three bytes in front, "2"
// would not be a single digit for CALLINFO, and "COM2:" would not begin with COM.
TEST_F(door_setup_test, a_byte_order_mark_before_the_first_line_is_read_as_if_it_were_not_there)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct {
        const char* name;
        std::vector<std::string> lines;
        int kind, type;
        int32_t handle;
    } cases[] = {
        {"DOOR32.SYS", door32({{1, bom + "2"}}), 2, 2, 5},
        {"DOOR32.SYS", door32({{1, bom + "1"}}), 2, 1, 5},
        {"CALLINFO", door32({{1, bom + "2"}}), 2, 2, 5},  // still a single digit
        {"DOOR.SYS", doorsys(21, {{1, bom + "COM2:"}}), 1, 1, -2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.lines[0]);
        write_lines(dir.file(c.name), c.lines);
        int rc;
        std::string err = run_err({"-D", dir.file(c.name)}, &rc);
        ASSERT_EQ(rc, 0) << err;
        EXPECT_EQ(sess.drop_kind, c.kind);
        EXPECT_EQ(sess.link_type, c.type);
        EXPECT_EQ(sess.link_handle, c.handle);
        std::filesystem::remove(dir.file(c.name));
    }
}

TEST_F(door_setup_test, a_door32_whose_first_line_is_no_number_is_refused)
{
    for (const char* first : {"", "telnet", "2x", "-1", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(first);
        write_lines(dir.file("DOOR32.SYS"), door32({{1, first}}));
        int rc;
        std::string err = run_err({dir.file("DOOR32.SYS")}, &rc);
        EXPECT_EQ(rc, -1);
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the message and leaves its ending open.
        EXPECT_EQ(err.rfind("ZQ64: drop file " + dir.file("DOOR32.SYS") + " names no connection type on line 1", 0), 0u)
            << err;
    }
}
