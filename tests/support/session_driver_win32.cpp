// Session driver on Windows: CreateProcess of the built door, which inherits one
// end of a loopback TCP connection as its -H socket handle, as a BBS hands it over.
#ifdef _WIN32
#include "platform/win32_headers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "support/session_driver.h"
#include "support/session_driver_os.h"

namespace {

// Holds the process handle of each started door under its process id, which is all a zq_node
// carries. spawn adds an entry, and finish waits for the process, takes its exit code, closes the
// handle and removes the entry; node_start and run_zq64 both go through this pair. For a node,
// socket_pair builds the connection from two TCP ends on the loopback interface, and only the
// door's end is made inheritable just before spawn. run_zq64 uses pipes for the three standard
// streams instead.
std::map<int, HANDLE> g_procs;  // process id -> process handle of the doors started

// The door's path in the system's own form: a build directory given as a Unix
// path (Wine) lives on the drive that maps the Unix root.
std::string door_path() {
    std::string p = ZQ64_BIN;
    // For example /build/zq64.exe becomes Z:\build\zq64.exe, while a path that starts with a drive
    // letter only has its slashes turned.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

void wsa_once() {
    // A static local is initialised once, so repeated calls from node_start start Winsock a single
    // time.
    static bool done = [] {
        WSADATA wd;
        return ::WSAStartup(MAKEWORD(2, 2), &wd) == 0;
    }();
    (void)done;
}

// spawn lets the child inherit every inheritable handle, and new sockets are inheritable by
// default. Without this a door would hold copies of the test's own ends.
void no_inherit(SOCKET s) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

// A connected pair over the loopback interface: ours and the door's end.
bool socket_pair(SOCKET& ours, SOCKET& door) {
    ours = door = INVALID_SOCKET;
    SOCKET l = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (l == INVALID_SOCKET) return false;
    no_inherit(l);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then writes the chosen port into a, which connect
    // uses below.
    a.sin_port = 0;
    int len = sizeof a;
    bool ok = ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) == 0 && ::listen(l, 1) == 0;
    if (ok) {
        ours = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ok = ours != INVALID_SOCKET;
        if (ok) no_inherit(ours);
        // One thread can do both sides because the listener's queue completes the connection
        // before accept is called.
        ok = ok && ::connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (ok) door = ::accept(l, nullptr, nullptr);
        ok = ok && door != INVALID_SOCKET;
    }
    ::closesocket(l);
    // accept is the last step that can fail, so on failure there is never a door socket to close.
    if (!ok && ours != INVALID_SOCKET) ::closesocket(ours);
    return ok;
}

// A plain word passes unchanged, say "hi" becomes "say \"hi\"", and an empty argument becomes a
// pair of quotes so that it still counts as one.
std::string quote(const std::string& s) {
    if (!s.empty() && s.find_first_of(" \t\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

// The parent's environment with the entries added (NAME=value), as a block.
std::string environment_with(const std::vector<std::string>& env) {
    std::string block;
    char* all = ::GetEnvironmentStringsA();
    // The system's block is a run of zero-ended strings closed by an empty one, which is where *p
    // ends the loop.
    for (const char* p = all; p && *p; p += std::strlen(p) + 1) block.append(p).push_back('\0');
    if (all) ::FreeEnvironmentStringsA(all);
    for (const auto& e : env) block.append(e).push_back('\0');
    block.push_back('\0');
    return block;
}

// The TRUE makes the handle inheritable, as it must be to serve as a child's standard stream. The
// caller closes it.
HANDLE null_handle() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, 0, nullptr);
}

// Starts the door with the standard handles given; its process id, or -1.
int spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, HANDLE in,
          HANDLE out, HANDLE err) {
    std::string line = quote(door_path());
    for (const auto& a : args) line += " " + quote(a);
    std::string block = environment_with(env);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back('\0');
    // With no program name given, the first word of the command line is the program, hence the
    // quoted path in front. TRUE passes on the standard handles and the door's socket. Without
    // added entries a null block gives the child the parent's environment.
    if (!::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                          env.empty() ? nullptr : block.data(), nullptr, &si, &pi))
        return -1;
    ::CloseHandle(pi.hThread);
    int pid = static_cast<int>(pi.dwProcessId);
    // The open handle keeps the exit code readable after the process ends and its id from being
    // used again.
    g_procs[pid] = pi.hProcess;
    return pid;
}

// Waits at most ms, then kills the process. The 255 given to a killed process is not returned:
// code stays -1. The entry is gone afterwards, so a second call for the same pid also gives -1.
int finish(int pid, DWORD ms) {
    auto it = g_procs.find(pid);
    if (it == g_procs.end()) return -1;
    HANDLE h = it->second;
    int code = -1;
    if (::WaitForSingleObject(h, ms) == WAIT_OBJECT_0) {
        DWORD c = 0;
        if (::GetExitCodeProcess(h, &c)) code = static_cast<int>(c);
    } else {
        ::TerminateProcess(h, 255);
        ::WaitForSingleObject(h, INFINITE);
    }
    ::CloseHandle(h);
    g_procs.erase(it);
    return code;
}

}  // namespace

int64_t driver_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool driver_read_some(zq_node& n, int ms) {
    if (n.fd < 0) return false;
    SOCKET s = static_cast<SOCKET>(n.fd);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // 1500 ms becomes 1 second and 500000 microseconds.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // A time-out is reported as true, since false is kept for the end of the link.
    if (::select(0, &set, nullptr, nullptr, &tv) <= 0) return true;
    char buf[4096];
    int r = ::recv(s, buf, sizeof buf, 0);
    if (r <= 0) return false;
    n.out.append(buf, static_cast<size_t>(r));
    return true;
}

zq_node node_start(const std::vector<std::string>& args, bool with_socket,
                   const std::vector<std::string>& env) {
    // Must come before socket_pair, as no socket call works until Winsock is started.
    wsa_once();
    zq_node n;
    SOCKET ours = INVALID_SOCKET, door = INVALID_SOCKET;
    if (with_socket && !socket_pair(ours, door)) return n;
    std::vector<std::string> full;
    if (with_socket) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(door), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        full.push_back("-H");
        // An inherited handle has the same value in the child, so it can be passed as text.
        full.push_back(std::to_string(static_cast<unsigned long long>(door)));
    }
    full.insert(full.end(), args.begin(), args.end());
    HANDLE nul = null_handle();
    HANDLE err = std::getenv("ZQ64_TEST_SHOW_STDERR") ? ::GetStdHandle(STD_ERROR_HANDLE) : nul;
    n.pid = spawn(full, env, nul, nul, err);
    ::CloseHandle(nul);
    if (with_socket) {
        ::closesocket(door);  // the door has its own copy now
        // If the door did not start, fd stays -1 and later sends and reads return at once.
        if (n.pid > 0) n.fd = static_cast<int>(ours);
        else ::closesocket(ours);
    }
    return n;
}

void node_send(zq_node& n, std::string_view keys) {
    if (n.fd < 0) return;
    const char* p = keys.data();
    int left = static_cast<int>(keys.size());
    while (left > 0) {
        // send may take fewer bytes than offered, so the loop goes on from the first one not
        // taken.
        int w = ::send(static_cast<SOCKET>(n.fd), p, left, 0);
        if (w <= 0) return;
        p += w;
        left -= w;
    }
}

void node_hangup(zq_node& n) {
    // shutdown ends the connection itself, whatever other copies of the socket exist.
    if (n.fd >= 0) {
        ::shutdown(static_cast<SOCKET>(n.fd), SD_BOTH);
        ::closesocket(static_cast<SOCKET>(n.fd));
    }
    n.fd = -1;
}

int node_wait_exit(zq_node& n, int timeout_ms) {
    if (n.pid <= 0) return n.exit_code;
    auto it = g_procs.find(n.pid);
    if (it == g_procs.end()) return n.exit_code;
    int64_t end = driver_now_ms() + timeout_ms;
    // Keep reading while waiting, so a door writing its farewell never blocks.
    while (::WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT && driver_now_ms() < end)
        if (!driver_read_some(n, 20)) ::Sleep(10);
    // With no time to wait, finish either collects the code of a door that has ended or kills one
    // that outlived the deadline, giving -1.
    n.exit_code = finish(n.pid, 0);
    n.pid = -1;
    return n.exit_code;
}

int run_zq64(const std::vector<std::string>& args, std::string* out, std::string* err, const std::string& typed) {
    // All six pipe ends start inheritable, and the three kept here are then taken out. A child
    // holding i_w would never see its own input end.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE o_r, o_w, e_r, e_w, i_r, i_w;
    if (!::CreatePipe(&o_r, &o_w, &sa, 0)) return -1;
    if (!::CreatePipe(&e_r, &e_w, &sa, 0)) return -1;
    if (!::CreatePipe(&i_r, &i_w, &sa, 0)) return -1;
    ::SetHandleInformation(o_r, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(e_r, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(i_w, HANDLE_FLAG_INHERIT, 0);
    // The door does not exist yet, so typed has to fit in the pipe's buffer.
    DWORD put = 0;
    ::WriteFile(i_w, typed.data(), static_cast<DWORD>(typed.size()), &put, nullptr);
    ::CloseHandle(i_w);
    int pid = spawn(args, {}, i_r, o_w, e_w);
    ::CloseHandle(i_r);
    ::CloseHandle(o_w);
    ::CloseHandle(e_w);
    std::string o, e;
    auto drain = [](HANDLE h, std::string* to) {
        char buf[4096];
        DWORD r = 0;
        while (::ReadFile(h, buf, sizeof buf, &r, nullptr) && r > 0) to->append(buf, r);
    };
    // Standard error is drained on its own thread; reading one pipe after the other could leave
    // the door blocked on the full one.
    std::thread t([&] { drain(e_r, &e); });
    drain(o_r, &o);
    t.join();
    ::CloseHandle(o_r);
    ::CloseHandle(e_r);
    // Both streams have ended by now, so the 60 seconds are only for the process to finish. If
    // spawn failed, the drains end at once because no writer is left.
    int code = pid > 0 ? finish(pid, 60000) : -1;
    // Text written to standard output ends its lines in CR LF on Windows; the
    // tests compare lines as the Linux build writes them.
    auto unix_lines = [](std::string s) {
        std::string r;
        for (size_t i = 0; i < s.size(); i++)
            if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
        return r;
    };
    if (out) *out = unix_lines(o);
    if (err) *err = unix_lines(e);
    return code;
}
#endif  // _WIN32
