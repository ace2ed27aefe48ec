/*
 * Reads the test fixture's settings from environment variables and converts paths between their
 * Linux form and the "Z:" form that Wine shows. It runs Linux commands by writing a bash script
 * that records its own exit code in a file, then polling for that file. Script, SetState and the
 * ExtraPhone methods all build command lines for phone.sh or phone_state.py and pass them through
 * Bash. An ExtraPhone starts its phone when constructed, and disconnects and stops it when
 * destroyed.
 */
#include "tests/linkcore/sim_phone.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/test_support.h"

namespace sim {

// Returns an empty string when the variable is unset or its value does not fit in the buffer. In
// that second case GetEnvironmentVariableA returns the size it needs, which is at least the
// buffer's size.
static std::string Env(const char* name) {
    char value[1024] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
    return n > 0 && n < sizeof(value) ? std::string(value) : std::string();
}

// The fixture's paths are Linux paths, sometimes already given with Wine's "Z:".
static std::string LinuxPath(std::string path) {
    // Example: "Z:\tmp\st" loses its two-character drive prefix and becomes "/tmp/st".
    if (path.size() > 1 && path[1] == ':') path = path.substr(2);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string Serial() { return Env("MINIZUM_SIM_PHONE_SERIAL"); }
std::string PhoneDir() { return LinuxPath(Env("MINIZUM_SIM_PHONE_DIR")); }
// Gives 0 when the variable is unset, because atoi of an empty string is 0.
int ServerPort() { return atoi(Env("ANDROID_ADB_SERVER_PORT").c_str()); }
static std::string State() { return LinuxPath(Env("MINIZUM_SIM_STATE")); }
static std::string ScriptPath() { return LinuxPath(Env("MINIZUM_SIM_SCRIPT")); }

static std::wstring Widen(const std::string& utf8) {
    // The first call only measures the length in wide characters and the second call fills the
    // string. An empty input gives an empty result.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), wide.data(), n);
    return wide;
}

std::wstring WindowsPath(const std::string& linuxPath) {
    std::wstring wide = Widen(linuxPath);
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    // Example: "/tmp/st/x.sh" becomes L"Z:\tmp\st\x.sh".
    return L"Z:" + wide;
}

std::wstring PhoneFile(const std::string& dir, const std::string& phonePath) {
    // A slash is added only when phonePath lacks a leading one. Dir "/st/p" with "sdcard/x" or
    // "/sdcard/x" both give L"Z:\st\p\fs\sdcard\x".
    return WindowsPath(dir + "/fs" + (phonePath.empty() || phonePath[0] != '/' ? "/" : "") + phonePath);
}

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    // Each single quote closes the quoted run, adds an escaped quote and reopens it, so the word
    // stays one shell argument.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Bash(const std::string& commandLine, DWORD timeoutMs) {
    // The process id plus this counter give each call its own file names, even when threads call
    // Bash at the same time.
    static LONG counter = 0;
    std::string base = State() + "/engine_test_" + std::to_string(GetCurrentProcessId()) + "_" +
                       std::to_string(InterlockedIncrement(&counter));
    // Output goes to .log and the exit status to .tmp. Renaming .tmp to .done last means .done
    // only appears once the status has been fully written.
    std::string script = commandLine + " >" + Quote(base + ".log") + " 2>&1\necho $? >" + Quote(base + ".tmp") +
                         "\nmv " + Quote(base + ".tmp") + " " + Quote(base + ".done") + "\n";
    if (!testing_support::WriteFileText(WindowsPath(base + ".sh"), script)) return -1;
    // Wine runs a Linux program but gives no handle to wait on: the script's own file says when it is done.
    std::wstring command = L"Z:\\usr\\bin\\bash " + Widen(base + ".sh");
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // The handles are closed at once because Wine gives nothing to wait on; completion is detected
    // through the .done file.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    std::wstring done = WindowsPath(base + ".done");
    int code = -1;
    // code stays -1 when .done does not appear within timeoutMs.
    if (testing_support::WaitUntil([&] { return testing_support::FileExists(done); }, timeoutMs))
        code = atoi(testing_support::ReadFileText(done).c_str());
    if (code != 0) fprintf(stderr, "%s: %s\n", commandLine.c_str(), testing_support::ReadFileText(WindowsPath(base + ".log")).c_str());
    for (const char* ext : {".sh", ".log", ".done"}) DeleteFileW(WindowsPath(base + ext).c_str());
    return code;
}

int Script(const std::string& args, DWORD timeoutMs) {
    return Bash("bash " + Quote(ScriptPath()) + " --state " + Quote(State()) + " " + args, timeoutMs);
}

bool SetState(const std::string& dir, const std::string& key, const std::string& json) {
    // Takes everything up to and including the last '/' of the script's path. With no '/', rfind
    // gives npos, npos + 1 wraps to 0, and the result is just "phone_state.py".
    std::string tool = ScriptPath().substr(0, ScriptPath().rfind('/') + 1) + "phone_state.py";
    return Bash("python3 " + Quote(tool) + " " + Quote(dir) + " set " + Quote(key) + " " + Quote(json)) == 0;
}

int CountInLog(const std::string& phoneName, const std::string& text) {
    std::string log = testing_support::ReadFileText(WindowsPath(State() + "/phone_" + phoneName + ".log"));
    int count = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

ExtraPhone::ExtraPhone(int port, const std::string& options) : port_(port) {
    // The folder is cleared first so that nothing left from an earlier run reaches the new phone.
    // started_ is true only when phone-start exits with 0.
    Bash("rm -rf " + Quote(Dir()));
    started_ = Script("phone-start " + Name() + " " + std::to_string(port) + " " + Quote(Dir()) + " " + options) == 0;
}

ExtraPhone::~ExtraPhone() {
    // The phone is disconnected from the server before it is stopped. Both calls run even if the
    // phone never started.
    Script("disconnect " + std::to_string(ServerPort()) + " " + std::to_string(port_));
    Script("phone-stop " + Name());
}

bool ExtraPhone::Connect(const std::string& state) {
    return Script("connect " + std::to_string(ServerPort()) + " " + std::to_string(port_) + " " + state) == 0;
}

std::string ExtraPhone::Dir() const { return State() + "/" + Name(); }

}  // namespace sim
