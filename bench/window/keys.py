#!/usr/bin/python3
"""Real key presses at a human pace for the window benchmarks: X test events,
the same path a keyboard's take through the X server, so a busy program
receives them late exactly as it would a user's.

    keys.py INTERVAL_MS TEXT [X Y]

Moves the pointer to X, Y first when given (with no window manager the key
goes to the window under the pointer). Presses each character of TEXT,
releasing it 30 ms later, one every INTERVAL_MS, and prints for each the
wall-clock time of its press in milliseconds, one a line.
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


def main():
    interval = float(sys.argv[1]) / 1000
    text = sys.argv[2]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    if len(sys.argv) > 4:
        xtst.XTestFakeMotionEvent(display, -1, int(sys.argv[3]), int(sys.argv[4]), 0)
        x11.XSync(display, 0)
        time.sleep(0.2)
    codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(c.encode())) for c in text]
    start = time.monotonic()
    for k, code in enumerate(codes):
        due = start + k * interval
        time.sleep(max(0.0, due - time.monotonic()))
        pressed = time.time()
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x11.XSync(display, 0)
        print(f"{pressed * 1000:.3f}", flush=True)
        time.sleep(0.03)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XSync(display, 0)
    x11.XCloseDisplay(display)


main()
