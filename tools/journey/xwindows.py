#!/usr/bin/env python3
"""The X windows of the display and a person's mouse on them, through libX11 and the XTEST
extension (libXtst comes with Chromium): lists shown top-level windows, clicks a window's centre.

    xwindows.py list                     one line per shown window: x y width height name
    xwindows.py click NAME [--double]    clicks the centre of the smallest shown window named NAME
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(Window)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
IS_VIEWABLE = 2


def window_name(display, w):
    """_NET_WM_NAME (UTF-8), as Wine sets it from the window text."""
    atom = x11.XInternAtom(display, b"_NET_WM_NAME", 0)
    kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(display, w, atom, 0, 1024, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                              ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return ""
    name = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
    x11.XFree(data)
    return name


def shown_windows(display):
    root = x11.XDefaultRootWindow(display)
    r, parent, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(r), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
        return []
    found = []
    for i in range(n.value):
        w = children[i]
        a = XWindowAttributes()
        if not x11.XGetWindowAttributes(display, w, ctypes.byref(a)) or a.map_state != IS_VIEWABLE:
            continue
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        x11.XTranslateCoordinates(display, w, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        found.append({"x": x.value, "y": y.value, "w": a.width, "h": a.height, "name": window_name(display, w)})
    if children:
        x11.XFree(children)
    return found


def click(display, x, y, double):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XFlush(display)
    time.sleep(0.2)
    for _ in range(2 if double else 1):
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
        time.sleep(0.08)


def main(args):
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    windows = shown_windows(display)
    if args[:1] == ["list"]:
        for w in windows:
            print(w["x"], w["y"], w["w"], w["h"], w["name"])
        return
    if len(args) >= 2 and args[0] == "click":
        named = sorted((w for w in windows if w["name"] == args[1]), key=lambda w: w["w"] * w["h"])
        if not named:
            sys.exit("no shown window named %r" % args[1])
        w = named[0]
        click(display, w["x"] + w["w"] // 2, w["y"] + w["h"] // 2, "--double" in args)
        return
    sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
