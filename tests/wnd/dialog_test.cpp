// Dialogs on the window base: the template rewritten with our class, every message through the one
// window procedure, and the dialog manager still doing its part (default button, Enter and Escape,
// focus, handled results, the modal loop).
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ui_test_resources.h"
#include "wnd/dialog.h"
#include "wnd/dialog_template.h"

namespace {

struct Seen {
    int inits = 0, oks = 0, cancels = 0, gone = 0;
    std::vector<UINT> messages;
};

class RecordingDialog : public wnd::Dialog {
  public:
    RecordingDialog(UINT id, Seen* seen, bool endOnKeys = false)
        : wnd::Dialog(id), seen_(seen), endOnKeys_(endOnKeys) {}
    HBRUSH brush = (HBRUSH)GetStockObject(GRAY_BRUSH);
    static constexpr UINT kAsk = WM_APP + 7;  // answered through DWLP_MSGRESULT

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override {
        seen_->messages.push_back(msg);
        if (msg == WM_CTLCOLORDLG) return (INT_PTR)brush;
        if (msg == kAsk) {
            SetWindowLongPtrW(GetHwnd(), DWLP_MSGRESULT, 4242);
            return TRUE;
        }
        return wnd::Dialog::DialogProc(msg, wp, lp);
    }
    BOOL OnInitDialog() override {
        seen_->inits++;
        return TRUE;
    }
    void OnOK() override {
        seen_->oks++;
        if (endOnKeys_) EndDialog(IDOK);
    }
    void OnCancel() override {
        seen_->cancels++;
        if (endOnKeys_) EndDialog(IDCANCEL);
    }
    void OnWindowGone() override { seen_->gone++; }

  private:
    Seen* seen_;
    bool endOnKeys_;
};

// A key as the message loop would hand it to IsDialogMessage.
bool DialogKey(HWND dlg, HWND target, WPARAM key) {
    MSG m = {target, WM_KEYDOWN, key, 0};
    return IsDialogMessageW(dlg, &m) != FALSE;
}

std::wstring ClassOf(HWND h) {
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    return name;
}

std::wstring TextOf(HWND h) {
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    return text;
}

class DialogLayouts : public ::testing::TestWithParam<UINT> {};

TEST_P(DialogLayouts, MessagesReachTheObjectAndTheManagerKeepsItsPart) {
    Seen seen;
    {
        RecordingDialog dlg(GetParam(), &seen);
        ASSERT_TRUE(dlg.Create(nullptr));
        HWND h = dlg.GetHwnd();
        EXPECT_EQ(ClassOf(h), L"wnd.Dialog");
        EXPECT_EQ(wnd::Window::FromHandle(h), &dlg);
        EXPECT_EQ(seen.inits, 1);
        ASSERT_FALSE(seen.messages.empty());
        EXPECT_EQ(seen.messages.front(), (UINT)WM_NCCREATE) << "the object hears its window from the start";

        // The template's items survived the rewrite, at their places and with their texts.
        HWND ok = GetDlgItem(h, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(TextOf(ok).empty());
        // The manager's part: the default button, and focus on the first control that takes it.
        LRESULT def = SendMessageW(h, DM_GETDEFID, 0, 0);
        EXPECT_EQ(HIWORD(def), DC_HASDEFID);
        EXPECT_EQ(LOWORD(def), IDOK);
        HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
        EXPECT_EQ(GetFocus(), first);

        // Enter is the default button, Escape is Cancel, each once.
        EXPECT_TRUE(DialogKey(h, first, VK_RETURN));
        EXPECT_TRUE(DialogKey(h, first, VK_ESCAPE));
        EXPECT_EQ(seen.oks, 1);
        EXPECT_EQ(seen.cancels, 1);

        // A handled colour message returns the handler's brush; others what it left in the slot.
        EXPECT_EQ((HBRUSH)SendMessageW(h, WM_CTLCOLORDLG, (WPARAM)GetDC(h), (LPARAM)h), dlg.brush);
        EXPECT_EQ(SendMessageW(h, RecordingDialog::kAsk, 0, 0), 4242);

        ASSERT_TRUE(DestroyWindow(h));
        EXPECT_EQ(dlg.GetHwnd(), nullptr);
        EXPECT_EQ(seen.gone, 1);
        EXPECT_EQ(wnd::Window::FromHandle(h), nullptr);
    }
    EXPECT_EQ(seen.gone, 1) << "nothing more once the window is gone";
}

INSTANTIATE_TEST_SUITE_P(BothTemplateLayouts, DialogLayouts,
                         ::testing::Values((UINT)IDD_TEST_CARRIED, (UINT)IDD_TEST_CLASSIC));

WPARAM pendingKey = 0;
void CALLBACK PostPendingKey(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostMessageW(GetFocus(), WM_KEYDOWN, pendingKey, 0);
}

TEST(Dialog, ModalLoopEndsWithTheResultOfTheKeyPressed) {
    struct Case {
        WPARAM key;
        INT_PTR result;
    } cases[] = {{VK_RETURN, IDOK}, {VK_ESCAPE, IDCANCEL}};
    for (const Case& c : cases) {
        Seen seen;
        RecordingDialog dlg(IDD_TEST_CLASSIC, &seen, true);
        // The key arrives once the modal loop runs: posted to the focused control from a timer
        // of the loop's own thread.
        pendingKey = c.key;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, PostPendingKey);
        INT_PTR r = dlg.DoModal(nullptr);
        KillTimer(nullptr, timer);
        EXPECT_EQ(r, c.result) << "key " << c.key;
        EXPECT_EQ(seen.gone, 1);
        EXPECT_EQ(dlg.GetHwnd(), nullptr);
    }
}

TEST(DialogTemplate, OnlyATemplateOfTheManagersClassWhole) {
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_TEST_CARRIED), RT_DIALOG);
    ASSERT_NE(res, nullptr);
    const BYTE* bytes = (const BYTE*)LockResource(LoadResource(nullptr, res));
    const size_t size = SizeofResource(nullptr, res);
    std::vector<BYTE> once = wnd::TemplateWithClass(bytes, size, L"wnd.Dialog");
    ASSERT_FALSE(once.empty());
    // Cut anywhere inside its header, a template is refused, never read past its end.
    for (size_t cut : {size_t(0), size_t(3), size_t(17), size_t(25), size_t(27), size_t(30)}) {
        EXPECT_TRUE(wnd::TemplateWithClass(bytes, cut, L"wnd.Dialog").empty()) << "cut at " << cut;
    }
    // One with no items may end right after its header, on no 4-byte boundary.
    Seen seen;
    RecordingDialog empty(IDD_TEST_SHELL, &seen);
    EXPECT_TRUE(empty.Create(nullptr));
    EXPECT_EQ(seen.inits, 1);
    // A template that names a class already is not ours to change.
    EXPECT_TRUE(wnd::TemplateWithClass(once.data(), once.size(), L"other").empty());
}

}  // namespace
