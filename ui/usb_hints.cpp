/*
 * Maps each phone-link trouble to a fixed title and advice text; all are string literals, so the
 * returned pointers stay valid for the whole run and need no freeing.
 */
#include "ui/usb_hints.h"

using phone_trouble::Trouble;

UsbHintText UsbHintFor(Trouble trouble) {
    switch (trouble) {
        case Trouble::NoAdb:
            return {L"没有找到 adb 程序",
                    L"连接手机要用到 Android 的 adb 程序，这台电脑上没有找到它。请重新安装迷你柯维萨；"
                    L"或者安装 Android SDK Platform-Tools，把其中的 adb.exe、AdbWinApi.dll 和 AdbWinUsbApi.dll "
                    L"放到迷你柯维萨的安装文件夹里，然后重新插上手机。"};
        case Trouble::NoServer:
            return {L"adb 服务没有响应",
                    L"电脑上的 adb 服务没有回应。请关闭其他手机助手、模拟器和开发工具，再重新打开迷你柯维萨；"
                    L"仍然不行时，请重新启动电脑。"};
        case Trouble::Unauthorized:
            return {L"请在手机上允许 USB 调试",
                    L"手机屏幕上出现“允许 USB 调试吗？”时，请勾选“一律允许使用这台计算机进行调试”，再点“确定”。"
                    L"没有看到提示时，请解锁手机屏幕，或拔下数据线后重新插上。"};
        // Differs from Unauthorized only in its words: they say the phone had allowed debugging
        // before, and name a withdrawn grant or another tool's own adb as the likely cause.
        case Trouble::UnauthorizedAgain:
            return {L"请在手机上重新允许 USB 调试",
                    L"这台手机以前允许过调试，现在又在等待允许：可能是手机上撤销了 USB 调试授权，"
                    L"或者别的手机助手、开发工具用了自己的 adb。请解锁手机，在“允许 USB 调试吗？”的提示上"
                    L"勾选“一律允许使用这台计算机进行调试”，再点“确定”。"};
        case Trouble::Offline:
            return {L"手机没有响应",
                    L"手机已经插上，但一直没有回应。请拔下数据线后重新插上；仍然不行时，请在手机的通知栏里"
                    L"把 USB 用途改成“文件传输”，或者换一根数据线、换电脑上的另一个 USB 接口。"};
        case Trouble::NoPermissions:
            return {L"adb 没有权限打开手机",
                    L"adb 服务没有打开这台手机的 USB 权限。请拔下数据线后重新插上，并在手机的通知栏里把 USB 用途"
                    L"改成“文件传输”；在 Linux 电脑上，还要把当前用户加入 plugdev 组、装好这台手机的 udev 规则，"
                    L"再重新启动 adb 服务。"};
        // Both wireless troubles end by sending the user to the float window's menu item for the
        // wireless link, once the phone and this computer share one network.
        case Trouble::WifiOff:
            return {L"手机没有连上无线网络",
                    L"手机的 Wi-Fi 没有打开，或者还没有连上无线网络，所以不能改用无线连接。请在手机上打开 Wi-Fi，"
                    L"连上和这台电脑相同的无线网络（同一个路由器），再在悬浮窗的菜单里点“使用无线连接”。"};
        case Trouble::WifiUnreachable:
            return {L"无线连接不上手机",
                    L"通过无线网络找不到手机。请确认手机已解锁、Wi-Fi 已打开，并且和这台电脑连在同一个无线网络"
                    L"（同一个路由器）上；手机重新启动过或换了网络时，请用数据线连接一次，再在悬浮窗的菜单里点"
                    L"“使用无线连接”。"};
        // None leaves the switch and gets the empty pair below; so does any value outside the
        // listed ones, since there is no default case.
        case Trouble::None: break;
    }
    return {L"", L""};
}
