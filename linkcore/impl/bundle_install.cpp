/*
 * Installs a base APK and its splits through one package-manager session, choosing per phone
 * between streaming each APK over an exec: channel and copying it to a temporary file first.
 * InstallApkSet checks the local files and the phone's SDK, creates the session through Step,
 * hands each APK to StreamWrite or PushWrite, then commits or abandons the session. Each step
 * opens its own AdbConnection; link failures become INSTALL_FAILED_* codes through
 * CodeForLinkFailure, while the phone's text is judged by Verdict. The only state shared between
 * calls is TemporaryPath's atomic counter.
 */
#include "linkcore/impl/bundle_install.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "base/handles.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/impl/device_ops.h"
#include "linkcore/impl/sync_push.h"
#include "linkcore/linkcore.h"

namespace zum {
namespace linkcore {

namespace {

// The package manager may take minutes over a big app (dex optimisation).
constexpr int kInstallStallFactor = 10;
// Used for short questions and cleanup: features, the SDK level, abandon and rm.
constexpr int kQuickTimeoutMs = 5000;
constexpr DWORD kStreamChunk = 256 * 1024;

// ok keeps PmResult's default false, so this is always a failure carrying only the code.
PmResult Failed(const std::string& code) {
    PmResult r;
    r.message = code;
    return r;
}

// A refusal carries the server's text; "offline" or "unauthorized" in it means the phone is listed
// but unusable, any other refusal that it is not found. Errors not named here map to NOTRESPONSE.
const char* CodeForLinkFailure(const AdbConnection& c) {
    switch (c.Error()) {
    case AdbError::NoServer: return "INSTALL_FAILED_DEVICE_NOTFOUND";
    case AdbError::Refused:
        if (c.FailMessage().find("offline") != std::string::npos ||
            c.FailMessage().find("unauthorized") != std::string::npos)
            return "INSTALL_FAILED_DEVICE_OFFLINE";
        return "INSTALL_FAILED_DEVICE_NOTFOUND";
    case AdbError::Protocol: return "INSTALL_FAILED_ERROR_PROTOCOL_FAILURE";
    default: return "INSTALL_FAILED_DEVICE_NOTRESPONSE";
    }
}

// Returns the leading space itself so callers append it directly; any other location adds no flag.
std::string LocationFlag(int location) {
    switch (location) {
    case kInstallExternal: return " -s";
    case kInstallInternal: return " -f";
    default: return "";
    }
}

// A name of our own for an APK copied to the phone, unique across threads and processes.
std::string TemporaryPath(size_t index) {
    // The process id and this counter keep names apart across processes and calls; index adds the
    // APK's place in the set.
    static std::atomic<unsigned> counter{0};
    char name[112];
    snprintf(name, sizeof(name), "/data/local/tmp/linkcore_set_%lu_%u_%u.apk", GetCurrentProcessId(), ++counter,
             (unsigned)index);
    return name;
}

bool FileSize(const std::wstring& path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A directory or an unreadable path counts as no file; the size joins the two 32-bit halves.
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return true;
}

// The phone's adb features ("shell_v2,cmd,stat_v2,..."), empty when unknown.
std::string Features(const std::string& serial) {
    AdbConnection c;
    c.SetTimeout(kQuickTimeoutMs);
    std::string features;
    // Any failure leaves features empty, so HasFeature finds no "cmd" and the pushed path is
    // taken.
    if (c.Connect() && c.Request("host-serial:" + serial + ":features")) c.ReadHexString(&features);
    return features;
}

bool HasFeature(const std::string& features, const std::string& name) {
    size_t start = 0;
    // Matches whole comma-separated items, so "cmd" does not match "cmdx"; start <= size lets the
    // item after the last comma be checked too.
    while (start <= features.size()) {
        size_t comma = features.find(',', start);
        if (comma == std::string::npos) comma = features.size();
        if (features.compare(start, comma - start, name) == 0) return true;
        start = comma + 1;
    }
    return false;
}

// The package manager's answer to one step; install-create and install-write say more after
// the word ("Success: streamed 563 bytes").
PmResult Verdict(const std::string& out) {
    PmResult r = ParsePmResult(out);
    // rfind(..., 0) is a prefix test: "Success: streamed 563 bytes" is not the bare "Success"
    // ParsePmResult wants, so it is marked ok here while its message keeps the full line.
    if (!r.ok && r.message.rfind("Success", 0) == 0) r.ok = true;
    if (r.message.empty()) r.message = "INSTALL_FAILED_ERROR_PROTOCOL_FAILURE";
    return r;
}

// One package manager step: its verdict, or the engine's code when the link failed.
PmResult Step(const std::string& serial, const std::string& service, int timeoutMs, std::string* raw = nullptr) {
    AdbConnection c;
    c.SetTimeout(timeoutMs);
    std::string out;
    // raw is filled only when the link held, which lets InstallApkSet read the session id even
    // from an answer Verdict did not accept.
    if (!c.OpenService(serial, service) || !c.ReadToEnd(&out)) return Failed(CodeForLinkFailure(c));
    if (raw) *raw = out;
    return Verdict(out);
}

// Streams the APK into the session: the command reads exactly SIZE bytes from its input.
PmResult StreamWrite(const std::string& serial, const std::string& command, const std::wstring& apk, uint64_t size) {
    UniqueFile file(CreateFileW(apk.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return Failed("INSTALL_FAILED_PACKAGE_USAGE_FAILED");
    AdbConnection c;
    c.SetTimeout(StallTimeoutMs() * kInstallStallFactor);
    if (!c.OpenService(serial, "exec:" + command)) return Failed(CodeForLinkFailure(c));
    std::unique_ptr<char[]> buf(new char[kStreamChunk]);
    for (uint64_t left = size; left > 0;) {
        // With 256 KiB chunks a 600 KiB APK goes as 256, 256 and 88 KiB; want never reaches past
        // size.
        DWORD want = left < kStreamChunk ? (DWORD)left : kStreamChunk, got = 0;
        // got == 0 before size bytes are sent means the file is shorter than measured, and the
        // command, which waits for exactly SIZE bytes, could not finish.
        if (!ReadFile(file.Get(), buf.get(), want, &got, nullptr) || got == 0) return Failed("INSTALL_FAILED_PACKAGE_USAGE_FAILED");
        if (!c.WriteAll(buf.get(), got)) return Failed(CodeForLinkFailure(c));
        left -= got;
    }
    std::string out;
    if (!c.ReadToEnd(&out)) return Failed(CodeForLinkFailure(c));
    return Verdict(out);
}

// Copies the APK to the phone, writes it into the session from there and removes the copy.
PmResult PushWrite(const std::string& serial, const std::string& pm, int session, const std::string& name,
                   const std::wstring& apk, size_t index) {
    std::string remote = TemporaryPath(index);
    std::string phoneMessage, ignored;
    // The rm below runs on every path, including after a failed push.
    int pushed = PushItems(serial, {{apk, remote}}, &phoneMessage);
    PmResult r;
    if (pushed == kPushOk) {
        // PushWrite is reached only without cmd, so pm is "pm" here; the session reads the pushed
        // copy by its shell-quoted path.
        r = Step(serial, "shell:" + pm + " install-write " + std::to_string(session) + " " + name + " " + ShellQuote(remote),
                 StallTimeoutMs() * kInstallStallFactor);
    } else if (pushed == kPushRefused && phoneMessage.find("No space") != std::string::npos) {
        r.message = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    } else {
        r.message = pushed == kPushNoServer || pushed == kPushNoDevice ? "INSTALL_FAILED_DEVICE_NOTFOUND"
                    : pushed == kPushBroken                           ? "INSTALL_FAILED_DEVICE_NOTRESPONSE"
                                                                      : "INSTALL_FAILED_PACKAGE_USAGE_FAILED";
    }
    RunService(serial, "shell:rm -f " + ShellQuote(remote), &ignored, kQuickTimeoutMs);
    return r;
}

}  // namespace

int ParseSessionId(std::string_view text) {
    // Success: created install session [1234]
    size_t at = text.find("Success: created install session [");
    if (at == std::string_view::npos) return -1;
    // begin sits just past the '['. At most nine digits keep the id within int: 999999999 is below
    // 2^31.
    size_t begin = text.find('[', at) + 1, end = text.find(']', begin);
    if (end == std::string_view::npos || end == begin || end - begin > 9) return -1;
    int id = 0;
    for (size_t i = begin; i < end; ++i) {
        // "Success: created install session [1234]" gives 1234; "[12a]" or "[]" gives -1.
        if (text[i] < '0' || text[i] > '9') return -1;
        id = id * 10 + (text[i] - '0');
    }
    return id;
}

PmResult InstallApkSet(const std::string& serial, const std::vector<std::wstring>& apks, bool replace, int location) {
    std::vector<uint64_t> sizes(apks.size());
    for (size_t i = 0; i < apks.size(); ++i) {
        // Every file is checked before the phone is asked anything, so a missing split fails
        // without creating a session.
        if (!FileSize(apks[i], &sizes[i])) return Failed("INSTALL_FAILED_PACKAGE_USAGE_FAILED");
    }
    if (apks.empty()) return Failed("INSTALL_FAILED_PACKAGE_USAGE_FAILED");

    std::string sdkText;
    // When getprop cannot run, a shell:true connection is opened only to learn why, so the code
    // tells a missing, offline or silent phone apart.
    if (!RunService(serial, "shell:getprop ro.build.version.sdk", &sdkText, kQuickTimeoutMs)) {
        AdbConnection probe;
        probe.SetTimeout(kQuickTimeoutMs);
        probe.OpenService(serial, "shell:true");
        return Failed(CodeForLinkFailure(probe));
    }
    // atoi stops at the newline, so "34\n" gives 34; empty or non-numeric output gives 0 and
    // counts as too old.
    if (atoi(sdkText.c_str()) < kFirstSessionSdk) return Failed("INSTALL_FAILED_OLDER_SDK");

    bool streamed = HasFeature(Features(serial), "cmd");
    std::string pm = streamed ? "cmd package" : "pm";
    std::string answer;
    // Creation uses the plain stall timeout; only the writes and the commit get the longer one.
    PmResult created = Step(serial, (streamed ? "exec:" : "shell:") + pm + " install-create" + (replace ? " -r" : "") +
                                        LocationFlag(location),
                            StallTimeoutMs(), &answer);
    int session = ParseSessionId(answer);
    // A session number is what counts: a create reported ok without one is a protocol failure, and
    // a failed create is returned as the phone worded it.
    if (session < 0) return created.ok ? Failed("INSTALL_FAILED_ERROR_PROTOCOL_FAILURE") : created;

    std::string id = std::to_string(session);
    for (size_t i = 0; i < apks.size(); ++i) {
        // Names run "0_base", "1_split", "2_split", keeping each APK distinct within the session.
        std::string name = std::to_string(i) + (i == 0 ? "_base" : "_split");
        PmResult written = streamed ? StreamWrite(serial, pm + " install-write -S " + std::to_string(sizes[i]) + " " + id +
                                                              " " + name + " -", apks[i], sizes[i])
                                    : PushWrite(serial, pm, session, name, apks[i], i);
        if (!written.ok) {
            std::string ignored;
            // The abandon's own answer is ignored; the write's failure is what the caller gets.
            RunService(serial, "shell:" + pm + " install-abandon " + id, &ignored, kQuickTimeoutMs);
            return written;
        }
    }
    // The commit's verdict is the result of the whole install, and it gets the long timeout
    // because the package manager may take minutes here.
    return Step(serial, (streamed ? "exec:" : "shell:") + pm + " install-commit " + id,
                StallTimeoutMs() * kInstallStallFactor);
}

}  // namespace linkcore
}  // namespace zum
