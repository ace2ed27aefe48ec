/*
 * Turns a drop into an install queue. DroppedPaths reads the paths from the HDROP. Offer sorts
 * them into a plan and logs it, then asks once with CDropConfirmDialog. Only on IDOK does it hand
 * each supported file to the download controller.
 */
#include "ui/manage/drop_install.h"

#include <shellapi.h>

#include "base/log.h"
#include "base/strings.h"
#include "res/resource.h"
#include "transfer/download_window_controller.h"

namespace drop_install {

namespace {

constexpr UINT kLongestPath = 32767;

}  // namespace

std::vector<std::wstring> DroppedPaths(HDROP drop) {
    std::vector<std::wstring> paths;
    if (!drop) return paths;
    // An index of 0xFFFFFFFF makes DragQueryFileW return the number of dropped files instead of a
    // name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > kMaxDroppedPaths)
        zlog::Warn(str::FormatA("%u files dropped at once: the first %u are taken", count, kMaxDroppedPaths));
    for (UINT i = 0; i < count && i < kMaxDroppedPaths; ++i) {
        // The length comes back without the terminating null, so the buffer gets one more slot. A
        // 10-character path gets an 11-slot buffer, 10 are copied, and the resize cuts the
        // trailing null.
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // Empty names and names longer than kLongestPath are skipped rather than cut short.
        if (length == 0 || length > kLongestPath) continue;
        std::wstring path(length + 1, L'\0');
        UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(got);
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

std::wstring Question(size_t n) {
    if (n == 0) return L"没有可以安装的文件";
    return str::Format(L"安装这 %u 个文件？", (unsigned)n);
}

std::wstring UnsupportedText(const std::vector<std::wstring>& names) {
    if (names.empty()) return std::wstring();
    std::wstring text = L"不支持的文件（不会安装）：";
    for (const std::wstring& name : names) text += L"\r\n" + name;
    return text;
}

CDropConfirmDialog::CDropConfirmDialog(const drop::Plan& plan) : wnd::Dialog(IDD_DROP_CONFIRM), plan_(plan) {}

BOOL CDropConfirmDialog::OnInitDialog() {
    HWND h = GetHwnd();
    SetDlgItemTextW(h, IDC_DROP_QUESTION, Question(plan_.files.size()).c_str());
    std::wstring skipped = UnsupportedText(plan_.unsupported);
    SetDlgItemTextW(h, IDC_DROP_UNSUPPORTED, skipped.c_str());
    ShowWindow(GetDlgItem(h, IDC_DROP_UNSUPPORTED), skipped.empty() ? SW_HIDE : SW_SHOW);
    // With nothing to install, only the close button remains. FALSE tells the dialog manager that
    // focus was already set here.
    if (plan_.files.empty()) {
        ShowWindow(GetDlgItem(h, IDOK), SW_HIDE);
        SetDlgItemTextW(h, IDCANCEL, L"关闭");
        SetFocus(GetDlgItem(h, IDCANCEL));
        return FALSE;
    }
    return TRUE;
}

bool Offer(HWND owner, const std::vector<std::wstring>& paths, CDownloadWindowController* controller) {
    if (paths.empty() || !controller) return false;
    drop::Plan plan = drop::PlanDrop(paths);
    std::wstring skipped;
    // The skipped names are joined with commas for the log line only.
    for (const std::wstring& name : plan.unsupported) skipped += (skipped.empty() ? L"" : L", ") + name;
    zlog::Info(str::Format(L"%u paths dropped: %u files to install%ls%ls", (unsigned)paths.size(), (unsigned)plan.files.size(),
                           skipped.empty() ? L"" : L"; not supported, skipped: ", skipped.c_str()));
    // Nothing to install and nothing to report: no box is shown.
    if (plan.files.empty() && plan.unsupported.empty()) return false;
    // The box keeps a reference to plan, which must outlive it; it does, as plan is declared
    // first.
    CDropConfirmDialog box(plan);
    INT_PTR answer = box.DoModal(owner);
    // A failed DoModal (-1) and a cancel both install nothing.
    if (answer != IDOK || plan.files.empty()) {
        zlog::Info(answer == -1 ? L"the question for dropped files could not be shown: nothing installed"
                                : L"dropped files: nothing installed (not confirmed)");
        return false;
    }
    for (const drop::File& file : plan.files) controller->AddDroppedFile(file);
    return true;
}

}  // namespace drop_install
