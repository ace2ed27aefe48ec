/*
 * Carries out the user's Wi-Fi requests and keeps remembered network phones connected, all on one
 * worker thread. Start loads the remembered list, marks those phones as ours and starts Run. Run
 * takes queued move and forget jobs first, and between them makes a reconnect pass whenever the
 * retry time is up. Other threads only read state or queue jobs under lock_ and set wake_. Each
 * wait on the phone or server goes through Pause or WaitReady, which return early once stop_ is
 * set, and engine calls and file saves run with the lock released, using copies.
 */
#include "device/wifi_phones.h"

#include <algorithm>

#include "base/log.h"
#include "base/strings.h"
#include "device/phone_address.h"

using phone_trouble::Trouble;

namespace {

// A phone's adbd restarts to listen on the network: it may refuse the first connects.
constexpr int kConnectTries = 5;
// Between connect tries; with 5 tries there are at most four pauses, about 4 s on top of the
// connects themselves.
constexpr DWORD kConnectPauseMs = 1000;
// From "connected" to ready: the handshake, or the user's Allow on the phone.
constexpr DWORD kMoveReadyMs = 45000;
// A remembered phone the server connects to answers its handshake quickly when it is there.
constexpr DWORD kReconnectReadyMs = 10000;
// WaitReady's polling step: a 10 s reconnect wait checks the server state about 40 times.
constexpr DWORD kPollMs = 250;
// After this wait Stop releases the thread handle whether or not the worker has ended.
constexpr DWORD kStopWaitMs = 2000;

// Strips spaces, tabs, CR and LF at both ends; empty or all-blank text gives "". Example: "
// abc\r\n" has start 2 and last non-blank 4, so substr(2, 3) gives "abc".
std::string Trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

WifiPhones::WifiPhones(std::wstring phonesFile) : file_(std::move(phonesFile)) {}

WifiPhones::~WifiPhones() { Stop(); }

void WifiPhones::Start() {
    // A second Start while the worker runs does nothing, so the file is not read again over the
    // list in memory.
    if (thread_.Alive()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        phones_ = remembered_phones::Load(file_);
        // Loaded phones count as connected by us at once, before the worker's first pass has
        // reached them.
        for (const RememberedPhone& p : phones_) ours_.insert(phone_address::NetworkSerial(p.address));
    }
    // stop_ is manual-reset and stays set after a Stop; without this reset a restarted worker
    // would end at once.
    ResetEvent(stop_.Get());
    if (!thread_.Start([this] { return Run(); }))
        zlog::Error("Wi-Fi phones: no worker thread: " + zlog::ErrorText(GetLastError()));
}

void WifiPhones::Stop() {
    // Wakes every Pause, WaitReady and Run wait at once, since all of them wait on this event.
    SetEvent(stop_.Get());
    if (!thread_.Wait(kStopWaitMs)) zlog::Warn("Wi-Fi phones: the worker did not end within 2 s: left to end alone");
    thread_.Release();
}

void WifiPhones::SetRetryMs(DWORD ms) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        retryMs_ = ms;
    }
    // wake_ is auto-reset: Run wakes once, reads the new retry and cuts its remaining pause down
    // to it.
    SetEvent(wake_.Get());
}

bool WifiPhones::ConnectedByUs(const std::string& serial) {
    std::lock_guard<std::mutex> hold(lock_);
    return ours_.count(serial) > 0;
}

bool WifiPhones::IsRemembered(const std::string& serial) {
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(phones_.begin(), phones_.end(),
                       [&](const RememberedPhone& p) { return phone_address::NetworkSerial(p.address) == serial; });
}

bool WifiPhones::MoveUnderWay() {
    std::lock_guard<std::mutex> hold(lock_);
    // Queued moves count as well as the running one, so no second move is offered while one waits.
    return moving_ || std::any_of(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.move; });
}

Trouble WifiPhones::MoveTrouble() {
    std::lock_guard<std::mutex> hold(lock_);
    // Cleared lazily by the first question after kMoveTroubleMs. Example: a failure at tick 10000
    // reads as trouble up to tick 69999 and as None from 70000.
    if (moveTrouble_ != Trouble::None && GetTickCount64() - moveTroubleAt_ >= kMoveTroubleMs) moveTrouble_ = Trouble::None;
    return moveTrouble_;
}

bool WifiPhones::RememberedUnreachable() {
    std::lock_guard<std::mutex> hold(lock_);
    return !unreachable_.empty();
}

bool WifiPhones::IsUnreachable(const std::string& serial) {
    std::lock_guard<std::mutex> hold(lock_);
    return unreachable_.count(serial) > 0;
}

std::vector<RememberedPhone> WifiPhones::Phones() {
    std::lock_guard<std::mutex> hold(lock_);
    return phones_;
}

unsigned WifiPhones::MovesEnded() {
    std::lock_guard<std::mutex> hold(lock_);
    return movesEnded_;
}

unsigned WifiPhones::Passes() {
    std::lock_guard<std::mutex> hold(lock_);
    return passes_;
}

void WifiPhones::MoveToWifi(const DeviceInfo& cablePhone) {
    Job job;
    job.move = true;
    job.phone = cablePhone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(job);
        moveTrouble_ = Trouble::None;  // a new try: the last one's words go
    }
    SetEvent(wake_.Get());
}

void WifiPhones::Forget(const std::string& networkSerial) {
    Job job;
    job.serial = networkSerial;
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(job);
    }
    SetEvent(wake_.Get());
}

// True after the full wait, false as soon as stop_ is set or the wait fails.
bool WifiPhones::Pause(DWORD ms) { return WaitForSingleObject(stop_.Get(), ms) == WAIT_TIMEOUT; }

bool WifiPhones::WaitReady(const std::string& serial, DWORD ms) {
    // The state is checked before the first pause, so a phone already ready returns at once, and
    // ms 0 still gives one check.
    for (ULONGLONG start = GetTickCount64();;) {
        if (engine::ServerStateOf(serial) == "device") return true;
        if (GetTickCount64() - start >= ms || !Pause(kPollMs)) return false;
    }
}

DWORD WifiPhones::Run() {
    // The first pass is due at once, so remembered phones are connected right after Start unless a
    // job is queued.
    ULONGLONG nextPass = GetTickCount64();
    HANDLE events[2] = {stop_.Get(), wake_.Get()};
    for (;;) {
        // Checked each round because a job or pass cut short by stop_ returns here.
        if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) return 0;
        Job job;
        bool have = false;
        DWORD retry;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!jobs_.empty()) {
                job = jobs_.front();
                jobs_.pop_front();
                have = true;
                // Set under the same lock that pops the job, so MoveUnderWay sees no gap between
                // queued and running.
                moving_ = job.move;
            }
            retry = retryMs_;
        }
        if (have) {
            if (job.move) Move(job.phone);
            else DoForget(job.serial);
            std::lock_guard<std::mutex> hold(lock_);
            moving_ = false;
            if (job.move) ++movesEnded_;
            // Back to the top after each job: queued jobs run back to back before any reconnect
            // pass.
            continue;
        }
        ULONGLONG now = GetTickCount64();
        if (now >= nextPass) {
            ConnectRemembered();
            // Counted from the end of the pass, so a long pass never makes passes run back to
            // back.
            nextPass = GetTickCount64() + retry;
            continue;
        }
        ULONGLONG left = nextPass - now;
        // Example: with 50000 ms left and retry lowered to 500, left becomes 500 and nextPass
        // now+500.
        if (left > retry) left = retry, nextPass = now + retry;  // a shorter pause was set meanwhile
        // A wake or a timeout only loops again; only stop_ ends the worker.
        if (WaitForMultipleObjects(2, events, FALSE, (DWORD)left) == WAIT_OBJECT_0) return 0;
    }
}

void WifiPhones::SetMoveTrouble(Trouble trouble) {
    std::lock_guard<std::mutex> hold(lock_);
    moveTrouble_ = trouble;
    moveTroubleAt_ = GetTickCount64();
}

// `*answered` false when the phone gave no answer at all (it left, or the server went).
bool WifiPhones::ReadWifiAddress(const DeviceInfo& phone, std::string* address, bool* answered) {
    std::string shown = engine::Query(phone, "shell:ip -f inet addr show wlan0");
    *address = phone_address::FromAddrShow(shown);
    // An inet line that gave no accepted address is logged as refused, and the route answer is
    // tried next.
    if (address->empty() && shown.find(" inet ") != std::string::npos)
        zlog::Refused(str::FormatA("the Wi-Fi address in the answer of phone %s to `ip addr`: not a plain IPv4 address",
                                   phone.serial));
    // When neither answer holds an address, the phone still counts as answered if any text came
    // back or the engine reports it as "device". That is what separates WifiOff from a phone that
    // left.
    if (address->empty()) {
        // Some phones have no `ip addr` for the shell user; their routes name the address too.
        std::string routes = engine::Query(phone, "shell:ip route");
        *address = phone_address::FromRoutes(routes);
        if (address->empty() && routes.find("dev wlan0") != std::string::npos && routes.find(" src ") != std::string::npos)
            zlog::Refused(str::FormatA("the Wi-Fi address in the answer of phone %s to `ip route`: not a plain IPv4 "
                                       "address", phone.serial));
        *answered = !shown.empty() || !routes.empty() || engine::AdbState(phone) == "device";
    } else {
        *answered = true;
    }
    return !address->empty();
}

void WifiPhones::Move(const DeviceInfo& phone) {
    zlog::Info(str::FormatA("moving phone %s to Wi-Fi", phone.serial));
    std::string address;
    bool answered = false;
    if (!ReadWifiAddress(phone, &address, &answered)) {
        // No answer means the phone or server went: logged only, with no trouble shown to the
        // user.
        if (!answered) {
            zlog::Warn(str::FormatA("moving phone %s to Wi-Fi: the phone did not answer", phone.serial));
            return;
        }
        zlog::Warn(str::FormatA("moving phone %s to Wi-Fi: it has no Wi-Fi address (wlan0 has no IPv4 address, no "
                                "route names one): Wi-Fi is off or joined no network",
                                phone.serial));
        SetMoveTrouble(Trouble::WifiOff);
        return;
    }
    RememberedPhone remembered;
    remembered.address = address;
    remembered.serialno = Trimmed(engine::Query(phone, "shell:getprop ro.serialno"));
    // An invalid serial number falls back to the adb serial; a non-empty invalid one is also
    // logged as refused.
    if (!remembered_phones::IsValidSerialno(remembered.serialno)) {
        std::string fallback = phone.device_id;  // a USB phone's adb serial is its ro.serialno
        if (!remembered.serialno.empty())
            zlog::Refused(str::FormatA("the serial number \"%.64s\" of phone %s: not letters, digits and . _ - :",
                                       remembered.serialno.c_str(), phone.serial));
        remembered.serialno = remembered_phones::IsValidSerialno(fallback) ? fallback : "";
    }
    remembered.model = Trimmed(engine::Query(phone, "shell:getprop ro.product.model"));
    // A bad model is dropped and the move goes on without it.
    if (!remembered_phones::IsValidModel(remembered.model)) {
        zlog::Refused(str::FormatA("the model name of phone %s: not a printable name of at most 100 bytes", phone.serial));
        remembered.model.clear();
    }
    // Checked before tcpip, so a phone that cannot be remembered never has its adbd restarted.
    if (remembered.serialno.empty()) {
        zlog::Warn(str::FormatA("moving phone %s to Wi-Fi: it gave no serial number to remember it by", phone.serial));
        return;
    }

    std::string answer = engine::Query(phone, ("tcpip:" + std::to_string(phone_address::kAdbTcpPort)).c_str());
    // Only this phrase counts as adbd switching to the network; any other answer ends the move as
    // WifiUnreachable.
    if (answer.find("restarting in TCP mode") == std::string::npos) {
        zlog::Warn(str::FormatA("moving phone %s to Wi-Fi: adbd refused tcpip:%d (\"%.200s\")", phone.serial,
                                phone_address::kAdbTcpPort, Trimmed(answer).c_str()));
        SetMoveTrouble(Trouble::WifiUnreachable);
        return;
    }
    const std::string serial = phone_address::NetworkSerial(address);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Marked ours before connecting, so the monitor already knows the network phone while it
        // appears; the mark stays if the move fails.
        ours_.insert(serial);
    }
    bool connected = false;
    std::string words;
    // Up to five connects, one second apart; a stop during a pause returns without log or trouble.
    for (int i = 0; i < kConnectTries && !connected; ++i) {
        if (i > 0 && !Pause(kConnectPauseMs)) return;
        connected = engine::ConnectNetwork(serial, &words);
    }
    if (!connected || !WaitReady(serial, kMoveReadyMs)) {
        // A wait cut short by Stop is not a failure to tell the user.
        if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) return;
        zlog::Warn(str::FormatA("moving phone %s to Wi-Fi: %s cannot be reached (%s): the phone is on another "
                                "network than this PC, or its Wi-Fi went off",
                                phone.serial, serial.c_str(),
                                connected ? ("still \"" + engine::ServerStateOf(serial) + "\"").c_str() : words.c_str()));
        if (connected) engine::DisconnectNetwork(serial);  // nothing half-made stays behind
        SetMoveTrouble(Trouble::WifiUnreachable);
        return;
    }
    // Saved only once the network phone is ready, so phones.json holds only moves that worked.
    Remember(remembered);
    zlog::Info(str::FormatA("phone %s (%s, %s) is on Wi-Fi as %s: remembered", phone.serial,
                            remembered.serialno.c_str(), remembered.model.c_str(), serial.c_str()));
}

// The phone takes the place of any entry with its serial number or its address.
void WifiPhones::Remember(const RememberedPhone& phone) {
    std::vector<RememberedPhone> phones;
    {
        std::lock_guard<std::mutex> hold(lock_);
        phones_.erase(std::remove_if(phones_.begin(), phones_.end(),
                                     [&](const RememberedPhone& p) {
                                         return p.serialno == phone.serialno || p.address == phone.address;
                                     }),
                      phones_.end());
        // After duplicates are removed, a full list loses its first entry, so it never grows past
        // kMaxPhones.
        if (phones_.size() >= remembered_phones::kMaxPhones) phones_.erase(phones_.begin());
        phones_.push_back(phone);
        // The phone was just reached, so it no longer counts as out of reach.
        unreachable_.erase(phone_address::NetworkSerial(phone.address));
        phones = phones_;
    }
    // Saved from the copy, outside the lock.
    remembered_phones::Save(file_, phones);
}

void WifiPhones::DoForget(const std::string& serial) {
    std::vector<RememberedPhone> phones;
    bool found = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Matches by network address, not serial number; several entries with that address would
        // all go.
        auto it = std::remove_if(phones_.begin(), phones_.end(), [&](const RememberedPhone& p) {
            return phone_address::NetworkSerial(p.address) == serial;
        });
        found = it != phones_.end();
        phones_.erase(it, phones_.end());
        ours_.erase(serial);
        unreachable_.erase(serial);
        phones = phones_;
    }
    // The file is written only when an entry went. The disconnect is always sent, so a phone
    // connected but never remembered is dropped too.
    if (found) remembered_phones::Save(file_, phones);
    zlog::Info(str::FormatA("phone %s forgotten%s", serial.c_str(), found ? "" : " (it was not remembered)"));
    engine::DisconnectNetwork(serial);
}

// Each absent phone gets one connect and a bounded wait for its handshake; one that is not
// ready by then counts as out of reach until a later try reaches it.
void WifiPhones::ConnectRemembered() {
    // Works on a copy so no lock is held across connects; a phone forgotten meanwhile is still
    // tried in this pass.
    std::vector<RememberedPhone> phones = Phones();
    for (const RememberedPhone& p : phones) {
        if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) return;
        const std::string serial = phone_address::NetworkSerial(p.address);
        std::string state = engine::ServerStateOf(serial);
        // A phone the server already lists as "device" is not connected again and counts as
        // reached.
        bool reached = state == "device";
        if (!reached) {
            std::string words;
            bool connected = engine::ConnectNetwork(serial, &words);
            reached = connected && WaitReady(serial, kReconnectReadyMs);
            // On stop the pass ends without marking the phone unreachable or counting the pass.
            if (!reached && WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) return;
            bool toldBefore = false;
            {
                std::lock_guard<std::mutex> hold(lock_);
                toldBefore = unreachable_.count(serial) > 0;
            }
            // Tried every minute while out of reach: the log says so once, and again when it is back.
            if (!reached && !toldBefore)
                zlog::Warn(str::FormatA("remembered phone %s (%s) at %s is out of reach: %s", p.serialno.c_str(),
                                        p.model.c_str(), serial.c_str(),
                                        connected ? ("still \"" + engine::ServerStateOf(serial) + "\"").c_str()
                                                  : words.c_str()));
            else if (reached)
                zlog::Info(str::FormatA("remembered phone %s (%s) connected again at %s", p.serialno.c_str(),
                                        p.model.c_str(), serial.c_str()));
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Forgotten meanwhile: nothing to say about it.
        bool still = std::any_of(phones_.begin(), phones_.end(),
                                 [&](const RememberedPhone& q) { return q.address == p.address; });
        // A phone forgotten during its try is dropped from unreachable_ rather than reported.
        if (reached || !still) unreachable_.erase(serial);
        else unreachable_.insert(serial);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Counts only whole passes; a pass cut short by stop_ returns before this line.
    ++passes_;
}
