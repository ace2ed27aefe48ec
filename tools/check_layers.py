#!/usr/bin/env python3
"""Checks that no source includes a header of a layer above its own.

The main program's folders are layers, bottom to top:
    base  wnd  net  shell  device  transfer  ui  app
A file may include headers of its own folder and of the folders below it. The page engine, web/,
is a library beside the layers: it uses base/ and wnd/ only, and only ui/ and app/ include it. The
other programs may include only what they link:

    #include "device/update_check.h"      (in transfer/download_page.h: allowed, device is below)
    #include "ui/manage/manage_dlg.h"     (in transfer/...: refused, ui is above)
    #include "web/html_ctrl.h"            (in ui/main/main_page_ctrls.h: allowed; in transfer/: refused)
    #include "shell/settings.h"           (in web/...: refused, web uses base and wnd only)

Usage: check_layers.py [SOURCE_ROOT]   exit code 1 and one line per refused include.
"""
import os
import re
import sys

LAYERS = ["base", "wnd", "net", "shell", "device", "transfer", "ui", "app"]
# Libraries beside the layers: what each may include besides itself, and which layers may include it.
BESIDE = {
    "web": ({"base", "wnd"}, {"ui", "app"}),
}
# Folders outside the layers and what each may include besides itself.
OTHERS = {
    "linkcore": {"base"},
    "launcher": {"base", "shell"},
    "setupwindow": {"base", "wnd"},
    "updater": {"base", "net", "shell"},
    "tools": {"base"},
}
# Headers every layer may read: the program's resource identifiers.
SHARED = {"res"}
# The phone engine's interface is read only by the device layer, the one way the program reaches it.
ENGINE = {"device": {"linkcore"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed_for(folder):
    if folder in LAYERS:
        below = set(LAYERS[: LAYERS.index(folder) + 1]) | SHARED | ENGINE.get(folder, set())
        return below | {name for name, (_, users) in BESIDE.items() if folder in users}
    if folder in BESIDE:
        return BESIDE[folder][0] | SHARED | {folder}
    if folder in OTHERS:
        return OTHERS[folder] | {folder}
    return None


def check(root):
    refused = []
    for folder in LAYERS + list(BESIDE) + list(OTHERS):
        allowed = allowed_for(folder)
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header in INCLUDE.findall(text):
                    top = header.split("/")[0] if "/" in header else folder
                    if top in allowed or not os.path.isdir(os.path.join(root, top)):
                        continue
                    refused.append(f"{os.path.relpath(path, root)}: includes \"{header}\", "
                                   f"a layer above or beside {folder}/")
    return refused


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    refused = check(os.path.abspath(root))
    for line in refused:
        print(line)
    print(f"{len(refused)} include(s) against the layer order")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
