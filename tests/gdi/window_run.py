#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the packed Windows intro under wine in an X display and checks what its window shows against
`introtool record --snapshots`: the "passed." screen pixel-exact, held 4000 ms within 200 ms; a key ends
the animation; the farewell screen pixel-exact; the closing page on standard output byte for byte as the
Linux intro writes it; exit code 0. Two more runs are broken off, one with the break keystroke as Windows
reports Ctrl+Pause (Ctrl with scan code 0x46), one with Ctrl+Pause on the X keyboard (VK_CANCEL as wine
makes it): "^C" on standard output and exit code 255 each. Each screen pixel is sampled at its centre in
the window's 4:3 area.

  window_run.py --exe RELEASE/quorvantis.exe --linux-exe LINUX/quorvantis --introtool INTROTOOL
                --work DIR [--linux-display :N]

DISPLAY (and WINEPREFIX, WINEDEBUG, SDL_RENDER_DRIVER: software unless set) come from the environment. The Linux intro runs at the same time on
--linux-display (default: DISPLAY) for the reference output. Prints one line per check and the window's
figures; exit code 1 if a check failed."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from window_sampling import (HOLD_MS, HOLD_TOLERANCE_MS, Checks, Grabber, kill_if_running,  # noqa: E402
                             mismatches, record_reference)


def find_window(display, pid_check, timeout_s):
    deadline = time.monotonic() + timeout_s
    env = dict(os.environ, DISPLAY=display)
    while time.monotonic() < deadline:
        if not pid_check():
            return None
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^quorvantis$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[-1])
        time.sleep(0.1)
    return None


def press_key(display, window_id):
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)], env=env, check=False,
                   capture_output=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "space"], env=env, check=True, timeout=10)


# The break keystrokes: Ctrl with the key of scan code 0x46, as Windows reports Ctrl+Pause (VK_CANCEL
# with that scan code, which SDL names Scroll Lock), and Ctrl+Pause on the X keyboard, which wine turns
# into VK_CANCEL with a scan code of its own that SDL names no key at all. (xdotool key, what it says)
BREAK_KEYSTROKES = [
    ("ctrl+Scroll_Lock", "Ctrl with scan code 0x46 (Ctrl+Pause on Windows)"),
    ("ctrl+Pause", "Ctrl+Pause on the X keyboard (VK_CANCEL as wine makes it)"),
]


def run_broken_off(exe, work, keystroke, what, checks):
    """Starts the intro again, sends the break keystroke to its window once it is up, and checks that the break
    ends it as the DOS program does: "^C" on standard output and exit code 255."""
    out_path = os.path.join(work, f"break-stdout-{keystroke.replace('+', '-')}.txt")
    code = None
    with open(out_path, "wb") as out:
        wine = subprocess.Popen(["wine", os.path.basename(exe)], cwd=os.path.dirname(os.path.abspath(exe)),
                                stdout=out, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, SDL_RENDER_DRIVER=os.environ.get("SDL_RENDER_DRIVER",
                                                                                      "software")))
        try:
            window = find_window(os.environ["DISPLAY"], lambda: wine.poll() is None, 120)
            if not checks.check(window is not None, f"quorvantis.exe opens its window again for {what}"):
                return
            env = dict(os.environ)
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], env=env, check=False,
                           capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "--clearmodifiers", keystroke], env=env, check=True, timeout=10)
            try:
                code = wine.wait(timeout=30)
            except subprocess.TimeoutExpired:
                code = None
        finally:
            kill_if_running(wine)
    with open(out_path, "rb") as f:
        text = f.read()
    checks.check(code == 255 and text.rstrip(b"\r\n").endswith(b"^C"),
                 f"{what} breaks the intro off: exit code 255 (got {code}), standard output ends "
                 f"with ^C (last bytes {text[-8:]!r})")


def run_started_elsewhere(exe, checks):
    """Starts the intro from the folder above its own, as `cd .. && release\\quorvantis.exe` does: its release
    files are looked up in the current folder, so the check fails, and one line on standard error names the
    folder looked in and the intro's own folder to start it from."""
    release = os.path.dirname(os.path.abspath(exe))
    err_path = os.path.join(os.path.dirname(release), "elsewhere-stderr.txt")
    with open(err_path, "wb") as err:
        wine = subprocess.Popen(["wine", os.path.join(os.path.basename(release), os.path.basename(exe))],
                                cwd=os.path.dirname(release), stdout=subprocess.DEVNULL, stderr=err,
                                env=dict(os.environ, SDL_RENDER_DRIVER=os.environ.get("SDL_RENDER_DRIVER",
                                                                                      "software")))
        try:
            deadline = time.monotonic() + 120
            said = ""
            while time.monotonic() < deadline and wine.poll() is None:
                with open(err_path, "rb") as f:
                    said = f.read().decode("utf-8", "replace")
                if "QUORVANT.NFO is not in" in said:
                    break
                time.sleep(0.2)
        finally:
            kill_if_running(wine)
    line = next((l for l in said.splitlines() if "QUORVANT.NFO" in l), "")
    checks.check(line.startswith("quorvantis: QUORVANT.NFO is not in ") and
                 line.endswith("but beside the program file: start the intro from its own folder, " +
                               ("Z:" + release).replace("/", "\\")),
                 f"started from the folder above its own, one line names where it looked and its own folder "
                 f"({line!r})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--linux-exe", required=True)
    parser.add_argument("--introtool", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--linux-display", default=os.environ.get("DISPLAY", ""))
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    display = os.environ["DISPLAY"]
    os.makedirs(args.work, exist_ok=True)
    checks = Checks()

    passed_ref, farewell_ref = record_reference(args.introtool, args.exe, args.work)
    release = os.path.dirname(os.path.abspath(args.exe))

    # The Linux intro for the reference output, given its key when quorvantis.exe gets its own.
    linux_out = open(os.path.join(args.work, "linux-stdout.txt"), "wb")
    linux = subprocess.Popen([os.path.abspath(args.linux_exe)], cwd=os.path.dirname(os.path.abspath(args.linux_exe)),
                             stdout=linux_out, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, DISPLAY=args.linux_display))

    wine_out = open(os.path.join(args.work, "wine-stdout.txt"), "wb")
    wine_err = open(os.path.join(args.work, "wine-stderr.txt"), "wb")
    started = time.monotonic()
    # SDL's software renderer unless the environment names another: under wine the Direct3D one runs on
    # a software OpenGL and costs more than two cores, too much beside the grabs on a small machine.
    wine_env = dict(os.environ, INTRO_WINDOW_STATS="1")
    wine_env.setdefault("SDL_RENDER_DRIVER", "software")
    wine = subprocess.Popen(["wine", os.path.basename(args.exe)], cwd=release, stdout=wine_out, stderr=wine_err,
                            env=wine_env)
    try:
        linux_window = find_window(args.linux_display, lambda: linux.poll() is None, 60)
        checks.check(linux_window is not None, "the Linux intro opens its window")

        window = find_window(display, lambda: wine.poll() is None, 120)
        if not checks.check(window is not None, "quorvantis.exe opens its window under wine"):
            return 1
        print(f"  window after {time.monotonic() - started:.1f} s", flush=True)
        grabber = Grabber(window)

        # The "passed." screen: pixel-exact, and how long it holds (grab times taken as the middle of
        # each grab; the hold's ends as the middle between the last grab before and the first after).
        before = first = last = after = None
        previous_t = None
        fewest = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and wine.poll() is None:
            t0 = time.monotonic()
            sampled = grabber.grab()
            t = (t0 + time.monotonic()) / 2
            if sampled is None:
                continue
            wrong = mismatches(sampled, passed_ref)
            fewest = wrong if fewest is None else min(fewest, wrong)
            if wrong == 0:
                if first is None:
                    first, before = t, previous_t
                last = t
            elif first is not None:
                after = t
                break
            previous_t = t
        checks.check(first is not None, f'the "passed." screen is shown pixel-exact '
                     f'(fewest differing pixels in a grab: {fewest})')
        if first is not None and before is not None and after is not None:
            hold_ms = ((after + last) / 2 - (first + before) / 2) * 1000
            uncertainty_ms = ((after - last) + (first - before)) / 2 * 1000
            checks.check(abs(hold_ms - HOLD_MS) <= HOLD_TOLERANCE_MS,
                         f'the "passed." screen holds {hold_ms:.0f} ms (+-{uncertainty_ms:.0f} ms between grabs; '
                         f'{HOLD_MS} ms within {HOLD_TOLERANCE_MS} ms)')
        else:
            checks.check(False, 'the "passed." screen is seen to begin and end')

        # The animation runs (the picture changes) until the key, for about 3 s (the window's step rate).
        time.sleep(2.7)
        a = grabber.grab()
        time.sleep(0.3)
        b = grabber.grab()
        checks.check(a is not None and b is not None and a != b and mismatches(b, farewell_ref) > 0,
                     "the animation runs until a key")
        press_key(display, window)
        keyed = time.monotonic()
        if linux_window is not None:
            press_key(args.linux_display, linux_window)

        shown = False
        fewest = None
        while time.monotonic() < keyed + 40 and wine.poll() is None:
            sampled = grabber.grab()
            if sampled is None:
                continue
            wrong = mismatches(sampled, farewell_ref)
            fewest = wrong if fewest is None else min(fewest, wrong)
            if wrong == 0:
                shown = True
                break
            time.sleep(0.05)
        checks.check(shown, f"a key ends the animation and the farewell screen is shown pixel-exact "
                     f"(fewest differing pixels in a grab: {fewest})")

        code = wine.wait(timeout=60)
        checks.check(code == 0, f"quorvantis.exe ends with exit code 0 (got {code})")
        linux_code = linux.wait(timeout=60)
        checks.check(linux_code == 0, f"the Linux intro ends with exit code 0 (got {linux_code})")
    finally:
        for process in (wine, linux):
            kill_if_running(process)
        for f in (linux_out, wine_out, wine_err):
            f.close()

    for keystroke, what in BREAK_KEYSTROKES:
        run_broken_off(args.exe, args.work, keystroke, what, checks)
    run_started_elsewhere(args.exe, checks)

    with open(os.path.join(args.work, "wine-stdout.txt"), "rb") as f:
        wine_text = f.read()
    with open(os.path.join(args.work, "linux-stdout.txt"), "rb") as f:
        linux_text = f.read()
    carriage_returns = wine_text.count(b"\r")
    checks.check(len(linux_text) > 0 and wine_text == linux_text,
                 f"the closing page reaches standard output as on Linux ({len(wine_text)} bytes, "
                 f"{carriage_returns} carriage returns; Linux {len(linux_text)} bytes)")
    with open(os.path.join(args.work, "wine-stderr.txt"), "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            if line.startswith("window stats:"):
                print(f"  {line}")
    print(f"window_run: {checks.failed} check(s) failed" if checks.failed else "window_run: all checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
