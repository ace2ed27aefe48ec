// Handles that close themselves.
#pragma once
#include <windows.h>

#include <utility>

// Owns at most one handle and closes it through Traits::Close when it is replaced or destroyed.
// Traits supplies the handle type, the empty value stored after a move or Release, and the test
// for a live handle. Copying is deleted, so no two objects close the same handle.
template <typename Traits>
class ScopedHandle {
  public:
    using T = typename Traits::Type;
    ScopedHandle() = default;
    explicit ScopedHandle(T h) : h_(h) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    // The source is left holding the empty value, so its destructor closes nothing.
    ScopedHandle(ScopedHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
    ScopedHandle& operator=(ScopedHandle&& o) noexcept {
        // Without the self-move check, Reset would close the handle and then store the closed
        // value back.
        if (this != &o) { Reset(); h_ = std::exchange(o.h_, Traits::Invalid()); }
        return *this;
    }
    T Get() const { return h_; }
    bool Valid() const { return Traits::IsValid(h_); }
    explicit operator bool() const { return Valid(); }
    T Release() { return std::exchange(h_, Traits::Invalid()); }
    void Reset(T h = Traits::Invalid()) {
        if (Traits::IsValid(h_)) Traits::Close(h_);
        h_ = h;
    }
    // The current handle is closed first, so a call that writes a new handle through the pointer
    // does not leak the old one.
    T* Put() { Reset(); return &h_; }

  private:
    T h_ = Traits::Invalid();
};

struct KernelHandleTraits {  // process, thread, event, mutex: null means none
    using Type = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    // Null and INVALID_HANDLE_VALUE both count as no handle for either kind; the two traits differ
    // only in which one they store as empty.
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};

struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE means none
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};

struct ModuleTraits {
    using Type = HMODULE;
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { FreeLibrary(h); }
};

struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static HGDIOBJ Invalid() { return nullptr; }
    static bool IsValid(HGDIOBJ h) { return h != nullptr; }
    static void Close(HGDIOBJ h) { DeleteObject(h); }
};

using UniqueHandle = ScopedHandle<KernelHandleTraits>;
using UniqueFile = ScopedHandle<FileHandleTraits>;
using UniqueModule = ScopedHandle<ModuleTraits>;
using UniqueGdiObject = ScopedHandle<GdiObjectTraits>;
