#include "web/chromium_backend.h"

#include <imm.h>
#include <windowsx.h>

#include "base/log.h"
#include "base/strings.h"
#include "web/chromium_engine.h"
#include "web/wine_paths.h"

const wchar_t ChromiumBackend::kViewClass[] = L"MinizumChromiumView";

namespace {

std::wstring ToChromium(const std::wstring& url) { return wine_paths::ToChromium(url, wine_paths::UnixPath); }
std::wstring FromChromium(const std::string& url) {
    return wine_paths::FromChromium(str::Utf8ToWide(url), wine_paths::DosPath);
}

// The system engine's codes for the failures Chromium names, so owners see familiar numbers.
long ErrorStatus(const Json::Value& event) {
    if (event["status"].asInt() > 0) return event["status"].asInt();  // HTTP status
    std::string text = event["text"].asString();
    if (text == "net::ERR_CONNECTION_REFUSED" || text == "net::ERR_CONNECTION_TIMED_OUT") return (long)0x800C0004;  // cannot connect
    if (text == "net::ERR_NAME_NOT_RESOLVED") return (long)0x800C0005;  // resource not found
    if (text == "net::ERR_FILE_NOT_FOUND") return (long)0x800C0005;
    return (long)0x800C0008;  // download failure
}

}  // namespace

std::unique_ptr<BrowserBackend> ChromiumBackend::Make(HWND host, BrowserEvents* events) {
    static const bool registered = [] {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return nullptr;
    std::unique_ptr<ChromiumBackend> engine(new ChromiumBackend(events));
    RECT rc;
    GetClientRect(host, &rc);
    engine->view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, rc.right, rc.bottom,
                                    host, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!engine->view_) {
        zlog::Error("page control: the Chromium view window could not be made: " + zlog::ErrorText(GetLastError()));
        return nullptr;
    }
    SetWindowLongPtrW(engine->view_, GWLP_USERDATA, (LONG_PTR)engine.get());
    engine->decoder_ = std::make_unique<FrameDecoder>(engine->view_, WM_CHROMIUM_FRAME);
    engine->page_ = ChromiumEngine::Get().AddPage(engine->view_);
    return engine;
}

ChromiumBackend::ChromiumBackend(BrowserEvents* events) : events_(events) {}

ChromiumBackend::~ChromiumBackend() {
    *alive_ = false;
    decoder_.reset();  // a picture being decoded is thrown away when it is done
    Send("close");
    ChromiumEngine::Get().RemovePage(page_);
    if (view_) {
        SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
        DestroyWindow(view_);
    }
    if (frame_) DeleteObject(frame_);
}

// The page, opened on the running engine; the engine is started when none runs.
bool ChromiumBackend::Open() {
    ChromiumEngine& engine = ChromiumEngine::Get();
    if (engine.Running(serial_)) return true;
    serial_ = engine.Ensure();
    if (!serial_) return false;
    pictureTold_ = false;
    RECT rc;
    GetClientRect(view_, &rc);
    Json::Value open;
    open["w"] = (int)rc.right;
    open["h"] = (int)rc.bottom;
    return Send("open", open);
}

bool ChromiumBackend::Send(const char* op, Json::Value message) {
    if (!serial_) return false;
    message["op"] = op;
    ChromiumEngine::Get().Send(serial_, page_, std::move(message));
    return true;
}

bool ChromiumBackend::Navigate(const std::wstring& url) {
    if (!loadedOnce_) lastUrl_ = url;
    ChromiumEngine& engine = ChromiumEngine::Get();
    // A hidden page does not start a stopped engine: it goes there once it shows.
    if (!engine.Running(serial_) && engine.WaitsForShow() && !IsWindowVisible(view_)) {
        lastUrl_ = url;
        RestoreWhenShown();
        return true;
    }
    if (!Open()) return false;
    Json::Value m;
    m["url"] = str::WideToUtf8(ToChromium(url));
    return Send("navigate", m);
}

bool ChromiumBackend::RunScript(const std::wstring& script) {
    if (!ChromiumEngine::Get().Running(serial_)) return false;
    Json::Value m;
    m["code"] = str::WideToUtf8(script);
    return Send("script", m);
}

void ChromiumBackend::GoBack() { Send("back"); }
void ChromiumBackend::GoForward() { Send("forward"); }
void ChromiumBackend::Refresh() { Send("reload"); }

void ChromiumBackend::Resize(const RECT& client) {
    MoveWindow(view_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    Json::Value m;
    m["w"] = (int)(client.right - client.left);
    m["h"] = (int)(client.bottom - client.top);
    Send("resize", m);
}

void ChromiumBackend::OnEvents() {
    std::shared_ptr<bool> alive = alive_;
    for (const Json::Value& event : ChromiumEngine::Get().TakeEvents(page_)) {
        OnEvent(event);
        if (!*alive) return;  // an owner closed the control from inside an event
    }
}

void ChromiumBackend::OnEvent(const Json::Value& event) {
    std::string ev = event["ev"].asString();
    if (event["serial"].asInt() != serial_) return;  // from an engine run this page has left
    if (ev == "frame") {
        frameUrl_ = event["url"].asString();
        if (decoder_) decoder_->Put(event["data"].asString());
    } else if (ev == "before") {
        // The bridge says whether the navigate event of the page (or of a frame of its origin)
        // reported a user's click; anything else, a missing word included, is nobody's.
        NavigationStart start;
        bool user = event["user"].isBool() && event["user"].asBool();
        start.by = user ? NavigationStart::By::User : NavigationStart::By::Page;
        if (!user) {
            start.why = event["why"].isString() ? str::Utf8ToWide(event["why"].asString()) : std::wstring();
            if (start.why.empty()) start.why = L"not user initiated: the page engine reported no click";
        }
        bool cancel = false;
        events_->OnBeforeNavigate(FromChromium(event["url"].asString()), start, &cancel);
        Json::Value answer;
        answer["q"] = event["q"];
        answer["cancel"] = cancel;
        Send("answer", answer);
    } else if (ev == "app") {
        bool cancel = true;  // never followed, whatever the owner says
        NavigationStart start{NavigationStart::By::Page, L"an app: request"};
        events_->OnBeforeNavigate(str::Utf8ToWide(event["url"].asString()), start, &cancel);
    } else if (ev == "error") {
        bool cancel = false;
        events_->OnNavigateError(FromChromium(event["url"].asString()), str::Utf8ToWide(event["frame"].asString()),
                                 ErrorStatus(event), &cancel);
    } else if (ev == "complete") {
        if (event["top"].asBool()) {
            lastUrl_ = FromChromium(event["url"].asString());
            loadedOnce_ = true;
        }
        events_->OnDocumentComplete(FromChromium(event["url"].asString()), event["top"].asBool());
    } else if (ev == "progress") {
        events_->OnProgressChange(event["progress"].asInt(), event["max"].asInt());
    } else if (ev == "lost") {
        serial_ = 0;
        if (event["idle"].asBool()) {
            // Stopped because nothing showed: the last picture stays until the page is back.
            if (decoder_) decoder_->Drop();
            RestoreWhenShown();
        } else {
            Empty();
        }
    }
}

// The page opens its last address when it next shows (at once when it shows already).
void ChromiumBackend::RestoreWhenShown() {
    restoreWhenShown_ = true;
    if (IsWindowVisible(view_) && !restorePosted_) {
        restorePosted_ = true;
        PostMessageW(view_, WM_CHROMIUM_RESTORE, 0, 0);
    }
}

void ChromiumBackend::Restore() {
    restorePosted_ = false;
    if (!restoreWhenShown_ || ChromiumEngine::Get().Running(serial_)) return;
    restoreWhenShown_ = false;
    if (lastUrl_.empty()) return;
    zlog::Info("page view: the page engine starts again for " + str::WideToUtf8(lastUrl_));
    Navigate(lastUrl_);
}

// A picture the decoder has finished.
void ChromiumBackend::ShowFrame() {
    SIZE size = {};
    HBITMAP picture = decoder_ ? decoder_->Take(&size) : nullptr;
    if (!picture) return;
    if (frame_) DeleteObject(frame_);
    frame_ = picture;
    frameSize_ = size;
    InvalidateRect(view_, nullptr, FALSE);
    // Once per engine run, the first picture of a document of ours (not the blank page a new
    // page starts with): how long a page takes to show is read from these lines.
    if (!pictureTold_ && !frameUrl_.empty() && frameUrl_.rfind("about:", 0) != 0) {
        pictureTold_ = true;
        zlog::Info("page view: first picture of " + frameUrl_);
    }
}

void ChromiumBackend::Empty() {
    if (decoder_) decoder_->Drop();
    if (frame_) DeleteObject(frame_);
    frame_ = nullptr;
    InvalidateRect(view_, nullptr, FALSE);
}

// The last picture at the top left, white where it does not reach (and everywhere without one).
void ChromiumBackend::Paint(HDC dc) {
    RECT rc;
    GetClientRect(view_, &rc);
    if (frame_) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, frame_);
        BitBlt(dc, 0, 0, frameSize_.cx, frameSize_.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        ExcludeClipRect(dc, 0, 0, frameSize_.cx, frameSize_.cy);
    }
    FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

// Mouse and keyboard input for the page; false for other messages.
bool ChromiumBackend::OnInput(UINT msg, WPARAM wp, LPARAM lp) {
    Json::Value event;
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (msg == WM_MOUSEWHEEL) ScreenToClient(view_, &pt);  // the wheel comes in screen points
        if (!MouseEventFor(msg, wp, pt.x, pt.y, CurrentModifiers(), input_, &event)) return false;
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
            SetFocus(view_);
            SetCapture(view_);
        } else if ((msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP) && GetCapture() == view_) {
            ReleaseCapture();
        }
        Json::Value m;
        m["event"] = event;
        Send("mouse", m);
        return true;
    }
    if (KeyEventFor(msg, wp, CurrentModifiers(), input_, &event)) {
        Json::Value m;
        m["event"] = event;
        Send("key", m);
        return true;
    }
    return msg == WM_CHAR || msg == WM_KEYDOWN || msg == WM_KEYUP;  // taken even when there is no text in it
}

LRESULT CALLBACK ChromiumBackend::ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = (ChromiumBackend*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->OnViewMessage(msg, wp, lp);
}

LRESULT ChromiumBackend::OnViewMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CHROMIUM_EVENTS:
        OnEvents();
        return 0;
    case WM_CHROMIUM_FRAME:
        ShowFrame();
        return 0;
    case WM_CHROMIUM_RESTORE:
        Restore();
        return 0;
    case WM_SHOWWINDOW:
        if (wp && restoreWhenShown_) RestoreWhenShown();
        break;
    case WM_PAINT: {
        if (restoreWhenShown_) RestoreWhenShown();  // painted: it shows
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(view_, &ps);
        Paint(dc);
        EndPaint(view_, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint((HDC)wp);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:  // the page's keys are the page's, Tab and Enter included
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
    case WM_IME_CHAR: {  // input method text comes whole: inserted as it is
        Json::Value m;
        m["text"] = str::WideToUtf8(std::wstring(1, (wchar_t)wp));
        Send("text", m);
        return 0;
    }
    case WM_IME_COMPOSITION:
        if (lp & GCS_RESULTSTR) {
            HIMC imc = ImmGetContext(view_);
            std::wstring text;
            if (imc) {
                LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
                if (bytes > 0) {
                    text.resize(bytes / sizeof(wchar_t));
                    ImmGetCompositionStringW(imc, GCS_RESULTSTR, text.data(), bytes);
                }
                ImmReleaseContext(view_, imc);
            }
            if (!text.empty()) {
                Json::Value m;
                m["text"] = str::WideToUtf8(text);
                Send("text", m);
                return 0;
            }
        }
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        OnInput(msg, wp, lp);
        break;  // system keys (Alt+F4) still work
    default:
        if (OnInput(msg, wp, lp)) return 0;
    }
    return DefWindowProcW(view_, msg, wp, lp);
}
