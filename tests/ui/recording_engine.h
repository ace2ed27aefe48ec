// A stand-in browser engine for the window tests: it shows nothing and records what the page
// controls ask of it, per control window.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "web/browser_backend.h"
#include "web/html_ctrl.h"

struct EngineRecord {
    std::vector<std::wstring> calls;  // "navigate <url>", "script <text>", "back", "forward", "refresh"
    std::vector<std::wstring> Navigations() const {
        std::vector<std::wstring> out;
        for (const auto& c : calls)
            if (c.rfind(L"navigate ", 0) == 0) out.push_back(c.substr(9));
        return out;
    }
    std::wstring LastNavigation() const {
        auto n = Navigations();
        return n.empty() ? std::wstring() : n.back();
    }
};

// Every control made while one exists records into it, by host window; the real engine comes
// back when it goes.
class RecordingEngines {
  public:
    RecordingEngines() {
        current = this;
        CHtmlCtrl::SetBackendFactory(Make);
    }
    ~RecordingEngines() {
        CHtmlCtrl::SetBackendFactory(nullptr);
        current = nullptr;
    }
    EngineRecord& Of(HWND host) { return records_[host]; }
    EngineRecord& Of(const CHtmlCtrl& ctrl) { return records_[ctrl.GetHwnd()]; }

  private:
    class Engine : public BrowserBackend {
      public:
        explicit Engine(EngineRecord* r) : r_(r) {}
        bool Navigate(const std::wstring& url) override { return Add(L"navigate " + url); }
        bool RunScript(const std::wstring& script) override { return Add(L"script " + script); }
        void GoBack() override { Add(L"back"); }
        void GoForward() override { Add(L"forward"); }
        void Refresh() override { Add(L"refresh"); }
        void Resize(const RECT&) override {}

      private:
        bool Add(const std::wstring& c) {
            r_->calls.push_back(c);
            return true;
        }
        EngineRecord* r_;
    };
    static std::unique_ptr<BrowserBackend> Make(HWND host, BrowserEvents*) {
        return std::make_unique<Engine>(&current->records_[host]);
    }
    static inline RecordingEngines* current = nullptr;
    std::map<HWND, EngineRecord> records_;
};
