// Who is calling and how: the command line, ZQNODE and the BBS drop file turned into `sess`.
#include "setup/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "setup/config.h"
#include "term/term.h"

session_rec sess;

namespace {

constexpr int max_drop_lines = 60;   // a full DOOR.SYS has 52
constexpr int drop_line_size = 128;  // characters kept of a line, plus the NUL
constexpr int drop_read_size = 512;  // one read of a line; a longer line arrives in pieces
constexpr int drop_name_size = 340;  // a directory plus the drop file name

// What the command line says beyond the fields of `sess`.
struct cmdline_state {
    char user_name[64];  // local user name from -U or ZQUSER=
    bool node_set;       // ZQNODE, ZQNODE= or -N named the node: the drop file's is ignored
    bool time_set;       // -T named the time limit: the drop file's is ignored
};

// The lines of a drop file, trimmed and cut to size.
struct drop_lines {
    char line[max_drop_lines][drop_line_size];
    int count;
};

// Line n (counted from 1) of the drop file; the caller has checked the count.
const char* line_no(const drop_lines& d, int n) { return d.line[n - 1]; }

// Copies a command-line value unless it is empty: an empty -P, DATA= or -D keeps
// what was there instead of naming the root directory or nothing.
void set_path(char* dst, const char* value, int size)
{
    if (value[0] != '\0') str_ncpy(dst, value, size);
}

// On a system whose separator is '/', an absolute path such as /bbs/node1/door32.sys
// looks like a "/" option. Such an argument is taken as a path when it goes on to a
// further '/' or names something that exists.
bool slash_path(const char* arg)
{
    if (plat_dirsep() != '/' || arg[0] != '/') return false;
    return std::strchr(arg + 1, '/') != nullptr || plat_exists(arg);
}

// The value of a letter option: attached to the letter (-N5), else the next argument
// (-N 5), else empty.
const char* option_value(int argc, char** argv, int& i)
{
    if (argv[i][2] != '\0') return argv[i] + 2;
    if (i + 1 < argc) return argv[++i];
    return "";
}

// Applies the arguments in order, a later one overriding an earlier one. 0, or -1
// when the usage text must be shown.
int parse_args(int argc, char** argv, cmdline_state& st)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (str_iprefix(arg, "DATA=")) {
            set_path(sess.game_dir, arg + 5, sizeof sess.game_dir);
        } else if (str_iprefix(arg, "ZQNODE=")) {
            sess.node = cfg_number(arg + 7);
            st.node_set = true;
        } else if (str_iprefix(arg, "ZQUSER=")) {
            str_ncpy(st.user_name, arg + 7, sizeof st.user_name);
            sess.local_mode = 1;
        } else if (str_iprefix(arg, "DROP=")) {
            set_path(sess.drop_path, arg + 5, sizeof sess.drop_path);
        } else if (str_icmp(arg, "MAINT") == 0 || str_icmp(arg, "/MAINT") == 0 ||
                   str_icmp(arg, "-MAINT") == 0) {
            sess.maint_mode = 1;
        } else if (str_icmp(arg, "CHECK") == 0 || str_icmp(arg, "/CHECK") == 0 ||
                   str_icmp(arg, "-CHECK") == 0) {
            sess.check_mode = 1;
        } else if (str_icmp(arg, "BACKUP") == 0 || str_icmp(arg, "/BACKUP") == 0 ||
                   str_icmp(arg, "-BACKUP") == 0) {
            sess.backup_mode = 1;  // the plain argument names the destination
        } else if (str_icmp(arg, "NEWGAME") == 0 || str_icmp(arg, "/NEWGAME") == 0 ||
                   str_icmp(arg, "-NEWGAME") == 0) {
            sess.newgame_mode = 1;  // the plain argument names the backup's destination
        } else if (str_icmp(arg, "--if-due") == 0) {
            // For timers and cron lines: a pass only when the day has none yet, the
            // same rule as the first caller's own check, so the two never double a day.
            sess.maint_if_due = 1;
        } else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) {
            return 1;
        } else if (str_icmp(arg, "SCORES") == 0 || str_icmp(arg, "/SCORES") == 0 ||
                   str_icmp(arg, "-SCORES") == 0) {
            sess.scores_mode = 1;  // a plain argument names the directory
        } else if (str_icmp(arg, "-NOLOCAL") == 0 || str_icmp(arg, "/NOLOCAL") == 0) {
            sess.no_mirror = 1;
        } else if (std::strcmp(arg, "-?") == 0 || std::strcmp(arg, "/?") == 0 ||
                   std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            return -1;
        } else if ((arg[0] == '-' || arg[0] == '/') && arg[1] != '\0' && !slash_path(arg)) {
            switch (arg[1]) {
            case 'D': case 'd':
                set_path(sess.drop_path, option_value(argc, argv, i), sizeof sess.drop_path);
                break;
            case 'H': case 'h':
                sess.link_handle = cfg_number(option_value(argc, argv, i));
                sess.link_type = link_socket;
                sess.handle_given = 1;
                break;
            case 'I': case 'i':
                sess.idle_secs = cfg_number(option_value(argc, argv, i));
                break;
            case 'L': case 'l':  // anything after the letter is ignored: -LOCAL is -L
                sess.local_mode = 1;
                break;
            case 'N': case 'n':
                sess.node = cfg_number(option_value(argc, argv, i));
                st.node_set = true;
                break;
            case 'P': case 'p':
                set_path(sess.game_dir, option_value(argc, argv, i), sizeof sess.game_dir);
                break;
            case 'T': case 't':
                sess.time_limit = cfg_number(option_value(argc, argv, i));
                st.time_set = true;
                sess.time_given = 1;
                break;
            case 'U': case 'u':
                str_ncpy(st.user_name, option_value(argc, argv, i), sizeof st.user_name);
                sess.local_mode = 1;
                break;
            default:
                std::fprintf(stderr, "ZQ64: unknown option %s\n", arg);
                return -1;
            }
        } else {
            str_ncpy(sess.drop_path, arg, sizeof sess.drop_path);
        }
    }
    return 0;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Removes trailing separators from a directory, but never its first character.
void strip_trailing_seps(char* dir)
{
    size_t n = std::strlen(dir);
    while (n > 1 && is_sep(dir[n - 1])) dir[--n] = '\0';
}

// 1 when path names an existing file that is not a directory.
bool plain_file(const char* path)
{
    char probe[drop_name_size];
    std::snprintf(probe, sizeof probe, "%s%c.", path, plat_dirsep());
    return plat_exists(path) && !plat_exists(probe);
}

// Turns the given drop path into the name of the file to open. A path ending in a
// separator is a directory; one ending in ".SYS" is the file itself; any other is a
// directory too, unless it names an existing file (a BBS may call it CALLINFO). In a
// directory the four usual spellings are tried and the last stays when none exists.
// Returns false when a directory held none of them (the message is printed).
bool drop_file_name(const char* given, char* out, int size)
{
    size_t n = std::strlen(given);
    bool dir_given = n > 0 && is_sep(given[n - 1]);
    if (!dir_given && ((n >= 4 && str_icmp(given + n - 4, ".SYS") == 0) || plain_file(given))) {
        str_ncpy(out, given, size);
        return true;
    }
    const char sep[2] = {dir_given ? '\0' : plat_dirsep(), '\0'};
    static constexpr const char* names[] = {"DOOR32.SYS", "door32.sys", "DOOR.SYS", "door.sys"};
    for (const char* name : names) {
        std::snprintf(out, size, "%s%s%s", given, sep, name);
        if (plat_exists(out)) return true;
    }
    // "cannot open door.sys" would send the sysop looking for the wrong file.
    std::fprintf(stderr, "ZQ64: no drop file in %s - looked for %s, %s, %s and %s\n", given,
                 names[0], names[1], names[2], names[3]);
    return false;
}

// Reads up to 60 lines, trimmed and cut to 127 characters. 0, or -1 with the message
// when the file cannot be opened.
int read_drop_lines(const char* path, drop_lines& d)
{
    std::FILE* f = pf_fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "ZQ64: cannot open drop file %s\n", path);
        return -1;
    }
    char buf[drop_read_size];
    d.count = 0;
    while (d.count < max_drop_lines && std::fgets(buf, sizeof buf, f) != nullptr) {
        // A file saved by an editor that marks UTF-8 starts with a byte order mark;
        // it is no part of the first line.
        static constexpr char bom[] = "\xEF\xBB\xBF";
        if (d.count == 0 && std::strncmp(buf, bom, 3) == 0)
            std::memmove(buf, buf + 3, std::strlen(buf + 3) + 1);
        str_trim(buf);
        str_ncpy(d.line[d.count++], buf, drop_line_size);
    }
    std::fclose(f);
    return 0;
}

// File name part of a path: after the last separator of either kind.
const char* base_name(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++)
        if (is_sep(*p)) name = p + 1;
    return name;
}

// Drop file kind (1 DOOR.SYS, 2 DOOR32.SYS) from its name, or for any other name from
// its content: 11 to 14 lines headed by a single digit are a DOOR32.SYS.
int drop_kind_of(const char* path, const drop_lines& d)
{
    const char* name = base_name(path);
    if (str_iprefix(name, "DOOR32")) return 2;
    if (str_iprefix(name, "DOOR.SYS")) return 1;
    const char* first = d.count > 0 ? d.line[0] : "";
    bool digit_head = first[0] >= '0' && first[0] <= '9' && first[1] == '\0';
    if (d.count >= 11 && d.count <= 14 && digit_head) return 2;
    return 1;
}

// True when text is a plain decimal number, as a connection type is written.
bool all_digits(const char* text)
{
    if (*text == '\0') return false;
    for (; *text != '\0'; text++)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// 0, or -1 with the message when line 1 is no connection type: read as 0, such a
// file would start a local session for a caller who is not at the console.
int apply_door32(const char* path, const drop_lines& d, const cmdline_state& st)
{
    if (!all_digits(line_no(d, 1))) {
        std::fprintf(stderr, "ZQ64: drop file %s names no connection type on line 1 (\"%s\")\n",
                     path, line_no(d, 1));
        return -1;
    }
    // The connection type comes from the file even when -H named the handle.
    int32_t type = cfg_number(line_no(d, 1));
    sess.link_type = type == 0 ? 0 : type == 1 ? 1 : 2;
    if (!sess.handle_given) sess.link_handle = cfg_number(line_no(d, 2));
    sess.baud = cfg_number(line_no(d, 3));
    str_ncpy(sess.real_name, line_no(d, 6), sizeof sess.real_name);
    str_ncpy(sess.bbs_alias, line_no(d, 7), sizeof sess.bbs_alias);
    sess.security = cfg_number(line_no(d, 8));
    if (!st.time_set) sess.time_limit = cfg_number(line_no(d, 9));
    sess.ansi = cfg_number(line_no(d, 10)) != 0 ? 1 : 0;
    if (!st.node_set) sess.node = cfg_number(line_no(d, 11));
    return 0;
}

void apply_doorsys(const drop_lines& d, const cmdline_state& st)
{
    if (!sess.handle_given) {
        // "COM1:" is a port the door opens itself; COM0: or anything else is the console.
        const char* com = line_no(d, 1);
        int32_t port = str_iprefix(com, "COM") ? cfg_number(com + 3) : 0;
        if (port > 0) {
            sess.link_type = link_serial;
            sess.link_handle = -port;
        } else {
            sess.link_type = link_console;
        }
    }
    int32_t baud = cfg_number(line_no(d, 2));
    int32_t dte = cfg_number(line_no(d, 5));
    if (sess.handle_given)
        sess.baud = baud;
    else if (sess.link_type == link_serial)
        sess.baud = baud > dte ? baud : dte;
    if (!st.node_set) sess.node = cfg_number(line_no(d, 4));
    str_ncpy(sess.real_name, line_no(d, 10), sizeof sess.real_name);
    sess.security = cfg_number(line_no(d, 15));
    if (!st.time_set) sess.time_limit = cfg_number(line_no(d, 19));
    const char* graphics = line_no(d, 20);
    sess.ansi = (str_iprefix(graphics, "NG") || str_iprefix(graphics, "7E")) ? 0 : 1;
    sess.screen_lines = cfg_number(line_no(d, 21));
    if (d.count >= 36 && line_no(d, 36)[0] != '\0')
        str_ncpy(sess.bbs_alias, line_no(d, 36), sizeof sess.bbs_alias);
    else
        str_ncpy(sess.bbs_alias, sess.real_name, sizeof sess.bbs_alias);
}

// Finds, reads and applies the drop file named by sess.drop_path. 0, or -1 with the
// message when it cannot be opened or is too short for its kind.
int load_dropfile(const cmdline_state& st)
{
    char path[drop_name_size];
    if (!drop_file_name(sess.drop_path, path, sizeof path)) return -1;
    drop_lines d;
    if (read_drop_lines(path, d) != 0) return -1;
    str_ncpy(sess.drop_path, path, sizeof sess.drop_path);

    int kind = drop_kind_of(path, d);
    int needed = kind == 2 ? 11 : 21;
    if (d.count < needed) {
        std::fprintf(stderr, "ZQ64: drop file %s is incomplete (%d lines)\n", path, d.count);
        return -1;
    }
    sess.drop_kind = kind;
    if (kind == 2) return apply_door32(path, d, st);
    apply_doorsys(d, st);
    return 0;
}

// Defaults of a session at the console with nobody on the BBS side: the sysop himself.
void local_defaults(const cmdline_state& st)
{
    sess.link_type = link_console;
    if (sess.bbs_alias[0] == '\0')
        str_ncpy(sess.bbs_alias, st.user_name[0] != '\0' ? st.user_name : "Sysop",
                 sizeof sess.bbs_alias);
    if (sess.real_name[0] == '\0') str_ncpy(sess.real_name, sess.bbs_alias, sizeof sess.real_name);
    if (sess.security == 0) sess.security = 255;
    if (sess.time_limit == 0) sess.time_limit = 120;
}

// Checks that hold for every session, whatever filled the record.
void final_checks()
{
    if (sess.bbs_alias[0] == '\0') str_ncpy(sess.bbs_alias, sess.real_name, sizeof sess.bbs_alias);
    if (sess.real_name[0] == '\0') str_ncpy(sess.real_name, sess.bbs_alias, sizeof sess.real_name);
    if (sess.time_limit <= 0) sess.time_limit = 60;
    if (sess.screen_lines < 10 || sess.screen_lines > 200) sess.screen_lines = 24;
}

}  // namespace

int door_setup(int argc, char** argv)
{
    std::memset(&sess, 0, sizeof sess);
    sess.ansi = 1;
    sess.screen_lines = 24;
    sess.idle_secs = idle_secs_default;
    plat_exe_dir(sess.exe_dir, sizeof sess.exe_dir);
    str_ncpy(sess.game_dir, sess.exe_dir, sizeof sess.game_dir);

    cmdline_state st{};
    if (const char* env = std::getenv("ZQNODE")) {
        sess.node = cfg_number(env);
        st.node_set = true;
    }
    if (int rc = parse_args(argc, argv, st); rc != 0) {
        if (rc < 0) return -1;
        std::printf("ZQ64 %s (%s)\n", door_version, plat_system_name());
        return 1;
    }

    strip_trailing_seps(sess.game_dir);
    if (sess.maint_mode || sess.check_mode || sess.backup_mode || sess.newgame_mode || sess.scores_mode) return 0;

    if (sess.drop_path[0] == '\0' || sess.local_mode) {
        sess.local_mode = 1;
        if (sess.handle_given) {
            // A socket named by -H has a caller at the other end, not the sysop at
            // the console: no local defaults, and local mode must not open the
            // sysop menu to him. No BBS vouches for his name either, so he logs
            // in with a name and a password of the game's own.
            sess.local_mode = 0;
            sess.standalone = 1;
        } else {
            local_defaults(st);
        }
    } else if (load_dropfile(st) != 0) {
        return -1;
    }
    final_checks();
    return 0;
}

void door_usage()
{
    std::fprintf(stderr,
                 "ZQ64 - Zarnquest Prime style door game for %s\n"
                 "\n"
                 "Usage: ZQ64 [options]\n"
                 "  -D <file|dir>  drop file: DOOR32.SYS or DOOR.SYS (a directory is searched\n"
                 "                 for DOOR32.SYS first, then DOOR.SYS)\n"
                 "  -H <handle>    socket handle (overrides the drop file; e.g. Synchronet %%H)\n"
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
                 "  --version, -V  print the version and exit\n",
                 plat_system_name());
}
