#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The packed intro on Wayland without X11 for it, on weston (started here, each with a runtime folder of
its own): on a compositor without a seat (weston's headless backend) one line on standard error and exit
code 1; on one with a seat (weston's X11 backend, pixman renderer, nested in an Xvfb started here; no
Xwayland; kiosk-shell, so that the window fills the output) the window runs on SDL's Wayland driver,
shows the "passed." screen pixel-exact at each screen pixel's centre against `introtool record
--snapshots` with no EGL, OpenGL or Vulkan library loaded (the pictures go through shared memory), runs
until SIGTERM (exit code 255) and writes nothing on standard error (no libdecor lines);
a second run takes Ctrl+Pause and a space typed into weston's X window (the break: "^C", exit code 255).

  wayland_run.py --exe RELEASE/quorvantis --introtool INTROTOOL --work DIR

Exit code 77 (skipped) with the reason when weston, Xvfb or the X tools (xwd, xwininfo, xdotool,
ImageMagick's convert) are missing."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from window_sampling import Checks, Grabber, kill_if_running, mismatches, record_reference  # noqa: E402

SKIP = 77
OUTPUT_W, OUTPUT_H = 1280, 960  # weston's output, which the window fills (4:3: no bars)
POINTER_BOX = 48  # the pointer's picture lies within this many pixels of the corner it is put in


def wait_for(path, timeout_s):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


def graphics_libraries(pid):
    """The EGL, OpenGL, Vulkan and Mesa driver libraries mapped into the process."""
    try:
        maps = open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace").read().split()
    except OSError:
        return ["(its maps could not be read)"]
    names = {os.path.basename(word) for word in maps if word.startswith("/")}
    return sorted(n for n in names if n.startswith(("libEGL", "libGL", "libvulkan")) or n.endswith("_dri.so"))


def start_weston(runtime, socket, args, env):
    log = open(os.path.join(runtime, f"{socket}.log"), "wb")
    weston = subprocess.Popen(["weston", f"--socket={socket}", "--idle-time=0", *args], stdout=log,
                              stderr=subprocess.STDOUT, env=dict(env, XDG_RUNTIME_DIR=runtime))
    if not wait_for(os.path.join(runtime, socket), 10):
        weston.kill()
        raise SystemExit(f"wayland_run: weston {' '.join(args)} did not start")
    return weston


def intro_env(runtime, socket):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY")}
    # Under AddressSanitizer: SDL loads its Wayland libraries (libwayland-client, libxkbcommon) at run time
    # and unloads them at its end, so what they keep until then is reported at exit from an unloaded
    # module that no suppression can name; the intro's own memory is checked by the other suites.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return dict(env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, INTRO_WINDOW_STATS="1")


def seatless(exe, runtime, checks):
    weston = start_weston(runtime, "seatless", ["--backend=headless-backend.so", "--shell=kiosk-shell.so"],
                          os.environ)
    try:
        run = subprocess.run([exe], cwd=os.path.dirname(exe), env=intro_env(runtime, "seatless"),
                             capture_output=True, timeout=20)
    finally:
        weston.terminate()
        weston.wait()
    lines = run.stderr.decode("utf-8", "replace").splitlines()
    checks.check(run.returncode == 1 and len(lines) == 1 and "seat" in lines[0],
                 f"a compositor without a seat: one line and exit code 1 (got {run.returncode}: {lines})")


def x_window_of_weston(x_env):
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=x_env, capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if "Weston Compositor" in line:
            return int(line.split()[0], 16)
    return None


def keys(exe, runtime, x_env, window, checks):
    """Keys typed into weston's X window reach the intro through the compositor: weston forwards the keys
    of the X window that has the X input focus (with no window manager there, the test gives it the focus).
    Ctrl+Pause is the break, which the intro acts on at its next DOS call; the space then ends the
    animation, the closing page makes that call, and the intro ends as broken off: "^C" and exit code 255.
    Without either key the intro would not end, or end with exit code 0."""
    if window is None:
        checks.check(False, "weston's X window is there for the keys")
        return
    out = os.path.join(runtime, "keys-stdout.txt")
    with open(out, "wb") as o:
        intro = subprocess.Popen([exe], cwd=os.path.dirname(exe), env=intro_env(runtime, "seat"), stdout=o,
                                 stderr=subprocess.DEVNULL)
        try:
            time.sleep(6)  # the window is up and the "passed." screen has given way to the animation
            for step in (["windowfocus", str(window)], ["mousemove", "--window", str(window), "640", "480"],
                         ["key", "--clearmodifiers", "ctrl+Pause"], ["sleep", "0.3"], ["key", "space"]):
                subprocess.run(["xdotool", *step], env=x_env, capture_output=True, timeout=10)
            code = intro.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = None
        finally:
            kill_if_running(intro)
    text = open(out, "rb").read()
    checks.check(code == 255 and text.rstrip(b"\r\n").endswith(b"^C"),
                 f"Ctrl+Pause and a space typed into weston's window reach the intro: exit code 255 (got {code}), "
                 f"standard output ends with ^C (last bytes {text[-8:]!r})")


def with_seat(exe, runtime, passed_ref, checks):
    fifo = os.path.join(runtime, "displayfd")
    os.mkfifo(fifo)
    xvfb = subprocess.Popen(f"exec Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp 3>{fifo}", shell=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    weston = None
    try:
        with open(fifo) as f:
            display = ":" + f.readline().strip()
        x_env = dict(os.environ, DISPLAY=display)
        weston = start_weston(runtime, "seat", ["--backend=x11-backend.so", "--use-pixman", f"--width={OUTPUT_W}",
                                                f"--height={OUTPUT_H}", "--shell=kiosk-shell.so"], x_env)
        out = os.devnull
        err = os.path.join(runtime, "stderr.txt")
        with open(out, "wb") as o, open(err, "wb") as e:
            intro = subprocess.Popen([exe], cwd=os.path.dirname(exe), env=intro_env(runtime, "seat"), stdout=o,
                                     stderr=e)
            try:
                # The "passed." screen, grabbed from weston's own X window, which the intro's fills.
                window = x_window_of_weston(x_env)
                # The compositor draws the pointer into the output, where the grabs see it: it goes to the
                # window's bottom right corner, and the screen pixels within POINTER_BOX of it are not compared.
                subprocess.run(["xdotool", "mousemove", "1200", "900", "mousemove", str(OUTPUT_W - 1),
                                str(OUTPUT_H - 1)], env=x_env, capture_output=True, timeout=10)
                under_pointer = {y * 320 + x for y in range(200) for x in range(320)
                                 if (2 * x + 1) * OUTPUT_W // 640 >= OUTPUT_W - POINTER_BOX
                                 and (2 * y + 1) * OUTPUT_H // 400 >= OUTPUT_H - POINTER_BOX}
                passed_ref_outside = [0 if i in under_pointer else v for i, v in enumerate(passed_ref)]
                fewest = None
                where = []
                if window is not None:
                    os.environ["DISPLAY"] = display
                    grabber = Grabber(window)
                    deadline = time.monotonic() + 30
                    while time.monotonic() < deadline and intro.poll() is None:
                        sampled = grabber.grab()
                        if sampled is None:
                            continue
                        sampled = [0 if i in under_pointer else v for i, v in enumerate(sampled)]
                        wrong = mismatches(sampled, passed_ref_outside)
                        if fewest is None or wrong < fewest:
                            where = [(i % 320, i // 320, hex(a), hex(b)) for i, (a, b) in
                                     enumerate(zip(sampled, passed_ref_outside)) if a != b][:4]
                        fewest = wrong if fewest is None else min(fewest, wrong)
                        if wrong == 0:
                            break
                        time.sleep(0.05)
                checks.check(fewest == 0, f'the "passed." screen is shown pixel-exact on weston, {len(under_pointer)} '
                             f'pixels by the pointer aside (fewest '
                             f'differing pixels in a grab: {fewest}, first at {where})')
                ended_early = intro.poll() is not None
                running = intro.poll() is None
                graphics = graphics_libraries(intro.pid) if running else []
                intro.send_signal(signal.SIGTERM)
                code = intro.wait(timeout=10)
            except subprocess.TimeoutExpired:
                code = None
            finally:
                kill_if_running(intro)
        lines = open(err, "rb").read().decode("utf-8", "replace").splitlines()
        checks.check(not ended_early and running and code == 255,
                     f"the window runs on a compositor with a seat until SIGTERM (exit code {code})")
        checks.check(lines == [], f"nothing on standard error (no libdecor lines): {lines}")
        checks.check(running and graphics == [],
                     f"no EGL, OpenGL or Vulkan library in the intro on Wayland: {graphics}")
        keys(exe, runtime, x_env, window, checks)
    finally:
        for process in (weston, xvfb):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--introtool", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    for tool in ("weston", "Xvfb", "xwd", "xwininfo", "xdotool", "convert"):
        if shutil.which(tool) is None:
            print(f"wayland_run: skipped: {tool} is not installed")
            return SKIP
    exe = os.path.abspath(args.exe)
    os.makedirs(args.work, exist_ok=True)
    passed_ref, _ = record_reference(args.introtool, exe, os.path.abspath(args.work))
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="intro-wayland-") as runtime:
        os.chmod(runtime, 0o700)
        seatless(exe, runtime, checks)
        with_seat(exe, runtime, passed_ref, checks)
    print(f"wayland_run: {checks.failed} check(s) failed" if checks.failed else "wayland_run: all checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
