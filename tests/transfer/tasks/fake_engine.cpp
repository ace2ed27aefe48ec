// The engine double: the engine's functions with scripted answers and a call log. Each call
// also notes what it found at the local path, because the task deletes its files right after.
#include "linkcore/linkcore.h"
#include "tests/transfer/tasks/fake_engine.h"

#include <windows.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex lock;
std::string callLog;
std::deque<std::string> installAnswers;
std::string sdk = "19\n";
bool sdkNull = false;
std::map<std::string, int> pushResults;
std::string scanAnswer = "Broadcast completed: result=0\n";

char* Copy(const std::string& s) {
    char* p = new char[s.size() + 1];
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

std::wstring Wide(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    return w;
}

// "file:<size>", "dir:<file count>" or "missing".
std::string Describe(const char* utf8Path) {
    std::wstring path = Wide(utf8Path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return "missing";
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return "file:" + std::to_string(((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow);
    }
    int files = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files++;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return "dir:" + std::to_string(files);
}

void Note(const std::string& line) { callLog += line + "\n"; }

}  // namespace

FAKE_ENGINE_API void FakeEngineReset() {
    std::lock_guard<std::mutex> hold(lock);
    callLog.clear();
    installAnswers.clear();
    sdk = "19\n";
    sdkNull = false;
    pushResults.clear();
    scanAnswer = "Broadcast completed: result=0\n";
}

FAKE_ENGINE_API void FakeEngineSetScanAnswer(const char* answer) {
    std::lock_guard<std::mutex> hold(lock);
    scanAnswer = answer;
}

FAKE_ENGINE_API void FakeEngineSetInstallAnswers(const char* answers) {
    std::lock_guard<std::mutex> hold(lock);
    installAnswers.clear();
    std::string all = answers;
    size_t start = 0;
    while (start <= all.size()) {
        size_t bar = all.find('|', start);
        if (bar == std::string::npos) bar = all.size();
        installAnswers.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
}

FAKE_ENGINE_API void FakeEngineSetSdk(const char* answer) {
    std::lock_guard<std::mutex> hold(lock);
    sdkNull = answer == nullptr;
    sdk = answer ? answer : "";
}

FAKE_ENGINE_API void FakeEngineSetPushResult(const char* remote, int result) {
    std::lock_guard<std::mutex> hold(lock);
    pushResults[remote] = result;
}

FAKE_ENGINE_API int FakeEngineLog(char* buffer, int size) {
    std::lock_guard<std::mutex> hold(lock);
    if (size > 0) {
        size_t n = callLog.size() < (size_t)size - 1 ? callLog.size() : (size_t)size - 1;
        memcpy(buffer, callLog.data(), n);
        buffer[n] = '\0';
    }
    return (int)callLog.size();
}

namespace zum {
namespace linkcore {

void StartListenDeviceEvent(DeviceEventCallback, const char*, const char*, void*) {}
void StopListenDeviceEvent() {}
void ConnectDevice(const char*, ProgressCallback, const char*, void*) {}
int BatteryLevel(const char*) { return 50; }

char* QueryData(const char* serial, const char* request) {
    std::lock_guard<std::mutex> hold(lock);
    Note(std::string("query ") + serial + " " + request);
    return sdkNull ? nullptr : Copy(sdk);
}

PackageList* FetchPackages(const char*, bool) { return nullptr; }

char* Install(const char* serial, const char* apk, bool replace, AdbInstallLocation location, bool* ok) {
    std::lock_guard<std::mutex> hold(lock);
    Note(std::string("install ") + serial + " " + apk + " " + Describe(apk) + " replace=" + (replace ? "1" : "0") +
         " location=" + std::to_string((int)location));
    std::string answer = "1:Success";
    if (!installAnswers.empty()) {
        answer = installAnswers.front();
        installAnswers.pop_front();
    }
    *ok = answer[0] == '1';
    std::string text = answer.substr(2);
    return text.empty() ? nullptr : Copy(text);
}

bool Uninstall(const char* serial, const char* pn) {
    std::lock_guard<std::mutex> hold(lock);
    Note(std::string("uninstall ") + serial + " " + pn);
    return true;
}

int PushFile(const char* deviceId, const char* local, const char* remote) {
    std::lock_guard<std::mutex> hold(lock);
    Note(std::string("push ") + deviceId + " " + local + " " + Describe(local) + " -> " + remote);
    auto it = pushResults.find(remote);
    return it == pushResults.end() ? 0 : it->second;
}

char* ScanMediaFile(const char* serial, const char* remote, bool* ok) {
    std::lock_guard<std::mutex> hold(lock);
    Note(std::string("scan ") + serial + " " + remote);
    *ok = scanAnswer.find("Broadcast completed") != std::string::npos;
    return Copy(scanAnswer);
}

int PullFile(const char* serial, const char* remote, PullSink, void*) {
    std::lock_guard<std::mutex> hold(lock);
    Note(std::string("pull ") + serial + " " + remote);
    return kPushRefused;
}
long long RemoteFileSize(const char*, const char*) { return -1; }
char* ListFiles(const char*, const char*) { return nullptr; }

void Release(PackageList*) {}
void Release(char* text) { delete[] text; }
void ReleaseArray(char* data) { delete[] data; }
void SetStallTimeout(int) {}
// The scripted server always answers.
int ServerTrouble() { return kServerFine; }
bool DeviceState(const char* deviceId, char* state, int size) {
    // The scripted phone is on line whenever one is set.
    if (!deviceId || !state || size < 7) return false;
    lstrcpynA(state, "device", size);
    return true;
}

// Logs each APK as Install does and answers from the same script.
char* InstallBundle(const char* serial, const char* const* apks, int count, AdbInstallLocation location, bool* ok) {
    std::lock_guard<std::mutex> hold(lock);
    std::string line = std::string("install-bundle ") + serial + " location=" + std::to_string((int)location);
    for (int i = 0; i < count; ++i) line += std::string(" ") + apks[i] + " " + Describe(apks[i]);
    Note(line);
    std::string answer = "1:Success";
    if (!installAnswers.empty()) {
        answer = installAnswers.front();
        installAnswers.pop_front();
    }
    *ok = answer[0] == '1';
    std::string text = answer.substr(2);
    return text.empty() ? nullptr : Copy(text);
}

}  // namespace linkcore
}  // namespace zum
