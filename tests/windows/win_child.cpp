// The lock-holding second node and the pipes to it.
#include "win_child.h"

#include <cstring>

#include "platform/platform.h"

namespace {

bool write_all(HANDLE h, const char* text) {
    DWORD w = 0;
    return ::WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &w, nullptr) != 0;
}

}  // namespace

int hold_lock_child(const char* path) {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    pf_file* f = pf_open(path, 1);
    // Ending before "locked" is written closes the pipe, so the parent's line() returns an empty
    // string instead of waiting forever.
    if (!f || pf_lock(f) != 0) return 2;
    write_all(out, "locked\n");
    char c = 0;
    DWORD r = 0;
    ::ReadFile(in, &c, 1, &r, nullptr);  // any byte, or the parent gone
    // Written while the lock is still held: the parent may read this before pf_unlock has run, so
    // it must wait on the lock itself.
    write_all(out, "unlocking\n");
    int ok = pf_unlock(f);
    pf_close(f);
    return ok ? 0 : 3;
}

bool win_child::start(const std::string& args) {
    char self[MAX_PATH];
    if (!::GetModuleFileNameA(nullptr, self, MAX_PATH)) return false;
    // Both pipes start out inheritable; the parent's ends are then taken out of inheritance, or
    // the child would hold a writer to its own input and never see it end.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_r, in_w, out_r, out_w;
    if (!::CreatePipe(&in_r, &in_w, &sa, 0)) return false;
    if (!::CreatePipe(&out_r, &out_w, &sa, 0)) return false;
    ::SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r;
    si.hStdOutput = out_w;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string line = std::string("\"") + self + "\" " + args;
    PROCESS_INFORMATION pi{};
    BOOL ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ::CloseHandle(in_r);
    ::CloseHandle(out_w);
    // Stored even when the start failed, so that the destructor closes them.
    to = in_w;
    from = out_r;
    if (!ok) return false;
    ::CloseHandle(pi.hThread);
    proc = pi.hProcess;
    return true;
}

// Reads byte by byte so that nothing after the newline is lost to the next call. Blocks without a
// time limit.
std::string win_child::line() {
    std::string s;
    char c;
    DWORD r = 0;
    while (::ReadFile(from, &c, 1, &r, nullptr) && r == 1 && c != '\n') s += c;
    return s;
}

void win_child::say(const char* text) {
    write_all(to, text);
}

int win_child::finish(DWORD ms) {
    if (!proc) return -1;
    if (::WaitForSingleObject(proc, ms) != WAIT_OBJECT_0) {
        kill();
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(proc, &code);
    return static_cast<int>(code);
}

// TerminateProcess only begins the ending; the wait makes sure the process is gone on return. proc
// stays open for the destructor to close.
void win_child::kill() {
    if (!proc) return;
    ::TerminateProcess(proc, 99);
    ::WaitForSingleObject(proc, INFINITE);
}

win_child::~win_child() {
    if (proc) {
        kill();
        ::CloseHandle(proc);
    }
    if (to) ::CloseHandle(to);
    if (from) ::CloseHandle(from);
}

// Wine's ntdll exports this function, the one in Windows does not.
bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
