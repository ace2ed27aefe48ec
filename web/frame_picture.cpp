/*
 * Turns base64 page pictures into GDI bitmaps away from the window's thread. Put stores the newest
 * picture in the shared State and starts a worker thread when none runs; Work takes pictures out
 * under the lock, decodes them without it, and leaves the result in ready, posting the window's
 * message only when ready was empty. The window takes ownership of the bitmap with Take, while
 * Drop and the destructor advance the generation or set closed, so a decode still running is
 * discarded when it ends. State is held by shared_ptr, so a worker may outlive the decoder.
 */
#include "web/frame_picture.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <atomic>

#include "base/log.h"
#include "base/strings.h"
#include "base/threads.h"
#include "wnd/gdiplus_session.h"

HBITMAP DecodePicture(const std::string& base64, SIZE* size) {
    std::string bytes;
    // Input that is empty or not valid base64 returns null before GDI+ is used.
    if (!str::DecodeBase64(base64, bytes) || bytes.empty()) return nullptr;
    EnsureGdiplus();
    IStream* stream = SHCreateMemStream((const BYTE*)bytes.data(), (UINT)bytes.size());
    if (!stream) return nullptr;
    HBITMAP bitmap = nullptr;
    {
        // The inner block destroys the Bitmap before the stream it reads from is released.
        Gdiplus::Bitmap picture(stream);
        if (picture.GetLastStatus() == Gdiplus::Ok &&
            picture.GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) == Gdiplus::Ok) {
            size->cx = (LONG)picture.GetWidth();
            size->cy = (LONG)picture.GetHeight();
        }
    }
    stream->Release();
    return bitmap;
}

// Incremented before the thread starts, so a thread that ends at once cannot bring the count below
// zero.
static std::atomic<int> workersAlive{0};

// Shared by the decoder and its thread, which may outlive the decoder by one decode.
struct FrameDecoder::State {
    HWND window;
    UINT message;
    Decode decode;
    std::mutex lock;  // guards everything below
    std::string waiting;
    bool hasWaiting = false;
    bool working = false;  // a thread runs Work
    bool closed = false;
    unsigned generation = 0;  // Drop starts a new one: pictures begun before it are thrown away
    HBITMAP ready = nullptr;
    SIZE readySize = {};
};

FrameDecoder::FrameDecoder(HWND window, UINT message, Decode decode) : state_(std::make_shared<State>()) {
    state_->window = window;
    state_->message = message;
    state_->decode = std::move(decode);
}

FrameDecoder::~FrameDecoder() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->closed = true;
    state_->waiting.clear();
    state_->hasWaiting = false;
    if (state_->ready) DeleteObject(state_->ready);
    state_->ready = nullptr;
}

int FrameDecoder::WorkersAlive() { return workersAlive; }

void FrameDecoder::Put(std::string base64) {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->closed) return;
    state_->waiting = std::move(base64);
    state_->hasWaiting = true;
    if (state_->working) return;  // the running thread takes it next
    WorkerThread thread;
    std::shared_ptr<State> state = state_;
    ++workersAlive;
    if (thread.Start([state] {
            Work(state);
            --workersAlive;
            return (DWORD)0;
        })) {
        state_->working = true;
        return;
    }
    // After a failed start the picture is forgotten and working stays false, so the next Put tries
    // a new thread.
    --workersAlive;
    state_->hasWaiting = false;
    state_->waiting.clear();
    zlog::Error("page control: no thread to decode a page picture on: " + zlog::ErrorText(GetLastError()));
}

HBITMAP FrameDecoder::Take(SIZE* size) {
    std::lock_guard<std::mutex> hold(state_->lock);
    HBITMAP bitmap = state_->ready;
    state_->ready = nullptr;
    if (bitmap) *size = state_->readySize;
    return bitmap;
}

void FrameDecoder::Drop() {
    std::lock_guard<std::mutex> hold(state_->lock);
    // A decode that began under the old generation is deleted by Work when it finishes.
    state_->generation++;
    state_->waiting.clear();
    state_->hasWaiting = false;
    if (state_->ready) DeleteObject(state_->ready);
    state_->ready = nullptr;
}

// Decodes the waiting picture until none waits; the lock is not held while decoding.
void FrameDecoder::Work(std::shared_ptr<State> state) {
    for (;;) {
        std::string base64;
        unsigned generation;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->closed || !state->hasWaiting) {
                state->working = false;
                return;
            }
            base64.swap(state->waiting);
            state->hasWaiting = false;
            generation = state->generation;
        }
        SIZE size = {};
        HBITMAP bitmap = state->decode(base64, &size);
        if (!bitmap) zlog::Warn("page control: a page picture did not decode");
        std::lock_guard<std::mutex> hold(state->lock);
        // A failed decode leaves any ready picture untouched and goes on to the next waiting one.
        if (!bitmap) continue;
        if (state->closed || generation != state->generation) {
            DeleteObject(bitmap);  // the window or the page went meanwhile
            continue;
        }
        if (state->ready) DeleteObject(state->ready);  // never taken: the window had no time for it
        // Posting only when ready was empty gives at most one pending message per untaken picture;
        // a replaced picture's message has already been posted.
        bool wake = state->ready == nullptr;
        state->ready = bitmap;
        state->readySize = size;
        if (wake) PostMessageW(state->window, state->message, 0, 0);
    }
}
