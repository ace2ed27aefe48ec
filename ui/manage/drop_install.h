// Files dropped on the float window or the manage window: sorted into what can go to the phone
// and what cannot, asked about once ("安装这 N 个文件？", 安装 / 取消), and on 安装 queued in the
// download list as rows of their own. Nothing is installed without that click.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "transfer/drop_plan.h"
#include "wnd/dialog.h"

class CDownloadWindowController;

namespace drop_install {

// At most this many dropped paths are taken from one drop; the rest are left with a log line.
constexpr UINT kMaxDroppedPaths = 1000;

// The paths a WM_DROPFILES carries, each read whole (up to the longest path Windows takes).
std::vector<std::wstring> DroppedPaths(HDROP drop);

// The question for `n` files: "安装这 3 个文件？"; with none: "没有可以安装的文件".
std::wstring Question(size_t n);
// The skipped names under one heading, one a line:
//   不支持的文件（不会安装）：
//   notes.txt
// Empty when there are none.
std::wstring UnsupportedText(const std::vector<std::wstring>& names);

// The question box: 安装 (IDOK) only when there is something to install, 取消 (IDCANCEL).
class CDropConfirmDialog : public wnd::Dialog {
  public:
    explicit CDropConfirmDialog(const drop::Plan& plan);

  protected:
    BOOL OnInitDialog() override;

  private:
    const drop::Plan& plan_;
};

// Sorts `paths`, asks with the box above (owned by `owner`) and, on 安装, adds each file to
// `controller` in the order dropped. True when files were queued.
bool Offer(HWND owner, const std::vector<std::wstring>& paths, CDownloadWindowController* controller);

}  // namespace drop_install
