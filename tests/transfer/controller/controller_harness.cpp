/*
 * Implements the recorder: the constructor points the dialog and two notify proxies at the
 * harness, so scripts arrive in RunScript and posted messages arrive in OnMessage. It then builds
 * the controller, whose usage events feed the same timeline. Tests read or filter that timeline,
 * wait on it, and clear it between phases.
 */
#include "tests/transfer/controller/controller_harness.h"

#include <json/json.h>

#include "base/strings.h"
#include "shell/messages.h"
#include "shell/usage_event.h"
#include "tests/transfer/tasks/task_test_support.h"

namespace {

// Writes one-line JSON with UTF-8 kept as is rather than escaped, so tests can match timeline
// lines by plain substring.
std::string Compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

}  // namespace

std::string DescribeScript(const std::wstring& script) {
    std::string text = str::WideToUtf8(script);
    // The text is assumed to end in ");", and those two characters are cut. For example,
    // "RemoveUpdateAppByPn('pn');" gives the name "RemoveUpdateAppByPn" and the argument "'pn'".
    // Text with no '(' or too short to hold "();" is returned unchanged.
    size_t open = text.find('(');
    if (open == std::string::npos || text.size() < open + 3) return text;
    std::string name = text.substr(0, open);
    std::string arg = text.substr(open + 1, text.size() - open - 3);  // without ");"
    // A quoted argument is not JSON, so it is kept as written, quotes included.
    if (!arg.empty() && arg[0] == '\'') return name + " " + arg;
    Json::Value v;
    Json::CharReaderBuilder rb;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
    // If the argument fails to parse, the whole original text is returned.
    if (!reader->parse(arg.data(), arg.data() + arg.size(), &v, &errors)) return text;
    return name + " " + Compact(v);
}

ControllerHarness::ControllerHarness(bool withDialog) : withDialog_(withDialog) {
    floatWindow_.Create();
    // Both proxy windows are created before their handles go to the dialog below, and each
    // registered message comes back through OnMessage.
    for (UINT m : {WM_FLOAT_TRANSFER, WM_FLOAT_BATTERY, WM_FLOAT_NO_DEVICE}) floatWindow_.Register(m, this);
    manageWindow_.Create();
    manageWindow_.Register(WM_MANAGE_UNINSTALL_DONE, this);
    dlg_.SetPage(this);
    dlg_.SetConnectionHelper(TestMonitor());
    dlg_.SetFloatWindow(floatWindow_.GetHwnd());
    dlg_.SetWindow(manageWindow_.GetHwnd());
    MakeController();
}

void ControllerHarness::Restart() {
    // The old controller is destroyed before the new one is made, so two controllers never work on
    // the folder at once.
    controller_.reset();
    MakeController();
}

void ControllerHarness::MakeController() {
    controller_ = std::make_unique<CDownloadWindowController>(withDialog_ ? &dlg_ : nullptr, dir_.Path());
    controller_->SetMonitor(TestMonitor());
    // Events go into the same timeline as scripts, so their order relative to scripts is kept.
    controller_->SetEventHook([this](const UsageEvent& e) {
        timeline_.push_back("event " + str::WideToUtf8(e.name()) + " " + Compact(e.params()));
    });
}

ControllerHarness::~ControllerHarness() {
    controller_.reset();  // stops every transfer before the folder goes
}

void ControllerHarness::RunScript(const std::wstring& script) {
    scripts_.push_back(script);
    timeline_.push_back("script " + DescribeScript(script));
}

void ControllerHarness::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MANAGE_UNINSTALL_DONE) {
        // lParam carries a heap string that is taken over here and freed. A null pointer is
        // recorded as an empty pn.
        std::unique_ptr<std::string> pn((std::string*)lParam);
        uninstalls_.push_back({wParam, pn ? *pn : std::string()});
    } else if (message == WM_FLOAT_TRANSFER || message == WM_FLOAT_BATTERY || message == WM_FLOAT_NO_DEVICE) {
        float_.push_back({message, wParam, lParam});
    }
}

std::vector<std::string> ControllerHarness::Steps() const {
    std::vector<std::string> out;
    for (const auto& line : timeline_) {
        // This is a prefix test. An UpdateDownloadInfo line is dropped unless its compact JSON
        // holds "progress":100, so progress 40 is skipped and progress 100 is kept.
        if (line.rfind("script UpdateDownloadInfo", 0) == 0 && line.find("\"progress\":100") == std::string::npos)
            continue;
        out.push_back(line);
    }
    return out;
}

void ControllerHarness::ClearRecords() {
    timeline_.clear();
    scripts_.clear();
    float_.clear();
    uninstalls_.clear();
}

bool ControllerHarness::HasLine(const std::string& text) const {
    for (const auto& line : timeline_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool ControllerHarness::WaitForLine(const std::string& text, DWORD ms) {
    // HasLine is checked again as this thread's messages are pumped, so lines written by
    // message-driven work can appear during the wait.
    return testing_support::PumpUntil([&] { return HasLine(text); }, ms);
}
