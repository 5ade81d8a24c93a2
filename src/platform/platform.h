// Operating-system services behind small fixed contracts: the caller's link,
// the local console, shared files with the inter-process lock, time and paths.
// Nothing outside src/platform/ includes an OS header; this one holds no OS types
// so that another system's implementation can sit beside the POSIX one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Marks a printf-style function so the compiler checks every call's arguments
// against its format (and a caller's text can never sneak in as the format).
// (mingw: the C99 printf of its own stdio, which the Windows build selects.)
#if defined(__MINGW32__)
#define ZQ_PRINTF(fmt_idx, first_arg) __attribute__((format(gnu_printf, fmt_idx, first_arg)))
#else
#define ZQ_PRINTF(fmt_idx, first_arg) __attribute__((format(printf, fmt_idx, first_arg)))
#endif

// ---- Shared files -------------------------------------------------------

struct pf_file;  // opaque box around the system's file handle

// Opens for reading and writing, shared with other processes. create 0: only an
// existing file; nonzero: open or create. Null on failure (also for a directory).
pf_file* pf_open(const char* path, int create);
// Opens an existing file for reading only (a read-only game, or one whose files
// another user owns, can still be checked and backed up). Null on failure.
pf_file* pf_open_read(const char* path);
// What lies at path, without opening it: pf_none nothing, pf_plain a plain file
// (its size in *size when size is given), pf_other something else (a directory, a
// device), pf_unknown the system would not say (the reason as pf_open_error's).
constexpr int pf_none = 0;
constexpr int pf_plain = 1;
constexpr int pf_other = 2;
constexpr int pf_unknown = -1;
int pf_probe(const char* path, int64_t* size);
// Creates a new file for writing with the game files' mode, only where nothing
// lies at path yet: never through a symbolic link, never over a file someone made
// there first. Null on failure (the reason as pf_open_error's).
pf_file* pf_create_new(const char* path);
// Why the last pf_open that failed did, as "path: the system's reason" (when a file
// could not be created because its directory is missing, the directory's path);
// empty while none has failed. For the sysop's start-up messages.
const char* pf_open_error();
// fopen for the game's text files (daily log, settings). A file it creates gets
// the game files' mode: the nodes' user and group only, never everyone.
std::FILE* pf_fopen(const char* path, const char* mode);
// Closes and frees the handle (null allowed); always returns null.
pf_file* pf_close(pf_file* f);
// Reads up to count bytes at offset; returns bytes read (short at end of file, 0 on failure).
int32_t pf_read(pf_file* f, int64_t offset, void* buf, int32_t count);
// Writes count bytes at offset, extending the file (gaps read as zeros); returns
// bytes written, 0 on failure.
int32_t pf_write(pf_file* f, int64_t offset, const void* buf, int32_t count);
// File size in bytes (0 when unknown).
int64_t pf_size(pf_file* f);
// Sets the file length; 0 on success, -1 on failure.
int pf_truncate(pf_file* f, int64_t length);
// Waits until what was written to the file lies on the disk itself, so a power
// cut or a crash of the system cannot take it back; 0 on success, -1 on failure.
int pf_sync(pf_file* f);
// Exclusive lock on byte 0, waiting while another process holds it. The lock
// belongs to this open file, not to the process: closing some other handle on the
// same file never drops it, and it goes away when the process dies. 0 / -1.
int pf_lock(pf_file* f);
// Releases that lock; nonzero on success, 0 on failure.
int pf_unlock(pf_file* f);
// Exclusive lock on the one byte at offset (never 0, the byte of pf_lock) without
// waiting: 0 when taken, -1 when another open file holds it or on failure. Like
// pf_lock's it belongs to this open file and goes away when the process dies, so a
// process can tell whether another one still holds what it claimed.
int pf_trylock_byte(pf_file* f, int64_t offset);
// Releases a lock taken by pf_trylock_byte; nonzero on success, 0 on failure.
int pf_unlock_byte(pf_file* f, int64_t offset);

// ---- Failure injection --------------------------------------------------
//
// Tests make file operations fail without a failing disk. While a hook is set,
// every system's file calls first ask pf_fault_allow and do only what it allows:
// pf_read and pf_write all count bytes, fewer (a short transfer that stops there)
// or none (the call fails and changes nothing); the calls that move no bytes
// (count 1) go ahead or, on an answer of 0, fail as the system's call would have
// failed, with the reason "Input/output error" where they give one. The door
// never sets a hook.

constexpr int pf_op_read = 0;
constexpr int pf_op_write = 1;
constexpr int pf_op_truncate = 2;  // count is 1; an answer of 0 fails the call
constexpr int pf_op_sync = 3;      // likewise
constexpr int pf_op_open = 4;      // pf_open, pf_open_read, pf_create_new; likewise (pf_open_error says why)
constexpr int pf_op_lock = 5;      // pf_lock (offset 0) and pf_trylock_byte (its offset); likewise
constexpr int pf_op_fopen = 6;     // pf_fopen; likewise (errno says why)
constexpr int pf_op_probe = 7;     // pf_probe; an answer of 0 makes it pf_unknown (pf_open_error says why)

// Decides how many of count bytes an operation on the file called name (as opened,
// without its directory) at offset may move.
using pf_fault_fn = int32_t (*)(int op, const char* name, int64_t offset, int32_t count);
// Installs the hook (null: every operation runs as asked).
void pf_fault_set(pf_fault_fn hook);
// What each implementation calls before the system does anything: count when no
// hook is set, else the hook's answer held to 0..count.
int32_t pf_fault_allow(int op, const char* name, int64_t offset, int32_t count);
// For the calls given a path: true when the hook fails operation op on the file
// at path (the hook sees its name without the directory).
bool pf_fault_refused(int op, const char* path, int64_t offset);

// ---- Time and paths -----------------------------------------------------

// Current Unix second (UTC), signed 32-bit as stored in the game files.
int32_t plat_now();
// Monotonic millisecond tick; wraps at 2^32, only differences are meaningful.
uint32_t plat_ms();
// Sleeps ms milliseconds; 0 or less only yields.
void plat_sleep(int32_t ms);
// Converts a Unix second to local calendar time; each output only when non-null.
void plat_localtime(int32_t t, int* year, int* month, int* day, int* hour, int* minute,
                    int* second);
// Today's local date as yyyymmdd.
int32_t plat_today();
// 1 when a file or directory of that name exists, else 0.
int plat_exists(const char* path);
// Deletes the file; 0 / -1.
int plat_remove(const char* path);
// What lies at path, not following a symbolic link: dir_missing nothing,
// dir_empty an empty directory, dir_full a directory with something in it,
// dir_other anything else (a file, a link, a device) or what cannot be looked at.
constexpr int dir_missing = 0;
constexpr int dir_empty = 1;
constexpr int dir_full = 2;
constexpr int dir_other = 3;
int plat_dir_state(const char* path);
// Creates the directory (its parent must exist), for the nodes' user and group
// only; 0, or -1 when it could not be made or something lies there already (the
// reason as pf_open_error's).
int plat_make_dir(const char* path);
// The path separator of this system.
char plat_dirsep();
// The system's name as a sysop knows it ("Linux", "Windows", ...), for the banner,
// the usage text and --version.
const char* plat_system_name();
// Directory of the running program file (no trailing separator); "." when unknown
// or longer than buf can hold.
void plat_exe_dir(char* buf, int size);

// ---- Table memory ---------------------------------------------------------

// Zeroed memory for one game table of bytes bytes (at least 1), or null. A large
// table lies in the system's large pages where it offers them, so filling it at
// a session start costs a few page faults instead of one per 4 KB.
void* plat_table_alloc(std::size_t bytes);
// Gives back what plat_table_alloc returned for the same bytes (null allowed).
void plat_table_free(void* p, std::size_t bytes);

// ---- Secrets --------------------------------------------------------------

// PBKDF2 with HMAC-SHA256: out_len bytes derived from the password and salt in
// the given number of rounds. Same bytes on every system. 0 / -1.
int plat_pbkdf2_sha256(const void* pw, int32_t pw_len, const void* salt, int32_t salt_len,
                       uint32_t iterations, void* out, int32_t out_len);
// SHA-256 of count bytes into out[32]. 0 / -1.
int plat_sha256(const void* bytes, int32_t count, uint8_t (&out)[32]);
// Fills buf with count unpredictable bytes from the system's generator. 0 / -1.
int plat_random_bytes(void* buf, int32_t count);
// 1 when the two blocks hold the same bytes, else 0; the time taken does not
// depend on where they differ (comparing a digest must not leak it).
int plat_same_bytes(const void* a, const void* b, int32_t count);

// ---- Test clock ---------------------------------------------------------
//
// Tests make time pass without waiting: once plat_clock_set is called, plat_now and
// plat_ms read a clock of the test's own, and plat_sleep and the link's input wait
// (comm_wait) move that clock on instead of sleeping. The door never sets it.

// Starts (or moves) the test clock to Unix second t; its millisecond tick goes on
// from where the tick stood.
void plat_clock_set(int32_t t);
// Moves the test clock on by ms milliseconds (0 or less: nothing); nothing while
// the real clock is in force.
void plat_clock_advance_ms(int64_t ms);
// Moves the test clock on by secs seconds.
void plat_clock_advance(int32_t secs);
// Back to the system's clock.
void plat_clock_real();
// 1 while the test clock is in force, else 0.
int plat_clock_is_set();

// ---- Caller's link ------------------------------------------------------

// Kinds of caller link.
constexpr int link_console = 0;
constexpr int link_serial = 1;
constexpr int link_socket = 2;

// Takes over the link: one of the link_* kinds. For serial, a handle
// below 0 names a port number (-n) that the door opens itself. 0 ready, -1 unusable.
int comm_open(int type, int32_t handle, int32_t baud);
// Link kind in force.
int comm_type();
// Sends the bytes; failures only mark the link gone. Never raises a signal.
void comm_send(const void* bytes, int32_t count);
// Next received byte 0..255; -1 nothing waiting; -2 the link is gone (sticky).
int comm_poll_byte();
// Waits up to ms for input; 1 input may be waiting, 0 timed out. Never busy-loops.
int comm_wait(int32_t ms);
// Releases what comm_open set up (a port opened by number is closed); the BBS's
// own socket or port handle stays open.
void comm_close();
// The caller's network address as text ("203.0.113.5", "2001:db8::1") when the
// link is a socket to an internet peer: 1 with it in out, 0 otherwise (a console,
// a serial line, a local socket pair).
int comm_peer(char* out, int32_t size);

// ---- Local console ------------------------------------------------------

// Prepares the local terminal: raw keys from standard input when it is a terminal,
// output mirrored to standard output when mirror is set and it is a terminal, and
// hang-up / terminate signals turned into the link's "gone" state.
void con_init(int mirror);
// Sets the local window title (nothing when output is not mirrored).
void con_title(const char* text);
// Renders bytes on the local terminal (nothing when not mirrored); BEL is dropped.
void con_write(const void* bytes, int32_t count);
// Character of the next key press, or -1 when none is waiting.
int con_poll_key();
// 1 when a local console is attached that someone could type on (standard input
// is a terminal), else 0. Asks nothing of con_init.
int con_present();
// Restores the local terminal as con_init found it. Safe to call more than once.
void con_done();
