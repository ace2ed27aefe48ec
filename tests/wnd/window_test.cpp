// The window base: which object a window's messages reach, and when they stop reaching it.
#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "wnd/window.h"

namespace {

// Recorder::Create registers this class on every call, and the third test registers it again.
// Registering a name that already exists is expected to succeed.
const wchar_t kPlainClass[] = L"ZumTestPlainWindow";

// What a recorder saw, kept outside it so that it can be read once the object is gone.
struct Journal {
    std::vector<UINT> messages;
    int gone = 0;
    // Starts at (HWND)1 rather than nullptr, so the test can tell that OnWindowGone ran and saw a
    // null handle apart from it never running.
    HWND handleWhenGone = (HWND)1;
};

class Recorder : public wnd::Window {
  public:
    explicit Recorder(Journal* journal) : journal_(journal) {}
    // Always registers kPlainClass but creates a window of className. For the superclass test that
    // is L"ZumTestCheck", which is registered separately through RegisterSuperclass.
    bool Create(const wchar_t* className = kPlainClass, DWORD style = 0) {
        wnd::WindowClass cls;
        cls.name = kPlainClass;
        return RegisterWindowClass(cls) &&
               CreateHwnd(0, className, L"", style, 0, 0, 20, 20, nullptr, nullptr, nullptr);
    }
    using Window::SetDefaultProc;

  protected:
    // Records every message before handing it to DefaultProc. The superclass test shows that this
    // reaches the procedure passed to SetDefaultProc.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        journal_->messages.push_back(msg);
        return DefaultProc(msg, wp, lp);
    }
    void OnWindowGone() override {
        journal_->gone++;
        journal_->handleWhenGone = GetHwnd();
    }

  private:
    Journal* journal_;
};

bool Saw(const Journal& j, UINT msg) {
    for (UINT m : j.messages) {
        if (m == msg) return true;
    }
    return false;
}

TEST(WindowBase, TheObjectHearsItsWindowFromNcCreateUntilNcDestroyThenLetsGo) {
    Journal journal;
    Recorder window(&journal);
    ASSERT_TRUE(window.Create());
    HWND h = window.GetHwnd();
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(journal.messages.empty());
    EXPECT_EQ(journal.messages.front(), (UINT)WM_NCCREATE);
    EXPECT_EQ(wnd::Window::FromHandle(h), &window);
    // The object already owns a live window, so a second Create must fail and leave the first
    // window in place.
    EXPECT_FALSE(window.Create()) << "one window per object";

    DestroyWindow(h);
    EXPECT_EQ(journal.messages.back(), (UINT)WM_NCDESTROY);
    EXPECT_EQ(journal.gone, 1);
    // The base clears the object's handle before calling OnWindowGone, so GetHwnd() inside the
    // hook already returns nullptr.
    EXPECT_EQ(journal.handleWhenGone, nullptr) << "detached before it is told";
    EXPECT_EQ(window.GetHwnd(), nullptr);
}

TEST(WindowBase, AnObjectDestroyedFirstTakesItsWindowWithIt) {
    Journal journal;
    HWND h;
    {
        Recorder window(&journal);
        ASSERT_TRUE(window.Create());
        h = window.GetHwnd();
    }
    // The Recorder's destructor ran while its window still existed, and that destroyed the window.
    EXPECT_FALSE(IsWindow(h));
}

// Objects the windows make themselves, as for a class others create by name; each kind answers
// WM_APP with its letter and deletes itself when its window is gone.
int madeAlive = 0;
// The private constructor means only Make creates one, on the heap. OnWindowGone deletes the
// object, which ties its lifetime to its window's lifetime.
template <wchar_t Kind>
class Made : public wnd::Window {
  public:
    static wnd::Window* Make() { return new Made; }
    ~Made() override { --madeAlive; }

  private:
    Made() { ++madeAlive; }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Kind is returned as the LRESULT, so a window answers L'A' or L'B' according to the
        // template argument of its maker.
        return msg == WM_APP ? Kind : DefaultProc(msg, wp, lp);
    }
    void OnWindowGone() override { delete this; }
};

template <wchar_t Kind>
bool RegisterMade(const wchar_t* name) {
    wnd::WindowClass cls;
    cls.name = name;
    // The maker the base calls to give each window of this class its own object when the window is
    // created by class name.
    cls.make = Made<Kind>::Make;
    return wnd::Window::RegisterWindowClass(cls);
}

HWND ByName(const wchar_t* className) {
    return CreateWindowExW(0, className, L"", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST(WindowBase, WindowsMadeByNameGetAnObjectOfTheirOwnClassThatGoesWithThem) {
    ASSERT_TRUE(RegisterMade<L'A'>(L"ZumTestMadeA"));
    ASSERT_TRUE(RegisterMade<L'B'>(L"ZumTestMadeB"));
    ASSERT_TRUE(RegisterMade<L'B'>(L"ZumTestMadeA")) << "registered already: kept as it was";
    wnd::WindowClass plain;
    plain.name = kPlainClass;
    ASSERT_TRUE(wnd::Window::RegisterWindowClass(plain));

    HWND a1 = ByName(L"ZumTestMadeA"), a2 = ByName(L"ZumTestMadeA"), b = ByName(L"ZumTestMadeB");
    HWND none = ByName(kPlainClass);
    ASSERT_TRUE(a1 && a2 && b && none);
    EXPECT_EQ(madeAlive, 3);
    EXPECT_NE(wnd::Window::FromHandle(a1), wnd::Window::FromHandle(a2));
    EXPECT_EQ(SendMessageW(a1, WM_APP, 0, 0), L'A');
    EXPECT_EQ(SendMessageW(a2, WM_APP, 0, 0), L'A');
    EXPECT_EQ(SendMessageW(b, WM_APP, 0, 0), L'B');
    // A class without a maker, made without an object: the window works on its own.
    EXPECT_EQ(wnd::Window::FromHandle(none), nullptr);
    // A window with no object goes straight to DefWindowProcW, which answers WM_APP with 0.
    EXPECT_EQ(SendMessageW(none, WM_APP, 0, 0), 0);
    EXPECT_TRUE(SetWindowTextW(none, L"x"));

    DestroyWindow(a1);
    EXPECT_EQ(madeAlive, 2);
    EXPECT_EQ(SendMessageW(a2, WM_APP, 0, 0), L'A') << "its sibling lives on";
    DestroyWindow(a2);
    DestroyWindow(b);
    DestroyWindow(none);
    EXPECT_EQ(madeAlive, 0);
}

TEST(WindowBase, ASuperclassLeavesWhatTheObjectDoesNotHandleToTheStandardClass) {
    // A base class that does not exist yields nullptr instead of a procedure.
    EXPECT_EQ(wnd::Window::RegisterSuperclass(L"ZumTestNoBase", L"ZumNoSuchClass", GetModuleHandleW(nullptr)),
              nullptr);
    // Returns the standard BUTTON procedure. Passing it to SetDefaultProc makes the Recorder's
    // DefaultProc forward to the button, so the button keeps its own check state.
    WNDPROC button = wnd::Window::RegisterSuperclass(L"ZumTestCheck", L"BUTTON", GetModuleHandleW(nullptr));
    ASSERT_NE(button, nullptr);
    Journal journal;
    Recorder box(&journal);
    box.SetDefaultProc(button);
    ASSERT_TRUE(box.Create(L"ZumTestCheck", BS_AUTOCHECKBOX));
    SendMessageW(box.GetHwnd(), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(Saw(journal, BM_SETCHECK));
    EXPECT_EQ(SendMessageW(box.GetHwnd(), BM_GETCHECK, 0, 0), BST_CHECKED) << "the button keeps the state";
}

}  // namespace
