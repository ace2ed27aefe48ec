// Pictures of a page as the engine sends them: PNG or JPEG bytes in base64, decoded with GDI+
// into a bitmap GDI can draw.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A 32-bit bitmap of the picture in `base64`, with its size; null when it does not decode.
HBITMAP DecodePicture(const std::string& base64, SIZE* size);

// Decodes a window's pictures on a thread of its own, so the window's thread never decodes.
// Only the newest picture matters: one handed in while another is decoded replaces any that
// still waits, and a finished picture not yet taken gives way to a newer one. When a picture is
// ready, `message` is posted to the window, which takes it with Take.
class FrameDecoder {
  public:
    using Decode = std::function<HBITMAP(const std::string& base64, SIZE* size)>;

    // `decode` is DecodePicture unless a test gives another.
    FrameDecoder(HWND window, UINT message, Decode decode = DecodePicture);
    // The window goes: a decode under way is thrown away when it ends and nothing more is posted.
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Hands in a picture to decode; any thread.
    void Put(std::string base64);
    // The newest finished picture and its size, the caller's from now on; null when none is ready.
    HBITMAP Take(SIZE* size);
    // Forgets the waiting and the finished picture, and the one being decoded when it ends
    // (the page went away).
    void Drop();

    // Decoding threads alive in this process; for tests.
    static int WorkersAlive();

  private:
    struct State;
    static void Work(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};
