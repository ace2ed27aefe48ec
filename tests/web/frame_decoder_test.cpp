// Page pictures decoded away from the window's thread: real PNG bytes, real GDI+ and a real
// window that hears of finished pictures by posted message. A decode that waits for the test
// (a stand-in around the real decoder) shows what happens while one is under way.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "web/frame_picture.h"

using testing_support::PumpPostedSoFar;
using testing_support::PumpUntil;
using testing_support::WaitUntil;

namespace {

// 5 x 3 pixels of one colour each.
const std::string kRed = "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAIAAADUVFKvAAAAEElEQVR4nGP4z8CAjBgI8AF1yA7yBqYM2wAAAABJRU5ErkJggg==";
const std::string kGreen = "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAIAAADUVFKvAAAAD0lEQVR4nGNg+M+AggjwAWbXDvIuPaFPAAAAAElFTkSuQmCC";
const std::string kBlue = "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAIAAADUVFKvAAAAD0lEQVR4nGNgYPiPivDzAVfmDvJ3oeoIAAAAAElFTkSuQmCC";

constexpr UINT kFrameReady = WM_APP + 7;
constexpr UINT kMarker = WM_APP + 8;

// A window that counts the decoder's messages and a marker of the test's.
struct Window {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (Window*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (self && msg == kFrameReady) self->ready++;
        if (self && msg == kMarker) self->markers++;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Window() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FrameDecoderTestWindow";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~Window() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
    int ready = 0, markers = 0;
};

// The real decoder, held at its start until the test lets it go; records what it decoded,
// on which thread, and the bitmaps it made.
struct HeldDecode {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> started{0};
    std::mutex lock;
    std::vector<std::string> decoded;
    std::vector<HBITMAP> made;
    std::vector<DWORD> threads;
    bool hold = true;

    ~HeldDecode() { CloseHandle(go); }
    FrameDecoder::Decode Fn() {
        return [this](const std::string& base64, SIZE* size) {
            ++started;
            if (hold) WaitForSingleObject(go, 30000);
            HBITMAP b = DecodePicture(base64, size);
            std::lock_guard<std::mutex> g(lock);
            decoded.push_back(base64);
            made.push_back(b);
            threads.push_back(GetCurrentThreadId());
            return b;
        };
    }
};

COLORREF TopLeft(HBITMAP bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

bool Deleted(HBITMAP bitmap) { return GetObjectType(bitmap) == 0; }

}  // namespace

// A real PNG is decoded on another thread; the window is told once and takes a finished bitmap
// of the picture's size and colour.
TEST(FrameDecoder, APictureIsDecodedOnAWorkerAndTheWindowTakesItFinished) {
    Window window;
    HeldDecode decode;
    decode.hold = false;
    {
        FrameDecoder decoder(window.hwnd, kFrameReady, decode.Fn());
        decoder.Put(kRed);
        ASSERT_TRUE(PumpUntil([&] { return window.ready == 1; }, 10000));
        SIZE size = {};
        HBITMAP bitmap = decoder.Take(&size);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(size.cx, 5);
        EXPECT_EQ(size.cy, 3);
        EXPECT_EQ(TopLeft(bitmap), RGB(255, 0, 0));
        EXPECT_NE(decode.threads.at(0), GetCurrentThreadId());
        EXPECT_EQ(decoder.Take(&size), nullptr);  // taken once
        DeleteObject(bitmap);

        decoder.Put("not a picture");  // logged, nothing shown
        ASSERT_TRUE(WaitUntil([] { return FrameDecoder::WorkersAlive() == 0; }, 10000));
        ASSERT_TRUE(PumpPostedSoFar());
        EXPECT_EQ(window.ready, 1);
        EXPECT_EQ(decoder.Take(&size), nullptr);
    }
}

// While one picture is decoded, newer ones come: only the newest of them is decoded next, and a
// finished picture the window has not taken gives way to the newer one (and is freed).
TEST(FrameDecoder, OnlyTheNewestPictureIsDecodedAndShown) {
    Window window;
    HeldDecode decode;
    FrameDecoder decoder(window.hwnd, kFrameReady, decode.Fn());
    decoder.Put(kRed);
    ASSERT_TRUE(WaitUntil([&] { return decode.started == 1; }, 10000));
    decoder.Put(kGreen);
    decoder.Put(kBlue);
    SetEvent(decode.go);
    ASSERT_TRUE(WaitUntil([] { return FrameDecoder::WorkersAlive() == 0; }, 10000));
    EXPECT_EQ(decode.decoded, (std::vector<std::string>{kRed, kBlue}));
    ASSERT_TRUE(PumpUntil([&] { return window.ready >= 1; }, 10000));
    SIZE size = {};
    HBITMAP bitmap = decoder.Take(&size);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap, decode.made.at(1));
    EXPECT_EQ(TopLeft(bitmap), RGB(0, 0, 255));
    EXPECT_TRUE(Deleted(decode.made.at(0)));
    DeleteObject(bitmap);
}

// The window closes (the decoder goes) or the page goes (Drop) while a picture is decoded: the
// picture is freed when its decode ends, nothing is posted, and the thread ends.
TEST(FrameDecoder, ClosingOrDroppingWhileADecodeRunsFreesItAndPostsNothing) {
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "dropped");
        Window window;
        HeldDecode decode;
        auto decoder = std::make_unique<FrameDecoder>(window.hwnd, kFrameReady, decode.Fn());
        decoder->Put(kRed);
        ASSERT_TRUE(WaitUntil([&] { return decode.started == 1; }, 10000));
        if (close)
            decoder.reset();
        else
            decoder->Drop();
        SetEvent(decode.go);
        ASSERT_TRUE(WaitUntil([] { return FrameDecoder::WorkersAlive() == 0; }, 10000));
        ASSERT_EQ(decode.made.size(), 1u);
        ASSERT_NE(decode.made[0], nullptr);
        EXPECT_TRUE(Deleted(decode.made[0]));
        PostMessageW(window.hwnd, kMarker, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return window.markers == 1; }, 10000));
        EXPECT_EQ(window.ready, 0);
        if (decoder) {
            SIZE size = {};
            EXPECT_EQ(decoder->Take(&size), nullptr);
        }
    }
}
