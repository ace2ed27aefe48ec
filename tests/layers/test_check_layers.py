"""The include-order check: the real tree passes, and a tree with one include against the order fails."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "tools", "check_layers.py")


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)


def make_tree(files):
    root = tempfile.mkdtemp(prefix="layers-")
    for folder in ["base", "wnd", "net", "shell", "device", "transfer", "ui", "web", "app", "linkcore", "launcher",
                   "setupwindow", "updater", "tools"]:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


class CheckLayersTest(unittest.TestCase):
    def test_the_tree_keeps_the_order(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_includes_against_the_order_are_refused(self):
        cases = [  # (file, include)
            ("transfer/download.cpp", "ui/manage/manage_dlg.h"),
            ("transfer/download_page.cpp", "web/html_ctrl.h"),
            ("device/update_check.cpp", "web/chromium_link.h"),
            ("web/chromium_engine.cpp", "shell/settings.h"),
            ("web/html_ctrl.cpp", "ui/page_addresses.h"),
            ("wnd/dialog.cpp", "web/html_ctrl.h"),
            ("base/strings.cpp", "wnd/window.h"),
            ("net/http.cpp", "shell/settings.h"),
            ("device/monitor.h", "transfer/item.h"),
            ("linkcore/impl/x.cpp", "shell/settings.h"),
            ("setupwindow/page.cpp", "ui/main/main_dlg.h"),
            ("setupwindow/page.cpp", "web/html_ctrl.h"),
            ("launcher/kickoff.cpp", "device/phone_engine.h"),
            ("transfer/task.cpp", "linkcore/linkcore.h"),
        ]
        for path, header in cases:
            with self.subTest(path=path, header=header):
                top = header.split("/")[0]
                root = make_tree({path: f'#include "{header}"\n', header: "#pragma once\n"})
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(path, result.stdout)
                self.assertIn(header, result.stdout)

    def test_includes_in_the_order_are_accepted(self):
        files = {
            "app/main.cpp": '#include "ui/main/main_dlg.h"\n#include "base/strings.h"\n#include "web/html_ctrl.h"\n',
            "ui/main/main_dlg.h": '#include "transfer/download_page.h"\n#include "res/resource.h"\n'
                                  '#include "web/html_ctrl.h"\n',
            "web/html_ctrl.h": '#include "wnd/window.h"\n#include "base/strings.h"\n#include "web/browser_backend.h"\n',
            "web/browser_backend.h": "", "wnd/window.h": "",
            "transfer/download_page.h": '#include "device/update_check.h"\n',
            "device/phone_engine.h": '#include "linkcore/linkcore.h"\n',
            "device/update_check.h": '#include "net/http_get_task.h"\n',
            "net/http_get_task.h": '#include "base/threads.h"\n',
            "launcher/kickoff.cpp": '#include "shell/shell_chores.h"\n',
            "linkcore/linkcore.h": "", "res/resource.h": "", "base/strings.h": "", "base/threads.h": "",
            "shell/shell_chores.h": "",
        }
        result = run_check(make_tree(files))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
