#include "device/usb_connection_helper.h"

#include <algorithm>
#include <cstring>

#include "base/handles.h"
#include "base/strings.h"
#include "device/installed_apps.h"
#include "base/folders.h"
#include "shell/settings.h"
#include "shell/messages.h"
#include "shell/usage_event.h"
#include "net/http_get_task.h"

namespace lc = zum::linkcore;

// Messages for a window that is not known yet; more than this and the oldest go.
static constexpr size_t kMaxHeldMessages = 8;

USBConnectionHelper* GetConnectionHelper() {
    static USBConnectionHelper* helper = new USBConnectionHelper();
    return helper;
}

USBConnectionHelper::USBConnectionHelper() {
    if (proxy.Create()) proxy.Register(WM_DOWNLOAD_EVENT, this);
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    if (n > 0 && n <= MAX_PATH) temp_dir.assign(buffer, n);
}

USBConnectionHelper::~USBConnectionHelper() {
    proxy.Destroy();
    for (CHttpGetTask* task : tasks_) delete task;
}

void USBConnectionHelper::StartListenDeviceEvent() {
    lc::StartListenDeviceEvent(&USBConnectionHelper::OnDeviceEvent, kEngineClient, kEngineKey,
                               this == GetConnectionHelper() ? nullptr : this);
}

void USBConnectionHelper::StopListenDeviceEvent() { lc::StopListenDeviceEvent(); }

void USBConnectionHelper::OnDeviceEvent(DeviceInfo info, void* context) {
    auto* monitor = context ? static_cast<USBConnectionHelper*>(context) : GetConnectionHelper();
    monitor->HandleDeviceEvent(info);
}

void USBConnectionHelper::HandleDeviceEvent(const DeviceInfo& event) {
    DeviceInfo info = event;
    info.device_id[sizeof(info.device_id) - 1] = '\0';  // the engine's text is ours to trust only ended
    info.serial[sizeof(info.serial) - 1] = '\0';
    if (info.ready) {
        DeviceReady(info);
    } else if (info.attached) {
        {
            std::lock_guard<std::recursive_mutex> hold(lock);
            connecting = true;
            if (!dialog_only) Post(float_, WM_FLOAT_CONNECTING);
        }
        lc::ConnectDevice(info.device_id, nullptr, nullptr, nullptr);
    } else {
        DeviceGone(info);
    }
}

void USBConnectionHelper::DeviceReady(const DeviceInfo& info) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (memcmp(info.device_id, device.device_id, sizeof(device.device_id)) == 0) return;
    device = info;
    connected = true;
    connecting = false;
    if (!dialog_only) GeneralThreadBase::Start(new LoadAppVersionsThread(this, device));
}

void USBConnectionHelper::DeviceGone(const DeviceInfo& info) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (dialog_only || memcmp(info.device_id, device.device_id, sizeof(device.device_id)) != 0) return;
    if (!device.device_id[0]) return;  // nothing is connected: a nameless leave means nothing
    memset(device.device_id, 0, sizeof(device.device_id));
    connected = false;
    connecting = false;
    Post(manage_, WM_MANAGE_DEVICE_GONE);
    Post(float_, WM_MANAGE_DEVICE_GONE);
    installed_versions.clear();
    packages.clear();
}

bool USBConnectionHelper::IsConnected() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return connected;
}

bool USBConnectionHelper::IsConnecting() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return connecting;
}

bool USBConnectionHelper::CopyDevice(DeviceInfo* out) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!connected) return false;
    *out = device;
    return true;
}

std::vector<std::string> USBConnectionHelper::Packages() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return packages;
}

std::map<std::string, int> USBConnectionHelper::InstalledVersions() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return installed_versions;
}

int USBConnectionHelper::GetBatteryLevel() {
    DeviceInfo copy;
    if (!CopyDevice(&copy)) return 0;
    return lc::BatteryLevel(copy.serial);
}

bool USBConnectionHelper::UninstallPackage(const std::string& packageName) {
    DeviceInfo copy;
    if (!CopyDevice(&copy)) return false;
    return lc::Uninstall(copy.serial, packageName.c_str());
}

int USBConnectionHelper::PushFileToDevice(const std::wstring& localPath, const std::wstring& remotePath) {
    DeviceInfo copy;
    if (!CopyDevice(&copy)) return kPushNotConnected;
    return lc::PushFile(copy.device_id, str::WideToUtf8(localPath).c_str(), str::WideToUtf8(remotePath).c_str());
}

// --- package loading, on the loading thread ---

int USBConnectionHelper::LoadAppVersionsThread::Run() {
    owner_->LoadVersionCodes(phone_);
    // One hold across the list and its post (both take the lock again): a leave seen meanwhile
    // is posted after the ready message, never before it.
    std::lock_guard<std::recursive_mutex> hold(owner_->lock);
    if (owner_->LoadPackageList(phone_)) owner_->Post(owner_->manage_, WM_MANAGE_DEVICE_READY);
    return 0;
}

bool USBConnectionHelper::IsCurrent(const DeviceInfo& phone) {
    return connected && memcmp(phone.device_id, device.device_id, sizeof(device.device_id)) == 0;
}

void USBConnectionHelper::LoadVersionCodes(const DeviceInfo& phone) {
    if (!IsConnected()) return;
    char* dump = lc::QueryData(phone.serial, "shell:dumpsys package");
    if (!dump) return;
    std::wstring text = str::AnsiToWide(dump);
    lc::ReleaseArray(dump);
    std::map<std::string, int> codes = installed_apps::ParseVersionCodes(text);
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The phone left or was replaced meanwhile: its codes must not land on the next one.
    if (!IsCurrent(phone)) return;
    for (auto& [name, code] : codes) installed_versions[name] = code;
}

// False when the phone is no longer the current one: then nothing is stored or reported.
bool USBConnectionHelper::LoadPackageList(const DeviceInfo& phone) {
    // The lock is held across the engine call so that device events wait meanwhile.
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!IsCurrent(phone)) return false;
    std::vector<std::string> names;
    if (lc::PackageList* list = lc::FetchPackages(device.serial, true)) {
        for (int i = 0; i < list->count; ++i) names.push_back(list->names[i]);
        lc::Release(list);
    }
    packages = installed_apps::WithoutOwnPackages(std::move(names));

    UsageEvent* ev = UsageEvent::Create(L"minizum2.apps.action");
    ev->set(L"action", L"loaded");
    ev->set(L"appcount", (int)packages.size());
    ev->set(L"deviceid", str::AnsiToWide(device.device_id));
    UsageEvent::send(ev);
    return true;
}

// --- message targets ---

void USBConnectionHelper::Post(Target& target, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (target.hwnd && PostMessageW(target.hwnd, message, wParam, lParam)) return;
    if (target.hwnd) return;  // a window that is gone takes nothing
    if (target.held.size() == kMaxHeldMessages) target.held.pop_front();
    MSG msg = {};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    target.held.push_back(msg);
}

void USBConnectionHelper::SetTarget(Target& target, HWND hwnd) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    target.hwnd = hwnd;
    if (!hwnd) return;
    for (const MSG& msg : target.held) PostMessageW(hwnd, msg.message, msg.wParam, msg.lParam);
    target.held.clear();
}

void USBConnectionHelper::SetManageWindow(HWND hwnd) { SetTarget(manage_, hwnd); }
void USBConnectionHelper::SetFloatWindow(HWND hwnd) { SetTarget(float_, hwnd); }

void USBConnectionHelper::SetTempFolder(const std::wstring& folder) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    temp_dir = folders::WithBackslash(folder);
}

// --- update check, on the UI thread ---

void USBConnectionHelper::StartUpdateCheck() { StartUpdateCheck(ApiServer()); }

void USBConnectionHelper::StartUpdateCheck(const std::wstring& apiServer) {
    ReapFinishedTasks();
    std::vector<std::string> names = Packages();
    std::wstring folder;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        folder = temp_dir;
    }
    if (names.empty() || folder.empty()) return;
    for (const update_check::Request& request : update_check::BuildRequests(names, apiServer)) {
        auto* task = new CHttpGetTask();
        if (!task->Open(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2")) {
            delete task;
            continue;
        }
        tasks_.push_back(task);
        // A part file left by an interrupted check holds another answer: never resume it.
        task->SetTarget(request.url, folder, request.file_name, false);
        task->DeletePartFile();
        task->SetTarget(request.url, folder, request.file_name, true);
    }
}

void USBConnectionHelper::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DOWNLOAD_EVENT) return;
    bool ended = wParam == CHttpGetTask::kComplete || wParam == CHttpGetTask::kStopped ||
                 wParam == CHttpGetTask::kIncomplete;
    auto it = std::find(tasks_.begin(), tasks_.end(), reinterpret_cast<CHttpGetTask*>(lParam));
    if (ended && it != tasks_.end()) {
        CHttpGetTask* task = *it;
        tasks_.erase(it);
        if (wParam == CHttpGetTask::kComplete) {
            std::wstring folder;
            {
                std::lock_guard<std::recursive_mutex> hold(lock);
                folder = temp_dir;
            }
            HandleAnswerFile(folder + task->GetFileName());
        }
        delete task;  // its thread has posted its last word and is ending
    }
}

// Reads the whole file in 64 KiB chunks; false when it cannot be opened.
static bool ReadWholeFile(const std::wstring& path, std::string* out) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::vector<char> chunk(65536);
    DWORD got = 0;
    while (ReadFile(file.Get(), chunk.data(), (DWORD)chunk.size(), &got, nullptr) && got > 0) out->append(chunk.data(), got);
    return true;
}

void USBConnectionHelper::HandleAnswerFile(const std::wstring& path) {
    std::string text;
    if (!ReadWholeFile(path, &text)) return;
    DeleteFileW(path.c_str());
    auto* list = new InstalledAppList();
    if (!update_check::ParseAnswer(text, InstalledVersions(), list)) {
        delete list;
        return;
    }
    PostAppList(list);
}

void USBConnectionHelper::PostAppList(InstalledAppList* list) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The list belongs to the receiver once posted; a list nobody can receive is freed here.
    if (!manage_.hwnd || !PostMessageW(manage_.hwnd, WM_MANAGE_APPLIST, (WPARAM)list, 0)) delete list;
}

// Tasks that ended with a code that does not name them (request, HTTP or file errors) are deleted
// at the next check: by then every message they posted has been handled.
void USBConnectionHelper::ReapFinishedTasks() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if ((*it)->IsRunning()) {
            ++it;
        } else {
            delete *it;
            it = tasks_.erase(it);
        }
    }
}
