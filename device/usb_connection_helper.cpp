#include "device/usb_connection_helper.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"
#include "device/installed_apps.h"
#include "device/phone_engine.h"
#include "base/folders.h"
#include "shell/settings.h"
#include "shell/messages.h"
#include "shell/usage_event.h"
#include "net/http_get_task.h"

// Messages for a window that is not known yet; more than this and the oldest go.
static constexpr size_t kMaxHeldMessages = 8;
// The proxy's tick that looks again at a phone staying "offline".
static constexpr unsigned kTroubleTick = WM_USER + 601;
static constexpr unsigned kTroubleTickMs = 1000;

namespace {

// Runs one function on a thread of its own.
class WorkerTask : public GeneralThreadBase {
  public:
    explicit WorkerTask(std::function<void()> work) : work_(std::move(work)) {}
    int Run() override {
        work_();
        return 0;
    }

  private:
    std::function<void()> work_;
};

}  // namespace

// Reads the whole file in 64 KiB chunks, at most `cap` bytes; false when it cannot be opened or
// is larger (then `*tooLarge` is set).
static bool ReadWholeFile(const std::wstring& path, unsigned long long cap, std::string* out, bool* tooLarge) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::vector<char> chunk(65536);
    DWORD got = 0;
    while (ReadFile(file.Get(), chunk.data(), (DWORD)chunk.size(), &got, nullptr) && got > 0) {
        if (out->size() + got > cap) {
            *tooLarge = true;
            out->clear();
            return false;
        }
        out->append(chunk.data(), got);
    }
    return true;
}

// Reads, deletes and parses one answer file of the update check; null (logged) when it cannot be
// read or is not a list of apps. Any thread.
static std::unique_ptr<InstalledAppList> ReadAnswerFile(const std::wstring& path,
                                                        const std::map<std::string, int>& installed) {
    std::string text;
    bool tooLarge = false;
    if (!ReadWholeFile(path, update_check::kMaxAnswerBytes, &text, &tooLarge)) {
        if (tooLarge)
            zlog::Error(str::Format(L"update check: answer %ls is larger than %llu bytes", path.c_str(),
                                    update_check::kMaxAnswerBytes));
        else
            zlog::Error(str::Format(L"update check: answer %ls cannot be read: %hs", path.c_str(),
                                    zlog::ErrorText(GetLastError()).c_str()));
        DeleteFileW(path.c_str());
        return nullptr;
    }
    if (!DeleteFileW(path.c_str()))
        zlog::Warn(str::Format(L"update check: answer %ls cannot be deleted: %hs", path.c_str(),
                               zlog::ErrorText(GetLastError()).c_str()));
    auto list = std::make_unique<InstalledAppList>();
    if (!update_check::ParseAnswer(text, installed, list.get())) {
        zlog::Error(str::Format(L"update check: answer %ls is not a list of apps (%llu bytes)", path.c_str(),
                                (unsigned long long)text.size()));
        return nullptr;
    }
    return list;
}

// One download of the update check. Its answer is read and parsed on the download's own worker
// as soon as the file is complete, so the window's thread only hands the finished list on.
class UpdateAnswerDownload : public CHttpGetTask {
  public:
    UpdateAnswerDownload(std::wstring path, std::shared_ptr<const std::map<std::string, int>> installed,
                         std::shared_ptr<std::atomic<unsigned>> read)
        : path_(std::move(path)), installed_(std::move(installed)), read_(std::move(read)) {}
    // Stopped while whole: the worker may be inside OnFileComplete.
    ~UpdateAnswerDownload() override { Stop(); }

    // The list parsed from the answer, once kComplete has come; null when there is none. The
    // caller owns it.
    InstalledAppList* TakeList() {
        std::lock_guard<std::mutex> hold(lock_);
        return list_.release();
    }

  protected:
    void OnFileComplete() override {
        std::unique_ptr<InstalledAppList> list = ReadAnswerFile(path_, *installed_);
        {
            std::lock_guard<std::mutex> hold(lock_);
            list_ = std::move(list);
        }
        ++*read_;
    }

  private:
    const std::wstring path_;  // the answer file: the download's folder and name
    const std::shared_ptr<const std::map<std::string, int>> installed_;
    const std::shared_ptr<std::atomic<unsigned>> read_;
    std::mutex lock_;
    std::unique_ptr<InstalledAppList> list_;
};

USBConnectionHelper::USBConnectionHelper() {
    if (proxy.Create()) {
        proxy.Register(WM_DOWNLOAD_EVENT, this);
        proxy.RegisterTimer(kTroubleTick, kTroubleTickMs, this);
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    if (n > 0 && n <= MAX_PATH) temp_dir.assign(buffer, n);
}

USBConnectionHelper::~USBConnectionHelper() {
    proxy.Destroy();
    for (CheckDownload& d : tasks_) delete d.task;
}

void USBConnectionHelper::StartListenDeviceEvent() {
    engine::StartListening(&USBConnectionHelper::OnDeviceEvent, kEngineClient, kEngineKey, this);
    if (wifi_) wifi_->Start();
}

void USBConnectionHelper::StopListenDeviceEvent() {
    if (wifi_) wifi_->Stop();
    engine::StopListening();
}

// --- phones on Wi-Fi ---

void USBConnectionHelper::RememberPhonesIn(const std::wstring& phonesFile) {
    if (!wifi_) wifi_ = std::make_unique<WifiPhones>(phonesFile);
}

USBConnectionHelper::WifiChoice USBConnectionHelper::WifiChoices() {
    WifiChoice choice;
    DeviceInfo phone;
    if (!wifi_ || !CopyDevice(&phone)) return choice;
    choice.move = !wifi_->ConnectedByUs(phone.serial) && !wifi_->MoveUnderWay();
    choice.forget = wifi_->IsRemembered(phone.serial);
    return choice;
}

bool USBConnectionHelper::MoveCurrentToWifi() {
    DeviceInfo phone;
    if (!wifi_ || !CopyDevice(&phone) || wifi_->ConnectedByUs(phone.serial)) {
        zlog::Warn("use Wi-Fi: no phone on the cable is connected now");
        return false;
    }
    wifi_->MoveToWifi(phone);
    return true;
}

bool USBConnectionHelper::ForgetCurrentPhone() {
    DeviceInfo phone;
    if (!wifi_ || !CopyDevice(&phone) || !wifi_->IsRemembered(phone.serial)) {
        zlog::Warn("forget this phone: the current phone is no remembered Wi-Fi phone");
        return false;
    }
    wifi_->Forget(phone.serial);
    return true;
}

void USBConnectionHelper::OnDeviceEvent(DeviceInfo info, void* context) {
    if (context) static_cast<USBConnectionHelper*>(context)->HandleDeviceEvent(info);
}

void USBConnectionHelper::HandleDeviceEvent(const DeviceInfo& event) {
    DeviceInfo info = event;
    info.device_id[sizeof(info.device_id) - 1] = '\0';  // the engine's text is ours to trust only ended
    info.serial[sizeof(info.serial) - 1] = '\0';
    info.description[sizeof(info.description) - 1] = '\0';
    if (info.ready) {
        DeviceReady(info);
    } else if (info.attached) {
        DeviceAttached(info);
    } else {
        DeviceGone(info);
    }
}

// The engine reports every change of an attached phone's state this way (offline during the
// handshake, unauthorized while the phone shows its prompt).
void USBConnectionHelper::DeviceAttached(const DeviceInfo& info) {
    std::string state = engine::AdbState(info);  // asked outside the lock
    zlog::Info(str::FormatA("phone %s (%s) attached, state \"%s\": connecting", info.device_id, info.description,
                            state.c_str()));
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        connecting = true;
        if (!dialog_only) Post(float_, WM_FLOAT_CONNECTING);
        NotePhoneState(info, state);
    }
    engine::Connect(info);
}

void USBConnectionHelper::NotePhoneState(const DeviceInfo& info, const std::string& state) {
    std::string id = info.device_id;
    if (state.empty()) {
        if (id != state_id_) return;  // another phone's leave or readiness changes nothing here
        state_id_.clear();
        state_.clear();
    } else {
        if (state == "offline" && (id != state_id_ || state_ != "offline")) offline_since_ = GetTickCount64();
        state_id_ = id;
        state_ = state;
    }
    UpdateTrouble();
}

void USBConnectionHelper::UpdateTrouble() {
    phone_trouble::Facts facts;
    facts.adb_found = server_trouble_ != zum::linkcore::kServerNoAdb;
    facts.server_answers = server_trouble_ == zum::linkcore::kServerFine;
    facts.state = state_;
    facts.offline_ms = state_ == "offline" ? GetTickCount64() - offline_since_ : 0;
    facts.allowed_before = !state_id_.empty() && allowed_.count(state_id_) > 0;
    facts.offline_hint_ms = offline_hint_ms_;
    if (wifi_) {
        facts.wifi_move = wifi_->MoveTrouble();
        facts.wifi_unreachable = wifi_->RememberedUnreachable();
        // A Wi-Fi phone found out of reach is no phone here, whatever the engine's events said last.
        facts.phone_present = (connected && !wifi_->IsUnreachable(device.serial)) ||
                              (!state_id_.empty() && !wifi_->IsUnreachable(state_id_));
        facts.attached_over_wifi = !state_id_.empty() && wifi_->ConnectedByUs(state_id_);
    }
    phone_trouble::Trouble trouble = phone_trouble::Decide(facts);
    if (trouble == trouble_) return;
    trouble_ = trouble;
    if (trouble == phone_trouble::Trouble::None)
        zlog::Info("phone link: nothing wrong any more");
    else
        zlog::Info(str::FormatA("phone link: %s (phone %s, state \"%s\")", str::WideToUtf8(phone_trouble::Key(trouble)).c_str(),
                                state_id_.c_str(), state_.c_str()));
    Post(manage_, WM_PHONE_AUTH_STATE, (WPARAM)trouble);
    if (!dialog_only) Post(float_, WM_PHONE_AUTH_STATE, (WPARAM)trouble);
}

void USBConnectionHelper::DeviceReady(const DeviceInfo& info) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    allowed_.insert(info.device_id);
    NotePhoneState(info, "");
    if (memcmp(info.device_id, device.device_id, sizeof(device.device_id)) == 0) return;
    zlog::Info(str::FormatA("phone %s (%s) ready", info.device_id, info.description));
    device = info;
    battery_ = 0;
    if (dialog_only) {  // the APK dialog shows no battery: no reading first
        connected = true;
        connecting = false;
        RefreshBattery();
        return;
    }
    // The phone counts as connected once its battery has been read (on the loading thread), so
    // the float window shows its level from the first moment, never a 0 that would show the
    // charging face. Until then it is being connected.
    connected = false;
    connecting = true;
    GeneralThreadBase::Start(new LoadAppVersionsThread(this, device));
}

// On the loading thread. The reading is bounded here: a phone that does not answer in time is
// connected without it, and its reading lands when it comes.
bool USBConnectionHelper::ConnectWithBattery(const DeviceInfo& phone) {
    struct Reading {
        UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        std::atomic<int> level{0};
    };
    auto reading = std::make_shared<Reading>();
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!IsReadyPending(phone)) return false;
        battery_reading_ = true;  // one reading at a time: this one counts
    }
    auto* worker = new WorkerTask([this, phone, reading] {
        int level = engine::BatteryLevel(phone);
        reading->level = level;
        SetEvent(reading->done.Get());
        StoreBattery(phone, level);
    });
    bool read = false;
    if (GeneralThreadBase::Start(worker)) {
        read = reading->done && WaitForSingleObject(reading->done.Get(), kFirstBatteryWaitMs) == WAIT_OBJECT_0;
    } else {
        delete worker;
        std::lock_guard<std::recursive_mutex> hold(lock);
        battery_reading_ = false;
    }
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!IsReadyPending(phone)) return false;  // gone or replaced meanwhile
    if (!read)
        zlog::Warn(str::FormatA("phone %s: no battery level within %lu ms: connected without it", phone.device_id,
                                kFirstBatteryWaitMs));
    battery_ = read ? reading->level.load() : 0;
    connected = true;
    connecting = false;
    return true;
}

bool USBConnectionHelper::IsReadyPending(const DeviceInfo& phone) {
    return !connected && memcmp(phone.device_id, device.device_id, sizeof(device.device_id)) == 0;
}

void USBConnectionHelper::DeviceGone(const DeviceInfo& info) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    NotePhoneState(info, "");
    bool current = device.device_id[0] && memcmp(info.device_id, device.device_id, sizeof(device.device_id)) == 0;
    zlog::Info(str::FormatA("phone %s left%s", info.device_id,
                            current ? (dialog_only ? " (kept in the APK file run)" : "") : " (not the current phone)"));
    // A nameless leave, a different phone leaving, or any leave in the APK file run changes nothing.
    if (dialog_only || !current) return;
    memset(device.device_id, 0, sizeof(device.device_id));
    connected = false;
    connecting = false;
    battery_ = 0;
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

bool USBConnectionHelper::IsWaitingForAuthorization() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return trouble_ == phone_trouble::Trouble::Unauthorized || trouble_ == phone_trouble::Trouble::UnauthorizedAgain;
}

phone_trouble::Trouble USBConnectionHelper::Trouble() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return trouble_;
}

void USBConnectionHelper::SetOfflineHintMs(unsigned long long ms) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    offline_hint_ms_ = ms;
}

bool USBConnectionHelper::CopyDevice(DeviceInfo* out) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!connected) return false;
    *out = device;
    return true;
}

unsigned USBConnectionHelper::ReadySerial() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return connected && !packages.empty() ? readySerial_ : 0;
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
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!connected) return 0;
    RefreshBattery();
    return battery_;
}

// One reading at a time: a phone that does not answer keeps one worker waiting, not a pile.
void USBConnectionHelper::RefreshBattery() {
    if (battery_reading_ || !connected) return;
    battery_reading_ = true;
    DeviceInfo phone = device;
    auto* reading = new WorkerTask([this, phone] { StoreBattery(phone, engine::BatteryLevel(phone)); });
    if (!GeneralThreadBase::Start(reading)) {
        delete reading;
        battery_reading_ = false;
    }
}

void USBConnectionHelper::StoreBattery(const DeviceInfo& phone, int level) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    battery_reading_ = false;
    if (IsCurrent(phone)) battery_ = level;
}

bool USBConnectionHelper::UninstallPackage(const std::string& packageName) {
    DeviceInfo copy;
    if (!CopyDevice(&copy)) return false;
    return engine::Uninstall(copy, packageName);
}

int USBConnectionHelper::PushFileToDevice(const std::wstring& localPath, const std::wstring& remotePath) {
    DeviceInfo copy;
    if (!CopyDevice(&copy)) return kPushNotConnected;
    return engine::Push(copy, localPath, str::WideToUtf8(remotePath));
}

// --- package loading, on the loading thread ---

int USBConnectionHelper::LoadAppVersionsThread::Run() {
    if (!owner_->ConnectWithBattery(phone_)) return 0;
    owner_->LoadVersionCodes(phone_);
    owner_->LoadPackageList(phone_);  // posts the ready message when the phone is still current
    return 0;
}

bool USBConnectionHelper::IsCurrent(const DeviceInfo& phone) {
    return connected && memcmp(phone.device_id, device.device_id, sizeof(device.device_id)) == 0;
}

void USBConnectionHelper::LoadVersionCodes(const DeviceInfo& phone) {
    if (!IsConnected()) return;
    std::string dump = engine::Query(phone, "shell:dumpsys package");
    if (dump.empty()) return;
    std::wstring text = str::AnsiToWide(dump);
    std::map<std::string, int> codes = installed_apps::ParseVersionCodes(text);
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The phone left or was replaced meanwhile: its codes must not land on the next one.
    if (!IsCurrent(phone)) return;
    for (auto& [name, code] : codes) installed_versions[name] = code;
}

// False when the phone is no longer the current one: then nothing is stored or reported.
bool USBConnectionHelper::LoadPackageList(const DeviceInfo& phone) {
    if (!IsConnected()) return false;
    // Asked outside the lock; a phone that left or was replaced meanwhile gets nothing stored.
    std::vector<std::string> names = installed_apps::WithoutOwnPackages(engine::Packages(phone, true));
    {
        // Stored and told under one hold: a leave seen meanwhile is posted after the ready
        // message, never before it.
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!IsCurrent(phone)) return false;
        packages = names;
        Post(manage_, WM_MANAGE_DEVICE_READY, ++readySerial_);
    }
    UsageEvent* ev = UsageEvent::Create(L"minizum2.apps.action");
    ev->set(L"action", L"loaded");
    ev->set(L"appcount", (int)names.size());
    ev->set(L"deviceid", str::AnsiToWide(phone.device_id));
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
    DrainEndedDownloads();
    std::vector<std::string> names = Packages();
    std::wstring temp;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        temp = temp_dir;
    }
    if (names.empty() || temp.empty()) return;
    std::wstring folder = temp + str::Format(L"minizum_check_%lu_%u\\", GetCurrentProcessId(), ++checks_);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        zlog::Error(str::Format(L"update check: folder %ls cannot be made: %hs", folder.c_str(),
                                zlog::ErrorText(GetLastError()).c_str()));
        return;
    }
    bool started = false;
    auto installed = std::make_shared<const std::map<std::string, int>>(InstalledVersions());
    for (const update_check::Request& request : update_check::BuildRequests(names, apiServer)) {
        auto* task = new UpdateAnswerDownload(folder + request.file_name, installed, answersRead_);
        if (!task->Open(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2")) {
            zlog::Error(str::Format(L"update check: download of %ls could not be set up", request.file_name.c_str()));
            delete task;
            continue;
        }
        task->SetMaxBytes(update_check::kMaxAnswerBytes);
        tasks_.push_back({task, folder, ++serials_, false});
        task->SetTarget(request.url, folder, request.file_name, true);
        started = true;
    }
    if (!started) RemoveDirectoryW(folder.c_str());
}

void USBConnectionHelper::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    // A phone staying "offline" is told about once its time is up; the server's troubles when
    // the engine's tries to reach it change (read without waiting).
    if (message == kTroubleTick) {
        int server = engine::ServerTrouble();
        std::lock_guard<std::recursive_mutex> hold(lock);
        // Wi-Fi's troubles come and go on the Wi-Fi worker: looked at every tick.
        if (state_ == "offline" || server != server_trouble_ || wifi_) {
            server_trouble_ = server;
            UpdateTrouble();
        }
        return;
    }
    if (message != WM_DOWNLOAD_EVENT) return;
    if (wParam == kDownloadDrained) {
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const CheckDownload& d) { return d.serial == (unsigned)lParam; });
        if (it != tasks_.end()) DeleteDownload(it);
        return;
    }
    switch (wParam) {
        case CHttpGetTask::kRequestFailed:
        case CHttpGetTask::kFileError:
        case CHttpGetTask::kHttpError:
        case CHttpGetTask::kRenameFailed:
        case CHttpGetTask::kTooLarge:
            // These name no download: the one that sent it is found by its thread having ended.
            zlog::Error(str::FormatA("update check: a download failed (code %d, value %lld)", (int)wParam,
                                     (long long)lParam));
            DrainEndedDownloads();
            return;
        case CHttpGetTask::kComplete:
        case CHttpGetTask::kStopped:
        case CHttpGetTask::kIncomplete: break;
        default: return;  // progress
    }
    auto it = std::find_if(tasks_.begin(), tasks_.end(),
                           [&](const CheckDownload& d) { return (LPARAM)d.task == lParam; });
    if (it == tasks_.end()) return;
    if (wParam == CHttpGetTask::kComplete) {
        // Read and parsed on the download's worker already (a failure is logged there).
        if (InstalledAppList* list = it->task->TakeList()) PostAppList(list);
    } else {
        zlog::Error(str::Format(L"update check: download of %ls ended early (code %d)", it->task->GetFileName().c_str(),
                                (int)wParam));
    }
    DeleteDownload(it);  // that was its last message
}

// A download whose thread has ended has posted all it will post. Those messages are in the queue
// ahead of kDownloadDrained, so the download is deleted only once they are handled.
void USBConnectionHelper::DrainEndedDownloads() {
    for (CheckDownload& d : tasks_) {
        if (d.draining || d.task->IsRunning()) continue;
        d.draining = true;
        if (!PostMessageW(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, kDownloadDrained, (LPARAM)d.serial)) d.draining = false;
    }
}

void USBConnectionHelper::DeleteDownload(std::vector<CheckDownload>::iterator it) {
    CheckDownload d = *it;
    tasks_.erase(it);
    d.task->Stop();  // bounded; its thread has ended or is ending
    d.task->DeletePartFile();
    delete d.task;
    // The check's folder goes with its last download.
    for (const CheckDownload& other : tasks_)
        if (other.folder == d.folder) return;
    RemoveDirectoryW(d.folder.c_str());
}

void USBConnectionHelper::HandleAnswerFile(const std::wstring& path) {
    if (InstalledAppList* list = ReadAnswerFile(path, InstalledVersions()).release()) PostAppList(list);
}

void USBConnectionHelper::PostAppList(InstalledAppList* list) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The list belongs to the receiver once posted; a list nobody can receive is freed here.
    if (!manage_.hwnd || !PostMessageW(manage_.hwnd, WM_MANAGE_APPLIST, (WPARAM)list, 0)) delete list;
}
