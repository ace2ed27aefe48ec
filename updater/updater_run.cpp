#include "updater/updater_run.h"

#include <windows.h>

#include "base/folders.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/process.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "shell/settings.h"
#include "updater/fetch.h"
#include "updater/main_program.h"
#include "updater/release_offer.h"
#include "updater/start_detached.h"
#include "updater/version.h"

namespace update {

const wchar_t kPollEnvironment[] = L"MINIZUM_UPDATER_POLL_MS";

namespace {

const wchar_t kUpdaterMutex[] = L"Minizum2UpdaterOnlyOne";
const wchar_t kAnswerName[] = L"latest.json";
const wchar_t kSetupPrefix[] = L"minizum-setup-";
constexpr DWORD kHandOverWaitMs = 30000;        // the copy waits this long for the original to end
constexpr DWORD kMainProgramWaitMs = 86400000;  // a day; the next start of the program starts over
constexpr DWORD kSetupRunMs = 600000;

struct Installation {
    std::wstring version, folder, channel;
};

std::wstring UpdateFolder() { return folders::DataFolder() + L"update\\"; }

bool ReadInstallation(Installation& inst) {
    inst.version = ReadProductValue(L"CurrentVersion");
    inst.folder = ReadProductValue(L"Install");
    inst.channel = ReadProductValue(L"Source");
    if (inst.channel.empty()) inst.channel = L"unknown";
    if (inst.version.empty() || inst.folder.empty()) {
        zlog::Info("no \"CurrentVersion\" or \"Install\" value (not an installed program): nothing to do");
        return false;
    }
    return true;
}

DWORD PollInterval() {
    wchar_t text[32] = L"";
    DWORD n = GetEnvironmentVariableW(kPollEnvironment, text, 32);
    int ms = n > 0 && n < 32 ? _wtoi(text) : 0;
    return ms > 0 ? (DWORD)ms : 3000;
}

std::string ReadSmallFile(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string text(kMaxAnswerBytes + 1, '\0');
    DWORD n = 0;
    if (!ReadFile(file.Get(), text.data(), (DWORD)text.size(), &n, nullptr)) n = 0;
    text.resize(n);
    return text;
}

void DeleteWithPart(const std::wstring& path) {
    DeleteFileW(path.c_str());
    DeleteFileW((path + L".part").c_str());
}

// Setup programs of earlier offers, finished or not, are of no more use.
void DeleteOtherSetups(const std::wstring& keep) {
    for (const auto& path : folders::ListEntries(UpdateFolder(), std::wstring(kSetupPrefix) + L"*", folders::ListKind::FilesOnly)) {
        if (!str::EqualsNoCase(path, keep) && !str::EqualsNoCase(path, keep + L".part")) DeleteFileW(path.c_str());
    }
}

constexpr int kCopyStartAttempts = 3;
constexpr DWORD kCopyStartPauseMs = 500;

// The running updater is the original in the install folder: it copies itself into "update\",
// starts the copy and ends. The copy inherits the updater mutex, so the mutex exists without a
// break and no second updater starts in between; it owns it once the original has ended.
int HandOver(const std::wstring& self) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    UniqueHandle mutex(CreateMutexW(&inheritable, TRUE, kUpdaterMutex));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        zlog::Info("another updater runs: ending");
        return 0;
    }
    std::wstring copy = UpdateFolder() + L"minizum2updater.exe";
    if (!folders::MakeFolders(copy) || !CopyFileW(self.c_str(), copy.c_str(), FALSE)) {
        zlog::Error(str::Format(L"cannot copy the updater to %ls: ", copy.c_str()) +
                    str::Utf8ToWide(zlog::ErrorText(GetLastError())));
        return 1;
    }
    // A program just written may be held for a moment (a virus scanner reading it; under Wine the
    // start now and then fails with an internal error): a failed start is tried twice more.
    unsigned long error = 0;
    bool started = false;
    for (int attempt = 1; attempt <= kCopyStartAttempts && !started; ++attempt) {
        if (attempt > 1) {
            zlog::Warn(str::Format(L"starting the updater's copy %ls failed (%hs); trying again", copy.c_str(),
                                   zlog::ErrorText(error).c_str()));
            Sleep(kCopyStartPauseMs);
        }
        started = StartDetached(copy, L"", true, error);
    }
    if (!started) {
        zlog::Error(str::Format(L"cannot start the updater's copy %ls: ", copy.c_str()) +
                    str::Utf8ToWide(zlog::ErrorText(error)));
        return 1;
    }
    zlog::Info(str::Format(L"started the updater's copy %ls", copy.c_str()));
    return 0;
}

// The catalogue's offer, when it has a newer release for this installation.
bool AskForOffer(const Installation& inst, ReleaseOffer& offer) {
    std::wstring url = ApiServer() + L"/api/v1/client/latest?channel=" + str::PercentEncode(inst.channel) +
                       L"&version=" + str::PercentEncode(inst.version);
    std::wstring answer = UpdateFolder() + kAnswerName;
    DeleteWithPart(answer);  // an answer is never resumed
    FetchLimits limits;
    limits.idleMs = 30000;
    limits.totalMs = 60000;
    limits.maxBytes = kMaxAnswerBytes;
    FetchResult got = FetchToFile(url, UpdateFolder(), kAnswerName, limits);
    std::string text = got.end == FetchEnd::Complete ? ReadSmallFile(answer) : std::string();
    DeleteWithPart(answer);
    if (got.end != FetchEnd::Complete && got.status == 204) {
        // The catalogue's "nothing newer": an answer without content, of which nothing is saved.
        zlog::Info(L"no newer release offered by " + url + L" (HTTP 204)");
        return false;
    }
    if (got.end != FetchEnd::Complete) {
        zlog::Warn(L"asking " + url + L" for a newer release failed: " + str::Utf8ToWide(got.why));
        return false;
    }
    if (text.empty()) {
        zlog::Info(L"no newer release offered by " + url);
        return false;
    }
    std::string why;
    if (!ParseReleaseOffer(text, offer, why)) {
        zlog::Warn(L"the answer of " + url + L" is no release offer: " + str::Utf8ToWide(why));
        return false;
    }
    std::string installed = str::WideToUtf8(inst.version);
    if (!IsNewer(offer.version, installed)) {
        zlog::Info("offered version " + offer.version + " is not newer than the installed " + installed + ": no update");
        return false;
    }
    zlog::Info("offered version " + offer.version + " (" + std::to_string(offer.size) + " bytes) from " + offer.url);
    return true;
}

// Whether the open file is the offered one; the reason for the log when not.
bool HandleMatches(const ReleaseOffer& offer, HANDLE file, std::string& why) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) return why = "the file cannot be read", false;
    if ((uint64_t)size.QuadPart != offer.size)
        return why = "size mismatch: " + std::to_string(size.QuadPart) + " bytes, " + std::to_string(offer.size) + " offered",
               false;
    std::string digest = Sha256OfHandle(file, why);
    if (digest.empty()) return false;
    if (HexLower(digest) != offer.sha256)
        return why = "SHA-256 mismatch: " + HexLower(digest) + ", " + offer.sha256 + " offered", false;
    return true;
}

// Whether the file at `path` is the offered one; the reason for the log when not.
bool FileMatches(const ReleaseOffer& offer, const std::wstring& path, std::string& why) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return why = "the file is missing or cannot be opened", false;
    return HandleMatches(offer, file.Get(), why);
}

// Named after the file's hash, so a part file is only ever resumed with the same file.
std::wstring SetupName(const ReleaseOffer& offer) {
    return kSetupPrefix + str::Utf8ToWide(offer.sha256.substr(0, 16)) + L".exe";
}

// Downloads the offered setup program (resuming an earlier part) and checks it; a file that
// fails a check is deleted. The path of the checked file, or empty.
std::wstring DownloadChecked(const ReleaseOffer& offer) {
    std::wstring name = SetupName(offer);
    std::wstring path = UpdateFolder() + name;
    DeleteOtherSetups(path);
    std::string why;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (FileMatches(offer, path, why)) {
            zlog::Info(L"the offered setup program was downloaded before: " + path);
            return path;
        }
        DeleteFileW(path.c_str());
    }
    FetchLimits limits;
    limits.maxBytes = offer.size;
    FetchResult got = FetchToFile(str::Utf8ToWide(offer.url), UpdateFolder(), name, limits);
    if (got.resumedFrom >= 0) zlog::Info(str::FormatA("resumed the download at byte %lld", (long long)got.resumedFrom));
    if (got.end != FetchEnd::Complete) {
        zlog::Warn("downloading " + offer.url + " failed: " + got.why);
        return {};
    }
    if (!FileMatches(offer, path, why)) {
        zlog::Error(L"the downloaded " + path + L" is deleted and not run: " + str::Utf8ToWide(why));
        DeleteWithPart(path);
        return {};
    }
    zlog::Info(L"downloaded and checked " + path);
    return path;
}

bool SignatureValid(const ReleaseOffer& offer, const P256PublicKey& key) {
    long status = 0;
    Verdict verdict = VerifyP256(key, SignedText(offer), offer.signature, status);
    if (verdict == Verdict::Valid) {
        zlog::Info("the offer of version " + offer.version + " is signed with the built-in key");
        return true;
    }
    DeleteWithPart(UpdateFolder() + SetupName(offer));
    zlog::Error(str::FormatA("the offer of version %s is refused: %s (status 0x%08lX)", offer.version.c_str(),
                             verdict == Verdict::Invalid ? "its signature is not valid for the built-in key"
                                                         : "the signature could not be checked",
                             (unsigned long)status));
    return false;
}

// The setup program that runs is a copy made just before, in "update\run\" of the user's own data
// folder. It is opened without write or delete sharing before its check and held so until the
// setup has ended: the bytes checked are the bytes run, whatever happens to the downloaded file
// meanwhile. False with the reason when the copy cannot be made or is not the offered file.
bool HoldCheckedCopy(const ReleaseOffer& offer, const std::wstring& downloaded, const std::wstring& copy,
                     UniqueFile& held, std::string& why) {
    DeleteFileW(copy.c_str());
    if (!folders::MakeFolders(copy) || !CopyFileW(downloaded.c_str(), copy.c_str(), FALSE))
        return why = "it cannot be copied to " + str::WideToUtf8(copy) + ": " + zlog::ErrorText(GetLastError()), false;
    held.Reset(CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr));
    if (!held) return why = "its copy cannot be held: " + zlog::ErrorText(GetLastError()), false;
    return HandleMatches(offer, held.Get(), why);
}

void RunSetup(const Installation& inst, const ReleaseOffer& offer, const std::wstring& downloaded) {
    if (MainProgramRuns(inst.folder)) zlog::Info("the main program runs: waiting for the main program to end");
    switch (WaitForMainProgramEnd(inst.folder, PollInterval(), kMainProgramWaitMs)) {
    case WaitEnd::Ended: break;
    case WaitEnd::SessionEnding: zlog::Info("the session ends before the main program did: the update waits"); return;
    case WaitEnd::TimedOut: zlog::Info("the main program still runs after a day: the update waits"); return;
    }
    std::wstring setup = UpdateFolder() + L"run\\" + SetupName(offer);
    UniqueFile held;
    std::string why;
    if (!HoldCheckedCopy(offer, downloaded, setup, held, why)) {
        held.Reset();
        zlog::Error(L"the setup program " + downloaded + L" is deleted and not run: " + str::Utf8ToWide(why));
        DeleteFileW(setup.c_str());
        DeleteWithPart(downloaded);
        return;
    }
    std::wstring commandLine = QuoteArgument(setup) + L" /S /D=" + inst.folder;  // /D= comes last, unquoted
    zlog::Info(L"the main program has ended; checked the copy again and running " + commandLine);
    RunOptions options;
    options.timeoutMs = kSetupRunMs;
    CapturedRun run = RunCapturingOutput(setup, commandLine, options);
    DWORD error = GetLastError();
    held.Reset();
    switch (run.end) {
    case RunEnd::Finished:
        zlog::Info(str::Format(L"the setup program ended with exit code %lu; installed version now %ls",
                               run.exitCode, ReadProductValue(L"CurrentVersion").c_str()));
        break;
    case RunEnd::TimedOut: zlog::Error("the setup program ran too long and was ended"); break;
    default: zlog::Error("the setup program could not be started: " + zlog::ErrorText(error)); break;
    }
    DeleteFileW(setup.c_str());
    DeleteFileW(downloaded.c_str());
}

// The copy in "update\": the one that updates.
int Work(const Installation& inst, const P256PublicKey& key) {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kUpdaterMutex));
    DWORD got = mutex ? WaitForSingleObject(mutex.Get(), kHandOverWaitMs) : WAIT_FAILED;
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        zlog::Info("another updater runs: ending");
        return 0;
    }
    ReleaseOffer offer;
    std::wstring setup;
    if (AskForOffer(inst, offer) && SignatureValid(offer, key)) setup = DownloadChecked(offer);
    if (!setup.empty()) RunSetup(inst, offer, setup);
    ReleaseMutex(mutex.Get());
    return 0;
}

}  // namespace

int RunUpdater(const P256PublicKey& releaseKey) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), (DWORD)self.size()));
    zlog::Info(L"updater started: " + self);
    Installation inst;
    if (!ReadInstallation(inst)) return 0;
    if (!str::EqualsNoCase(folders::ProgramFolder(), UpdateFolder())) return HandOver(self);
    return Work(inst, releaseKey);
}

}  // namespace update
