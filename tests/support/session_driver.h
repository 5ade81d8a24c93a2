// Runs the real zq64 binary as a BBS would: a connected socket inherited by the
// child (-H fd), optional drop file, a game directory, scripted keys, and the exact
// bytes the caller receives.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct zq_node {
    int pid = -1;          // the door process
    int fd = -1;           // our end of the caller's connection
    std::string out;       // every byte received so far
    size_t mark = 0;       // expectations search from here
    int exit_code = -1;    // set by node_wait_exit
    // Telnet callers (telnet_connect): commands are answered and kept out of out.
    bool telnet = false;
    int tn_state = 0;      // 0 data, 1 after IAC, 2 WILL, 3 WONT, 4 DO, 5 DONT, 6 SB, 7 SB IAC
    std::string options;   // every option command received, as "WILL 1" lines
};

// Starts zq64 with args; the connection is inherited as -H <fd> unless with_socket is
// false. env entries ("NAME=value") are added to the child's environment.
zq_node node_start(const std::vector<std::string>& args, bool with_socket = true,
                   const std::vector<std::string>& env = {});
// Sends keys as the caller types them.
void node_send(zq_node& n, std::string_view keys);
// Reads until text appears after the mark (then moves the mark past it); false on
// time-out or when the door closed the connection first.
bool node_expect(zq_node& n, std::string_view text, int timeout_ms = 5000);
// Reads whatever arrives within ms.
void node_drain(zq_node& n, int ms);
// Closes our end (the caller hangs up).
void node_hangup(zq_node& n);
// Waits for the door to exit; returns its exit code (-1 on time-out, then killed).
int node_wait_exit(zq_node& n, int timeout_ms = 10000);
// Received text after the mark with ANSI sequences removed and CR LF turned to LF.
std::string node_text(const zq_node& n);
// Removes ANSI sequences and turns CR LF into LF.
std::string strip_ansi(std::string_view s);
// Connects to a listener on 127.0.0.1:port as a telnet client, retrying until the
// listener is up (at most timeout_ms). The client agrees to the door echoing and
// suppressing go-ahead, refuses any other option, and sends Enter as CR NUL.
// fd is -1 when no connection could be made; pid stays -1 (the listener owns the door).
// from names the IPv4 address the call comes from (another loopback address, say
// "127.0.0.2"); the system chooses when it is null.
zq_node telnet_connect(int port, int timeout_ms = 10000, const char* from = nullptr);
// A TCP port on 127.0.0.1 that nothing listens on right now.
int free_port();
// Writes a DOOR32.SYS for a socket caller in dir, with the BBS security level given.
void write_door32(const std::string& dir, int handle, const std::string& real_name,
                  const std::string& alias, int node, int minutes, int security = 100);
// Runs zq64 without a connection and returns its exit code; stdout/stderr captured
// (lines end in LF, whatever the system writes). typed is what the program reads on
// its standard input (at most a pipe's worth), then the end of input.
int run_zq64(const std::vector<std::string>& args, std::string* out, std::string* err,
             const std::string& typed = "");

// ---- A caller reading his screen as text ------------------------------------

// One caller on one node: the door process and where the reading stopped in his
// screen text (colour sequences removed, CR LF as LF). Going out of scope hangs up
// and waits for the door to end.
struct caller {
    zq_node node;
    size_t seen = 0;
    std::string screen() const;  // the screen text after `seen`
    ~caller();
};

// Waits until text appears on the caller's screen after `seen` and moves past it;
// false on time-out or when the door closed the connection first.
bool see(caller& c, std::string_view text, int timeout_ms = 8000);
// Waits until one of texts appears on the caller's screen after `seen` and moves
// past the one that comes first; its index, or -1 on time-out or when the door
// closed the connection first. For a door whose answer can take several forms.
int see_first(caller& c, std::initializer_list<std::string_view> texts, int timeout_ms = 8000);
// Screen text that arrives within ms (without moving `seen`). For collecting what
// is known to come; never to show that something did not come (use a fence: a key
// or event that is answered, then wait for the answer).
std::string settle(caller& c, int ms);
// Keys the caller types.
void type(caller& c, std::string_view keys);
