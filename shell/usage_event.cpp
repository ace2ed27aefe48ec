/*
 * Builds usage events as JSON objects keyed by UTF-8 names, turns each into a two-line text body
 * whose header comes from the product settings, and posts that body from a thread of its own. send
 * passes ownership of the event to an UploadTask, which deletes it. The shared counter
 * pendingUploads rises before each task starts and falls in the task's destructor, so
 * WaitForUploads can poll it until every task has ended or its time runs out.
 */
#include "shell/usage_event.h"

#include <json/writer.h>

#include <atomic>
#include <ctime>

#include "base/strings.h"
#include "base/folders.h"
#include "shell/settings.h"
#include "shell/pc_identity.h"
#include "base/reg_key.h"
#include "base/threads.h"
#include "net/http_client.h"

static const wchar_t kAgent[] = L"ZedoZUM2";
static const wchar_t kSinkPath[] = L"/pulse/data/sink?profile=minizum";

// Uploads started and not yet finished.
static std::atomic<int> pendingUploads{0};

UsageEvent* UsageEvent::Create(const std::wstring& name) { return new UsageEvent(name); }

void UsageEvent::set(const std::wstring& key, const std::wstring& value) {
    params_[str::WideToUtf8(key)] = str::WideToUtf8(value);
}

void UsageEvent::set(const std::wstring& key, int value) { params_[str::WideToUtf8(key)] = value; }

std::wstring UsageEvent::SinkUrl() { return StatServer() + kSinkPath; }

// An empty setting becomes the fallback, so the source and lastsource fields read "unknown" rather
// than nothing; the version field gets no such fallback.
static std::string ValueOr(const std::wstring& value, const char* fallback) {
    return value.empty() ? fallback : str::WideToUtf8(value);
}

UsageHeader ReadUsageHeader() {
    UsageHeader h;
    h.pcid = PcIdentity();
    h.version = str::WideToUtf8(ReadProductValue(L"CurrentVersion"));
    h.source = ValueOr(ReadProductValue(L"Source"), "unknown");
    h.lastSource = ValueOr(ReadProductValue(L"lastSource"), "unknown");
    return h;
}

std::string UsageBody(const UsageHeader& header, const std::string& name, const Json::Value& params,
                      long long seconds) {
    // StyledWriter breaks the record over lines, e.g. "{\n   \"action\" : \"start\"\n}\n";
    // dropping CR and LF gives "{   "action" : "start"}" and keeps the body at two lines. Line
    // breaks inside string values are already escaped as \n, so they survive.
    std::string record = Json::StyledWriter().write(params);
    std::string flat;
    for (char c : record)
        if (c != '\r' && c != '\n') flat += c;
    // "%lld000" appends three zeros, so the seconds go out as milliseconds in text: 12 seconds
    // becomes "12000".
    return str::FormatA("pcid=%s,version=%s,source=%s,lastsource=%s\n%s\t%s\t%lld000\n", header.pcid.c_str(),
                        header.version.c_str(), header.source.c_str(), header.lastSource.c_str(), name.c_str(),
                        flat.c_str(), seconds);
}

std::string UsageEvent::Body(long long seconds) const {
    return UsageBody(ReadUsageHeader(), str::WideToUtf8(name_), params_, seconds);
}

// The request body travels as the low byte of each character: widening each UTF-8 byte
// makes the bytes on the wire exactly the UTF-8 text.
static std::wstring BytesAsChars(const std::string& bytes) {
    std::wstring out(bytes.size(), L'\0');
    // The cast to unsigned char keeps bytes above 0x7f as 0x80–0xff instead of sign-extending them
    // into large wide values.
    for (size_t i = 0; i < bytes.size(); i++) out[i] = (unsigned char)bytes[i];
    return out;
}

namespace {

class UploadTask : public GeneralThreadBase {
  public:
    explicit UploadTask(UsageEvent* event) : event_(event) {}
    ~UploadTask() override {
        delete event_;
        // The count falls in the destructor, so a task that is deleted after a failed Start also
        // lowers it.
        pendingUploads--;
    }
    int Run() override {
        // The time and the header are read in the upload thread, when the body is built, and not
        // when send was called.
        std::string body = event_->Body((long long)time(nullptr));
        HttpClient client;
        if (!client.Open(kAgent, L"")) return 0;
        HttpRequest* request = client.OpenRequest(L"POST", UsageEvent::SinkUrl(), true);
        if (!request) return 0;
        request->SetBody(BytesAsChars(body));
        request->Send();  // the answer is not read; a lost record is not retried
        delete request;
        return 0;
    }

  private:
    UsageEvent* event_;
};

}  // namespace

void UsageEvent::send(UsageEvent* event) {
    if (!event) return;
    // An event with no pairs is deleted here and is never counted.
    if (event->params_.empty()) {
        delete event;
        return;
    }
    // The count rises before the thread starts, so a WaitForUploads made right after send already
    // sees this upload.
    pendingUploads++;
    auto* task = new UploadTask(event);
    if (!GeneralThreadBase::Start(task)) delete task;
}

bool UsageEvent::WaitForUploads(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (pendingUploads.load() > 0) {
        // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps past zero
        // between the two reads.
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(10);
    }
    return true;
}
