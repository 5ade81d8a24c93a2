// The sysop's settings file: built-in defaults, the default file written byte for
// byte, and files with odd or hostile content read without harm.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/platform.h"
#include "setup/config.h"
#include "setup_fixture.h"

using namespace setup_test;

namespace {

// What a fresh installation writes, with the defaults filled in.
const char* const default_file =
    "; ZQ64.CFG - configuration for ZQ64\r\n"
    "; [Universe] and [Rules] shape a new universe, made when the game directory holds\r\n"
    "; no game yet: changing them does not affect a game in progress.\r\n"
    "\r\n"
    "[Universe]\r\n"
    "Sectors = 1000               ; 100 - 20000\r\n"
    "MaxPlayers = 200\r\n"
    "MaxPlanets = 400\r\n"
    "MaxCorps = 50\r\n"
    "Ferrengi = 12               ; Ferrengi raiders\r\n"
    "Aliens = 8                 ; alien traders\r\n"
    "PortPercent = 40            ; % of sectors with a trading port\r\n"
    "OneWayPercent = 4\r\n"
    "DeadEndPercent = 8\r\n"
    "\r\n"
    "[Rules]  (stored in the game at Cosmogen time)\r\n"
    "TurnsPerDay = 500\r\n"
    "StartCredits = 2000\r\n"
    "StartFighters = 30\r\n"
    "StartHolds = 20\r\n"
    "InactiveDays = 30           ; delete idle players, 0 = never\r\n"
    "MaxPlanetsPerSector = 5\r\n"
    "PhotonSeconds = 20\r\n"
    "FedProtectExp = 1000        ; FedSpace protects players below this\r\n"
    "PortRegenPercent = 15\r\n"
    "FerrengiAggression = 30     ; 0 - 100\r\n"
    "ShowStarDock = 1           ; show StarDock sector on game status\r\n"
    "MaxCorpMembers = 6\r\n"
    "BankInterestTenths = 0     ; daily interest in tenths of a percent\r\n"
    "\r\n"
    "[Runtime]  (read every time the door starts)\r\n"
    "IdleSeconds = 300\r\n"
    "SysopLevel = 255           ; BBS security level that gets sysop commands\r\n"
    "SysopName = Sysop\r\n"
    "BBSName =\r\n"
    "LocalEcho = 1              ; mirror remote sessions on the console\r\n"
    "LoginSeconds = 60          ; a caller not in the game by then is disconnected\r\n"
    "NewTradersPerDay = 10      ; new traders a day without a BBS, 0 = none\r\n"
    "DiskSync = 1               ; 0 = never wait for the disk (only on a RAM disk)\r\n"
    "LogFile = 1                ; 1 = the sysop's log also goes to zq64.log in the game directory\r\n"
    "StandaloneMinutes = 60     ; time limit of a call without a BBS\r\n"
    "; Score bulletins (ANSI, ASCII and HTML) are written into this directory\r\n"
    "; after each daily maintenance; empty = none.\r\n"
    "BulletinDir =\r\n";

// The record starts uninitialised, so every byte the tests compare with memcmp has to come from
// cfg_defaults. A field added to config_rec without a default would make those comparisons
// unreliable.
config_rec defaults()
{
    config_rec c;
    cfg_defaults(c);
    return c;
}

// Loads text as a settings file over the defaults.
config_rec load_text(const temp_dir& d, const std::string& text)
{
    // Each call writes the file anew and loads it over fresh defaults, so nothing carries over
    // from an earlier text in the same directory. A field still at its default afterwards was
    // either not set by the text or set to that same value.
    spit(d.file("ZQ64.CFG"), text);
    config_rec c = defaults();
    EXPECT_EQ(cfg_load(d.file("ZQ64.CFG").c_str(), c), 0);
    return c;
}

}  // namespace

TEST(config, defaults_fill_every_key_and_leave_the_reserved_block_zero)
{
    config_rec c;
    // The fill makes forgotten bytes visible: a field that cfg_defaults skipped would keep 0x5a in
    // each byte instead of happening to be zero.
    std::memset(&c, 0x5a, sizeof c);
    cfg_defaults(c);
    EXPECT_EQ(c.sectors, 1000);
    EXPECT_EQ(c.max_players, 200);
    EXPECT_EQ(c.turns_per_day, 500);
    EXPECT_EQ(c.bank_interest_tenths, 0);
    EXPECT_EQ(c.idle_seconds, 300);
    EXPECT_EQ(c.sysop_level, 255);
    EXPECT_EQ(c.local_echo, 1);
    EXPECT_STREQ(c.sysop_name, "Sysop");
    EXPECT_STREQ(c.bbs_name, "");
    for (int32_t r : c.reserved) EXPECT_EQ(r, 0);
    // The unused tails of the text fields are zero too: the record is copied raw.
    for (size_t i = 6; i < sizeof c.sysop_name; i++) EXPECT_EQ(c.sysop_name[i], 0);
}

TEST(config, the_default_file_is_written_byte_for_byte_and_reads_back_as_the_defaults)
{
    temp_dir d;
    cfg_defaults(cfg);
    cfg.sectors = 5000;  // the file holds the built-in defaults, not the loaded values
    ASSERT_EQ(cfg_write_default(d.file("ZQ64.CFG").c_str()), 0);
    EXPECT_EQ(slurp(d.file("ZQ64.CFG")), default_file);

    config_rec c;
    // The load starts from zeros here, not from the defaults, so each nonzero default has to be
    // read out of the written file. A key missing from the default text, or written under a name
    // the loader does not know, would leave a zero and fail the comparison.
    std::memset(&c, 0, sizeof c);
    ASSERT_EQ(cfg_load(d.file("ZQ64.CFG").c_str(), c), 0);
    config_rec want = defaults();
    EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0);

    // Writing over an existing file replaces it whole.
    spit(d.file("ZQ64.CFG"), std::string(5000, 'x'));
    // The 5000 old bytes are more than the default text, so a write that did not truncate the file
    // would leave a tail of x behind it.
    ASSERT_EQ(cfg_write_default(d.file("ZQ64.CFG").c_str()), 0);
    EXPECT_EQ(slurp(d.file("ZQ64.CFG")), default_file);
}

TEST(config, a_file_that_cannot_be_opened_or_created_is_reported_and_changes_nothing)
{
    temp_dir d;
    config_rec c = defaults();
    // 777 differs from the default of 1000, so the check after the failed load would notice a
    // loader that resets the record before it has opened the file. The directory "none" does not
    // exist, which makes both the open and the create fail.
    c.sectors = 777;
    EXPECT_EQ(cfg_load(d.file("none/ZQ64.CFG").c_str(), c), -1);
    EXPECT_EQ(c.sectors, 777);
    EXPECT_EQ(cfg_write_default(d.file("none/ZQ64.CFG").c_str()), -1);
}

TEST(config, a_default_file_is_created_for_the_nodes_user_and_group_only)
{
    temp_dir d;
    mode_t old = umask(0);  // the door's own mode shows unmasked
    int rc = cfg_write_default(d.file("ZQ64.CFG").c_str());
    // The umask belongs to the whole process. It is put back before the first assertion, because a
    // failing ASSERT_EQ leaves the test at once and later tests would then create their files
    // unmasked.
    umask(old);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(stat(d.file("ZQ64.CFG").c_str(), &st), 0);
    // The mask drops the file type bits that stat also returns. 0660 is read and write for owner
    // and group and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// Each row pairs a settings text with the field it should affect, given as a member pointer, and
// the value expected there. A value without digits counts as 0 and is then clamped, so "Sectors =
// abc" ends at the lower limit of 100, not at the default of 1000. A number too long for int32
// ends at the limit on its own side: 20000 for the long positive one, 100 for the negative one.
TEST(config, numeric_values_are_read_loosely_and_clamped_into_range)
{
    temp_dir d;
    struct {
        std::string text;
        int32_t config_rec::*field;
        int32_t want;
    } cases[] = {
        {"sectors=500", &config_rec::sectors, 500},
        {"  SECTORS   =   600  \t", &config_rec::sectors, 600},
        {"Sectors = 700   ; seven hundred", &config_rec::sectors, 700},
        {"Sectors = 50", &config_rec::sectors, 100},
        {"Sectors = abc", &config_rec::sectors, 100},
        {"Sectors =", &config_rec::sectors, 100},
        {"Sectors = 999999999999999999999999999999", &config_rec::sectors, 20000},
        {"Sectors = -999999999999999999999999999999", &config_rec::sectors, 100},
        {"Sectors = +300", &config_rec::sectors, 300},
        {"TurnsPerDay = 99999", &config_rec::turns_per_day, 65000},
        {"IdleSeconds = -5", &config_rec::idle_seconds, 0},
        {"SysopLevel = 70000", &config_rec::sysop_level, 65535},
        // Below 1 is refused, not raised: the default stays.
        {"SysopLevel = 0", &config_rec::sysop_level, 255},
        {"SysopLevel = -3", &config_rec::sysop_level, 255},
        {"SysopLevel = 1", &config_rec::sysop_level, 1},
        {"LoginSeconds = 1", &config_rec::login_seconds, 10},
        {"StartCredits = 2147483648", &config_rec::start_credits, 1000000},
        {"ShowStarDock = 2", &config_rec::show_stardock, 1},
        {"LocalEcho = 0", &config_rec::local_echo, 0},
        {"DiskSync = 0", &config_rec::disk_sync, 0},
        {"DiskSync = 2", &config_rec::disk_sync, 1},
        {"[Runtime]\nSectors = 800", &config_rec::sectors, 800},  // sections only decorate
        {"Sectors = 800\nSectors = 900", &config_rec::sectors, 900},  // the later line wins
        {"; Sectors = 800", &config_rec::sectors, 1000},
        {"# Sectors = 800", &config_rec::sectors, 1000},
        {"   ;Sectors = 800", &config_rec::sectors, 1000},
        {"[Sectors = 800]", &config_rec::sectors, 1000},
        {"Sectors 800", &config_rec::sectors, 1000},
        {"Sector = 800", &config_rec::sectors, 1000},
        {"= 800", &config_rec::sectors, 1000},
        {"MaxPlanets = 3000 = 4000", &config_rec::max_planets, 3000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The rows that expect 1000 rely on the fresh defaults of load_text: the value shows that
        // the line was ignored, since a line taken with an unusable number would have given 100.
        config_rec got = load_text(d, c.text + "\r\n");
        EXPECT_EQ(got.*c.field, c.want);
    }
}

// Text keys differ from numeric ones in that a semicolon does not start a comment: it stays part
// of the value. Blanks around the value are still dropped. Overlong text is cut to leave room for
// the terminating zero, so 80 characters become 63 in bbs_name and 50 become 39 in sysop_name.
TEST(config, text_keys_keep_the_whole_value_cut_to_their_field)
{
    temp_dir d;
    std::string fifty(50, 'N');
    std::string eighty(80, 'B');
    config_rec c = load_text(d, "sysopname = Jean-Luc ; the captain\nBBSName=" + eighty + "\n");
    EXPECT_STREQ(c.sysop_name, "Jean-Luc ; the captain");
    EXPECT_EQ(std::string(c.bbs_name), std::string(63, 'B'));
    c = load_text(d, "SysopName = " + fifty + "\n");
    EXPECT_EQ(std::string(c.sysop_name), std::string(39, 'N'));
    // An empty value is a value: it replaces the default "Sysop" instead of leaving it in place.
    c = load_text(d, "SysopName =\n");
    EXPECT_STREQ(c.sysop_name, "");
    // A directory may hold ';' and '#' like any path.
    c = load_text(d, "BulletinDir = /srv/bbs;text/#zq64 \n");
    EXPECT_STREQ(c.bulletin_dir, "/srv/bbs;text/#zq64");
    EXPECT_STREQ(defaults().bulletin_dir, "");
}

TEST(config, a_file_without_known_keys_still_counts_as_loaded)
{
    temp_dir d;
    config_rec c = load_text(d, "; nothing to see\n[Universe]\nColour = blue\n");
    config_rec want = defaults();
    // Comparing the raw record covers all fields at once, the reserved block included, so an
    // unknown key that wrote anywhere would show.
    EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0);
    c = load_text(d, "");
    EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0);
}

TEST(config, hostile_files_are_read_without_harm)
{
    temp_dir d;
    // An overlong line arrives in pieces; the keys on the lines after it still count.
    std::string text = std::string(5000, 'A') + "=" + std::string(3000, '9') + "\r\n";
    text += "SysopName = " + std::string(2000, 'S') + "\r\n";
    // The length is given because the literal holds a zero byte, at which the plain constructor
    // would stop: 14 characters for the setting, 1 for the zero and 7 for "garbage" make 22. The
    // expected 1234 shows that the text behind the zero does not spoil the number.
    text += std::string("Sectors = 1234\0garbage", 22) + "\r\n";
    text += "MaxPlayers = 12\n\n\r\r\n\t\n";
    // All byte values in order, among them zero, both line end characters and the signs that start
    // comments and sections. The line end added after them puts the Aliens key on a line of its
    // own.
    for (int i = 0; i < 256; i++) text += static_cast<char>(i);
    text += "\nAliens = 3";  // no line end at the end of the file
    config_rec c = load_text(d, text);
    EXPECT_EQ(c.sectors, 1234);
    EXPECT_EQ(c.max_players, 12);
    EXPECT_EQ(c.aliens, 3);
    // This checks only that the name is still terminated inside its field, not which text the
    // overlong line left there.
    EXPECT_LT(std::strlen(c.sysop_name), sizeof c.sysop_name);
    for (int32_t r : c.reserved) EXPECT_EQ(r, 0);
}

// Each row holds one problem at most, so the whole of stderr can be compared with one expected
// line. The field must be an int32 member, so the BBSName row names sectors only to show that it
// kept its default; the cut text itself is checked in the test of the text keys.
TEST(config, every_problem_is_named_in_one_warning_line_and_nothing_passes_silently)
{
    temp_dir d;
    const std::string f = d.file("ZQ64.CFG");
    struct {
        std::string text;
        std::string warning;  // empty: the file reads without a word
        int32_t config_rec::*field;
        int32_t want;
    } cases[] = {
        {"Sectors = 700   ; seven hundred\r\n", "", &config_rec::sectors, 700},
        {"\xEF\xBB\xBFSectors = 700\r\n", "", &config_rec::sectors, 700},
        {"Sectors = 50", f + " line 1: Sectors = 50 is out of range; 100 (allowed 100 to 20000) is used.",
         &config_rec::sectors, 100},
        {"Sectors = abc", f + " line 1: Sectors = abc is not a number; 100 (allowed 100 to 20000) is used.",
         &config_rec::sectors, 100},
        {"IdleSeconds = 12 minutes", f + " line 1: IdleSeconds = 12 minutes is a number followed by other text; 12 is used.",
         &config_rec::idle_seconds, 12},
        {"Sectors = 800\nSectors = 900", f + " line 2: Sectors was already set on line 1; the later line wins.",
         &config_rec::sectors, 900},
        {"Sektors = 800", f + " line 1: unknown setting \"Sektors\"; ignored.", &config_rec::sectors, 1000},
        // At 0 every caller would be the sysop.
        {"SysopLevel = 0", f + " line 1: SysopLevel = 0 is refused (the lowest is 1); 255 is kept.",
         &config_rec::sysop_level, 255},
        {"Sectors 800", f + " line 1: \"Sectors 800\" is no setting (Key = value) and no comment; ignored.",
         &config_rec::sectors, 1000},
        // The tail of a long comment is no setting of its own.
        {"; " + std::string(400, '-') + "Sectors = 800\nAliens = 3\n",
         f + " line 1 is longer than 299 characters; skipped.", &config_rec::aliens, 3},
        {"BBSName = " + std::string(80, 'B'), f + " line 1: BBSName is longer than 63 characters; the rest is cut off.",
         &config_rec::sectors, 1000},
    };
    for (auto& c : cases) {
        // The trace is cut to 60 characters because one row carries a comment line of more than
        // 400.
        SCOPED_TRACE(c.text.substr(0, 60));
        testing::internal::CaptureStderr();
        config_rec got = load_text(d, c.text);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.*c.field, c.want);
        if (c.warning.empty()) {
            EXPECT_EQ(err, "");
            // The rows run in one process and each expects a count of 0 or 1, so the warnings must
            // start afresh with every load instead of adding up.
            EXPECT_EQ(cfg_warning_count(), 0);
        } else {
            EXPECT_EQ(err, "ZQ64: " + c.warning + "\n");
            ASSERT_EQ(cfg_warning_count(), 1);
            // The stored warning is the bare sentence; the "ZQ64: " prefix and the line end belong
            // to the stderr output alone.
            EXPECT_EQ(cfg_warning(0), c.warning);
        }
    }

    // Ten megabytes of rubbish: every key after it still counts, and the warnings
    // stop at twenty lines and a count.
    std::string rubbish;
    // Every line is an unknown key of its own, so 200000 lines give 200000 problems. With 20 of
    // them shown, 199980 remain for the closing count, and stderr holds 20 + 1 = 21 lines. The
    // valid MaxPlayers line at the end adds no warning.
    for (int i = 0; i < 200000; i++) rubbish += "Colour" + std::to_string(i) + " = blue ; " + std::string(30, 'x') + "\n";
    rubbish += "MaxPlayers = 12\n";
    testing::internal::CaptureStderr();
    config_rec got = load_text(d, rubbish);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.max_players, 12);
    EXPECT_EQ(cfg_warning_count(), 20);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 21);
    EXPECT_NE(err.find(f + ": 199980 more problems not shown.\n"), std::string::npos);
}

TEST(config, a_file_that_is_there_but_cannot_be_read_is_named)
{
    // A directory in the file's place: opened, but nothing can be read from it.
    temp_dir d;
    std::filesystem::create_directory(d.file("ZQ64.CFG"));
    config_rec c = defaults();
    testing::internal::CaptureStderr();
    // The return code is left unchecked here; what counts is the message and, below, that the
    // record still equals the defaults.
    cfg_load(d.file("ZQ64.CFG").c_str(), c);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZQ64: " + d.file("ZQ64.CFG") + " could not be read to its end (Is a directory).\n");
    config_rec want = defaults();
    EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0);

    if (geteuid() == 0) return;  // root reads every file
    temp_dir e;
    spit(e.file("ZQ64.CFG"), "Sectors = 300\r\n");
    // Mode 0 takes read permission from the owner as well, so the open itself fails. That gives -1
    // and a different message from the directory above, which could be opened but not read.
    ASSERT_EQ(chmod(e.file("ZQ64.CFG").c_str(), 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cfg_load(e.file("ZQ64.CFG").c_str(), c), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZQ64: " + e.file("ZQ64.CFG") + " cannot be read (Permission denied); its settings are not used.\n");
    chmod(e.file("ZQ64.CFG").c_str(), 0600);
}

// The system refuses to open the file (a failing disk, a share that is gone):
// it is named with the reason, none of its settings is used, and it stays as it
// was. Unlike a file kept from the door's user, this holds for root too.
int32_t config_will_not_open(int op, const char* name, int64_t, int32_t count) {
    // Returning 0 makes the operation fail, and returning count lets it go ahead in full. The hook
    // compares the bare file name, although the test passes a full path to cfg_load.
    return op == pf_op_fopen && std::string(name) == "ZQ64.CFG" ? 0 : count;
}

TEST(config, a_file_the_system_will_not_open_is_named_and_kept) {
    temp_dir d;
    spit(d.file("ZQ64.CFG"), "Sectors = 300\r\n");
    config_rec c = defaults();
    // The hook is set only after the file has been written and removed as soon as the load is
    // over. It is global, so one left in place would also refuse the settings file to later tests.
    pf_fault_set(config_will_not_open);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cfg_load(d.file("ZQ64.CFG").c_str(), c), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    pf_fault_set(nullptr);
    EXPECT_EQ(err,
              "ZQ64: " + d.file("ZQ64.CFG") + " cannot be read (Input/output error); its settings are not used.\n");
    // The file says 300, so a record equal to the defaults proves that none of its settings was
    // taken.
    config_rec want = defaults();
    EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0);
    EXPECT_EQ(slurp(d.file("ZQ64.CFG")), "Sectors = 300\r\n");
}

TEST(config, a_file_in_the_game_directory_hides_the_one_beside_the_program)
{
    temp_dir game, prog;
    spit(game.file("ZQ64.CFG"), "Sectors = 300\r\n");
    spit(prog.file("ZQ64.CFG"), "Sectors = 400\r\nMaxPlayers = 50\r\n");
    // The order the door follows at start: game directory, else program directory.
    config_rec c = defaults();
    if (cfg_load(game.file("ZQ64.CFG").c_str(), c) != 0)
        cfg_load(prog.file("ZQ64.CFG").c_str(), c);
    EXPECT_EQ(c.sectors, 300);
    // The two files are not merged. The second load runs only when the first one fails, so
    // MaxPlayers = 50 beside the program has no effect and the default of 200 stays, although the
    // game's own file does not mention that key.
    EXPECT_EQ(c.max_players, 200);

    std::filesystem::remove(game.file("ZQ64.CFG"));
    // The record is reset because a failed load leaves it as it was: the 300 from the first half
    // would otherwise still be there when the second file is read.
    c = defaults();
    if (cfg_load(game.file("ZQ64.CFG").c_str(), c) != 0)
        cfg_load(prog.file("ZQ64.CFG").c_str(), c);
    EXPECT_EQ(c.sectors, 400);
    EXPECT_EQ(c.max_players, 50);
}

// The number is read from the front: blanks, an optional sign, then digits up to the first other
// character, and 0 if there are no digits. The rows on both sides of each limit tell an exact
// value from a saturated one: 2147483647 fits, while 2147483648 is held at the same result instead
// of wrapping to a negative number. The row with leading zeros shows that the value decides about
// overflow, not the count of digits.
TEST(config, numbers_saturate_at_the_int32_limits)
{
    struct {
        const char* text;
        int32_t want;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"12abc", 12},
        {" \t-7", -7},
        {"+5", 5},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"000000000000000000000000000042", 42},
        {"999999999999999999999999999999", INT32_MAX},
        {"-999999999999999999999999999999", INT32_MIN},
    };
    for (auto& c : cases) EXPECT_EQ(cfg_number(c.text), c.want) << c.text;
}
