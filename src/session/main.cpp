// The door's entry point: one process per caller. Reads the command line and drop
// file, loads the configuration, opens (or creates) the shared game, takes over the
// caller's connection, runs one session and tidies up for the BBS.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "db/db.h"
#include "db/survey.h"
#include "info/info.h"
#include "maint/backup.h"
#include "maint/bulletin.h"
#include "maint/check.h"
#include "maint/maint.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/events.h"
#include "session/newgame.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "setup/setup.h"
#include "setup/sysop_log.h"
#include "term/term.h"
#include "universe/universe.h"

namespace {

// Steps 2: game directory first, then the program's directory; when neither has a
// file, write the defaults beside the program so the sysop has something to edit.
void read_configuration() {
    char path[400];
    cfg_defaults(cfg);
    snprintf(path, sizeof path, "%s%cZQ64.CFG", sess.game_dir, plat_dirsep());
    if (cfg_load(path, cfg) == 0) return;
    snprintf(path, sizeof path, "%s%cZQ64.CFG", sess.exe_dir, plat_dirsep());
    if (cfg_load(path, cfg) == 0) return;
    // One that is there but could not be read (cfg_load has said so) is the sysop's:
    // never written over with the defaults.
    if (!plat_exists(path)) cfg_write_default(path);
}

// Reads ZQ64.CFG, and does what it asks of this process: whether changes wait
// for the disk, and the sysop's log (the file's problems, already on standard
// error, go into the log file too).
void load_configuration() {
    read_configuration();
    db_sync_writes = cfg.disk_sync;
    slog_to(cfg.log_file ? sess.game_dir : "");
    for (int i = 0; i < cfg_warning_count() && i < 20; i++) slog_file_only("ZQ64.CFG: %s", cfg_warning(i));
}

// Opens the game, creating it only where the directory holds not one game file:
// a game with files missing, cut or replaced is refused whole (its remains are
// the sysop's to restore), and a damaged or foreign header is never overwritten.
// 0 ready, 2 unusable.
int open_game() {
    const game_survey survey = db_survey(sess.game_dir);
    if (survey.state == survey_damaged) {
        db_survey_report(stderr, sess.game_dir, survey);
        return 2;
    }
    if (db_open(sess.game_dir) == 0) return 0;
    db_close();
    // A path that is missing or no directory gets no universe "created" in it.
    char dir_itself[400];
    snprintf(dir_itself, sizeof dir_itself, "%s%c.", sess.game_dir, plat_dirsep());
    if (survey.state == survey_none && plat_exists(dir_itself)) {
        fprintf(stderr, "ZQ64: no game found in %s - running Cosmogen with ZQ64.CFG settings.\n",
                sess.game_dir);
        // Standard output is the caller's own connection for a door without a BBS
        // and for one on a pseudo-terminal: the sysop's report does not go there.
        bool out_is_caller = sess.standalone || (sess.link_type == link_console && !sess.local_mode &&
                                                 !sess.maint_mode);
        if (cosmogen(sess.game_dir, cfg, out_is_caller ? 0 : 1) == 0 && db_open(sess.game_dir) == 0)
            return 0;
        db_close();
    }
    fprintf(stderr, "ZQ64: cannot open the game data in %s\n", sess.game_dir);
    // What the sysop has to fix: a disk that failed a read, or the system's own
    // reason for a file it would not open (missing, permission, read-only).
    if (db_io_failed)
        fprintf(stderr, "ZQ64: a game file could not be read (a failing disk?); nothing was changed.\n");
    else if (pf_open_error()[0])
        fprintf(stderr, "ZQ64: %s\n", pf_open_error());
    return 2;
}

// Prints one line of the command-line maintenance pass, after the local date and
// time: a nightly log that appends every night's lines can be read later.
void maint_say(const char* fmt, ...) ZQ_PRINTF(1, 2);
void maint_say(const char* fmt, ...) {
    int y, mo, d, h, mi, s;
    plat_localtime(plat_now(), &y, &mo, &d, &h, &mi, &s);
    printf("%04d-%02d-%02d %02d:%02d:%02d ", y, mo, d, h, mi, s);
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    fflush(stdout);
}

// Shows the sysop which stage a command-line maintenance pass has reached.
void report_stage(const char* stage) {
    maint_say("ZQ64: maintenance: %s...\n", stage);
}

constexpr char game_unavailable[] = "\r\nThe game is not available right now.  Please call again later.\r\n";

}  // namespace

int main(int argc, char** argv) {
    // The clock of a standalone caller's login starts before anything else.
    const int32_t connected_at = plat_now();
    if (int rc = door_setup(argc, argv); rc != 0) {
        if (rc > 0) return 0;  // the version was asked for and shown
        door_usage();
        return 1;
    }
    // Checking reads the game as it is: no configuration written, no universe made.
    if (sess.check_mode) return check_command(sess.game_dir);
    if (sess.backup_mode) return backup_command(sess.game_dir, sess.drop_path);
    if (sess.newgame_mode) {
        load_configuration();  // the new universe's shape
        return newgame_command(sess.game_dir, sess.drop_path);
    }
    if (sess.scores_mode) {
        load_configuration();
        return scores_command(sess.game_dir, sess.drop_path);
    }
    if (sess.drop_kind != 0 && sess.link_type == link_console && !sess.maint_mode &&
        !con_present()) {
        // Nobody could type a key: the session would only wait out the time-out.
        fprintf(stderr, "ZQ64: drop file %s asks for a local session, but no console is attached\n",
                sess.drop_path);
        return 1;
    }
    // The caller's link is taken before any game file is opened: a handle that names
    // one of our own files can then only be a closed descriptor or a refused one.
    if (!sess.maint_mode && comm_open(sess.link_type, sess.link_handle, sess.baud) != 0) {
        fprintf(stderr, "ZQ64: cannot use the communications handle %ld (type %d).\n",
                (long)sess.link_handle, (int)sess.link_type);
        return 3;
    }
    load_configuration();
    // A caller without a BBS has no drop file to give his time: the sysop's setting does.
    if (sess.standalone && !sess.time_given) sess.time_limit = cfg.standalone_minutes;
    rnd_seed((uint32_t)plat_now() ^ plat_ms() ^ (uint32_t)(sess.node * 7919u));

    if (int rc = open_game(); rc != 0) {
        // The reason is the sysop's (standard error and his log); a caller on a line
        // of his own is told at least that the call ends, not left at a dead screen.
        if (!sess.maint_mode && comm_type() != link_console) {
            comm_send(game_unavailable, static_cast<int32_t>(sizeof game_unavailable - 1));
            plat_sleep(300);  // as at every farewell: his side takes the line before the close
        }
        comm_close();
        return rc;
    }

    if (sess.maint_mode) {
        // A game is on its first day until the first night's pass: running MAINT
        // right after making it (or on the day the first caller made it) leaves
        // it there instead of counting a second day before anyone played one.
        if (db.hdr.days_run == 0 && db.hdr.last_maint_day == plat_today()) {
            db_close();
            maint_say("ZQ64: maintenance: the game was made today; its first daily pass runs tomorrow.\n");
            maint_say("ZQ64: maintenance complete.\n");
            return 0;
        }
        const uint32_t started_ms = plat_ms();
        maint_progress = report_stage;
        maintenance_run(sess.maint_if_due ? 0 : 1);
        db_close();
        if (db_io_failed) {
            maint_say("ZQ64: the game files could not be read or written; the maintenance was not saved.\n");
            return 2;
        }
        const maint_report& r = maint_last;
        if (!r.ran) {
            maint_say("ZQ64: maintenance: today's pass has already run; nothing to do.\n");
            return 0;
        }
        maint_say("ZQ64: maintenance: %d sectors, %d ports restocked, %d traders kept, %d removed, %d planets, "
                  "%.2f s.\n",
                  r.sectors, r.ports, r.traders_kept, r.traders_removed, r.planets,
                  (plat_ms() - started_ms) / 1000.0);
        maint_say("ZQ64: maintenance complete.\n");
        return 0;
    }
    // A drop file that puts the caller on the console (DOOR32.SYS type 0: the BBS
    // runs the door on a pseudo-terminal) makes the console his only screen.
    int mirror = (cfg.local_echo != 0 && !sess.no_mirror) ||
                 (sess.link_type == link_console && !sess.local_mode);
    con_init(mirror);
    char title[100];
    snprintf(title, sizeof title, "ZQ64 - node %d - %s", (int)sess.node, sess.bbs_alias);
    con_title(title);

    session_start(mirror);
    // Anybody on the internet can connect: one who is not in the game soon is let
    // go, whatever he sends, so idle connections cannot fill every place.
    if (sess.standalone) t_login_deadline = connected_at + cfg.login_seconds;
    session_run();
    // The last words go out before the pause that lets the caller's side take them.
    t_flush();
    plat_sleep(300);
    db_close();
    comm_close();
    con_done();
    if (db_io_failed)
        fprintf(stderr, "ZQ64: node %d: the game files could not be read or written; the session was ended.\n",
                (int)sess.node);
    return 0;
}
