/*
 * Decides whether the adb server on the adb port runs from a given adb.exe and, only in that case,
 * asks it to end and waits for its process. EndAdbServerRunningFrom first finds the listener's
 * process in the system's IPv4 listener table. With a process id, it compares that process's
 * program file with folder\adb.exe by volume and file number. Without one, it searches the adb.exe
 * processes whose program is that file and whose command line, parsed by ServedPort, names the
 * port. The request goes out through AskToEnd over a loopback socket, framed by AdbRequest, and
 * then the process handle opened beforehand is waited on.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
#include <winternl.h>
#include <tlhelp32.h>

#include "setupwindow/adb_server_end.h"

#include <vector>

#include "base/adb_port.h"
#include "base/command_line.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"

namespace setupui {

namespace {

constexpr DWORD kIoTimeoutMs = 3000;     // connect, send and the answer, each
constexpr DWORD kEndWaitMs = 10000;      // the server closes its phones' links before it ends
// Upper bound on the listener table's size; a larger demand counts as an unreadable table.
constexpr size_t kMaxListenerTable = 4 * 1024 * 1024;

// The process listening on 127.0.0.1:`port` or any address, from the system's table of IPv4
// listeners; 0 when none is listed or the system gives no owner.
DWORD ListenerPid(int port, bool* listening) {
    *listening = false;
    // Starts at 16 KiB and grows to the size the system reports. It is a loop because the table
    // can grow again between two calls.
    std::vector<char> table(16 * 1024);
    for (;;) {
        DWORD size = (DWORD)table.size();
        DWORD rc = GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (rc == NO_ERROR) break;
        if (rc != ERROR_INSUFFICIENT_BUFFER || size > kMaxListenerTable) {
            zlog::Warn(str::FormatA("adb server check: the table of listening ports cannot be read: %s",
                                    zlog::ErrorText(rc).c_str()));
            return 0;
        }
        table.resize(size);
    }
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        // dwLocalPort keeps the port in network byte order in its low 16 bits, hence the cast and
        // ntohs.
        if (ntohs((u_short)row.dwLocalPort) != port) continue;
        if (row.dwLocalAddr != htonl(INADDR_LOOPBACK) && row.dwLocalAddr != htonl(INADDR_ANY)) continue;
        *listening = true;
        // A row with owner 0 still sets listening, which the caller takes as a server whose owner
        // is not named.
        return row.dwOwningPid;
    }
    return 0;
}

// Whether two paths name the same file: the same volume and file number, so another spelling
// of the install folder (short names, other case, "..") cannot hide it or fake it.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
        // Access 0 opens the file for its attributes only, and full sharing lets it open while the
        // program runs. A file that cannot be opened makes the two paths count as different.
        UniqueFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        return file.Valid() && GetFileInformationByHandle(file.Get(), info);
    };
    BY_HANDLE_FILE_INFORMATION ia = {}, ib = {};
    if (!identity(a, &ia) || !identity(b, &ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::wstring ImagePath(HANDLE process) {
    wchar_t path[MAX_PATH * 2] = L"";
    // size goes in as the buffer's capacity and comes back, on success, as the characters written
    // without the terminating null.
    DWORD size = ARRAYSIZE(path);
    return QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

// The command line of another process, read from its process parameters (Wine has no query for
// it); empty when it cannot be read. At most 32 K characters, as Windows allows.
std::wstring CommandLineOf(HANDLE process) {
    using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    // Looked up once and kept for the life of the process.
    static auto query = (QueryProcess)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 || !basic.PebBaseAddress)
        return std::wstring();
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS params = {};
    SIZE_T got = 0;
    // Two reads: the PEB gives the address of the process parameters, and those give the command
    // line's address and length inside the other process.
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), &got) || !peb.ProcessParameters ||
        !ReadProcessMemory(process, peb.ProcessParameters, &params, sizeof(params), &got))
        return std::wstring();
    // Length counts bytes, not characters, and is a USHORT: at most 65535 bytes, which is 32767
    // characters.
    const USHORT bytes = params.CommandLine.Length;
    if (bytes == 0 || !params.CommandLine.Buffer) return std::wstring();
    std::wstring line(bytes / sizeof(wchar_t), L'\0');
    // A short read gives an empty line, not a part of one.
    if (!ReadProcessMemory(process, params.CommandLine.Buffer, line.data(), bytes, &got) || got != bytes)
        return std::wstring();
    return line;
}

// Where the system names no listener: the process running from `program` that says it serves
// `port`, or 0 when none does.
DWORD ServerProcessRunningFrom(const std::wstring& program, int port) {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return 0;
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL ok = Process32FirstW(snapshot.Get(), &entry); ok; ok = Process32NextW(snapshot.Get(), &entry)) {
        // The name is matched first, without regard to case, so most processes are skipped without
        // being opened; PROCESS_VM_READ is what CommandLineOf needs.
        if (_wcsicmp(entry.szExeFile, L"adb.exe") != 0) continue;
        UniqueHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
        if (!process.Valid()) continue;
        std::wstring image = ImagePath(process.Get());
        if (!image.empty() && SameFile(image, program) && ServedPort(CommandLineOf(process.Get())) == port)
            return entry.th32ProcessID;
    }
    return 0;
}

bool WaitSocket(SOCKET s, bool write) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // 3000 ms becomes 3 s and 0 µs.
    timeval tv = {(long)(kIoTimeoutMs / 1000), (long)(kIoTimeoutMs % 1000) * 1000};
    // Winsock ignores the first argument. The result is true only when the one socket is ready
    // before the timeout; a nonblocking connect that fails is reported in exceptfds, which is not
    // watched, so it shows up as a timeout.
    return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv) == 1;
}

// Sends host:kill to the server on `port` and reads its "OKAY", each step bounded.
bool AskToEnd(int port) {
    WSADATA data;
    // Each call starts and ends its own Winsock use, so it works whether or not the caller started
    // Winsock.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    bool ok = false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        u_long nonBlocking = 1;
        // Nonblocking, so connect returns at once and every step is bounded by WaitSocket instead
        // of by the system's own timeouts.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons((u_short)port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The result is ignored because WSAEWOULDBLOCK is expected here; the writability wait
        // below tells whether the connection was made.
        connect(s, (sockaddr*)&addr, sizeof(addr));
        const std::string request = AdbRequest("host:kill");
        char answer[4] = {};
        size_t got = 0;
        if (WaitSocket(s, true) && send(s, request.data(), (int)request.size(), 0) == (int)request.size()) {
            // recv may deliver fewer bytes than asked for. Reading goes on until the four answer
            // bytes are in, the server closes (n == 0), an error comes, or a 3 s wait passes.
            while (got < sizeof(answer) && WaitSocket(s, false)) {
                int n = recv(s, answer + got, (int)(sizeof(answer) - got), 0);
                if (n <= 0) break;
                got += (size_t)n;
            }
        }
        // Anything but exactly "OKAY", such as "FAIL" or a short answer, counts as refused.
        ok = got == sizeof(answer) && memcmp(answer, "OKAY", 4) == 0;
        closesocket(s);
    }
    WSACleanup();
    return ok;
}

}  // namespace

int ServedPort(const std::wstring& commandLine) {
    std::vector<std::wstring> args = cmdline::SplitArguments(commandLine);
    if (args.empty()) return 0;
    args.erase(args.begin());  // the program
    bool server = false;
    // Without -P or -L the server serves adb's default port.
    int port = adbport::kDefaultPort;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        // "fork-server" anywhere in the line marks a server; a line without it gives 0, whatever
        // port it names.
        if (a == L"fork-server") server = true;
        bool hasValue = i + 1 < args.size();
        // ++i consumes the value so it is not read as an option itself; the last -P or -L wins.
        // Example: "adb -L tcp:5037 fork-server server" leaves [-L, tcp:5037, fork-server, server]
        // and gives 5037.
        if (a == L"-P" && hasValue) {
            port = adbport::ParsePort(str::WideToUtf8(args[++i]).c_str());
            // A value that ParsePort maps to the default port while its text is not "5037" makes
            // the whole line count as naming no port.
            if (port == adbport::kDefaultPort && args[i] != L"5037") return 0;
        } else if (a == L"-L" && hasValue) {
            const std::wstring& spec = args[++i];
            // Only a "tcp:" listen spec names a port. The number is taken after the last ":", so
            // "tcp:localhost:5037" gives 5037.
            if (spec.rfind(L"tcp:", 0) != 0) return 0;
            std::wstring number = spec.substr(spec.rfind(L':') + 1);
            port = adbport::ParsePort(str::WideToUtf8(number).c_str());
            if (port == adbport::kDefaultPort && number != L"5037") return 0;
        }
    }
    return server ? port : 0;
}

// Lowercase hex: a 26-character service gives "001a".
std::string AdbRequest(const std::string& service) { return str::FormatA("%04x", (unsigned)service.size()) + service; }

AdbServerEnd EndAdbServerRunningFrom(const std::wstring& folder) {
    const int port = adbport::ServerPort();
    const std::wstring ours = folder + L"\\adb.exe";
    bool listening = false;
    const DWORD pid = ListenerPid(port, &listening);
    // Nothing listening needs no process lookup.
    if (!listening) return AdbServerEnd::NoServer;
    UniqueHandle process;
    if (pid != 0) {
        // The query right lets the program's path be read, and SYNCHRONIZE is for the wait after
        // host:kill. Holding the handle from here keeps that wait on this very process.
        process.Reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
        std::wstring image = process.Valid() ? ImagePath(process.Get()) : std::wstring();
        // A program that cannot be read, for example because the process could not be opened, is
        // left alone rather than guessed at; GetLastError tells why.
        if (image.empty()) {
            zlog::Info(str::FormatA("adb server on port %d left running: the program of its process %lu cannot be read: %s",
                                    port, pid, zlog::ErrorText(GetLastError()).c_str()));
            return AdbServerEnd::OwnerUnknown;
        }
        // Compared by file identity, so another spelling of the install folder still matches.
        if (!SameFile(image, ours)) {
            zlog::Info(str::Format(L"adb server on port %d left running: it runs from %ls, not %ls", port, image.c_str(),
                                   ours.c_str()));
            return AdbServerEnd::NotOurs;
        }
    } else {
        // The system names no owner: ours is a process of our adb.exe that serves this port.
        DWORD own = ServerProcessRunningFrom(ours, port);
        // Only SYNCHRONIZE is needed: the search already checked the program and the port.
        if (own) process.Reset(OpenProcess(SYNCHRONIZE, FALSE, own));
        if (!process.Valid()) {
            zlog::Info(str::Format(L"adb server on port %d left running: no process of %ls serves that port", port,
                                   ours.c_str()));
            return AdbServerEnd::NotOurs;
        }
    }
    if (!AskToEnd(port)) {
        zlog::Warn(str::Format(L"adb server on port %d running from %ls did not take host:kill", port, ours.c_str()));
        return AdbServerEnd::DidNotEnd;
    }
    // Waits on the process, not on the port: a running process keeps its program file in use, so
    // only an ended one lets adb.exe be removed.
    if (WaitForSingleObject(process.Get(), kEndWaitMs) != WAIT_OBJECT_0) {
        zlog::Warn(str::Format(L"adb server on port %d running from %ls took host:kill but still runs after %lu ms", port,
                               ours.c_str(), kEndWaitMs));
        return AdbServerEnd::DidNotEnd;
    }
    zlog::Info(str::Format(L"adb server on port %d running from %ls ended by host:kill", port, ours.c_str()));
    return AdbServerEnd::Ended;
}

const wchar_t* AdbServerEndWord(AdbServerEnd end) {
    switch (end) {
        case AdbServerEnd::NoServer: return L"none";
        case AdbServerEnd::OwnerUnknown: return L"unknown";
        case AdbServerEnd::NotOurs: return L"other";
        case AdbServerEnd::Ended: return L"ended";
        case AdbServerEnd::DidNotEnd: return L"failed";
    }
    // Reached only for a value outside the enumerators, which counts as failed.
    return L"failed";
}

}  // namespace setupui
