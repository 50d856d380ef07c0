#!/usr/bin/env python3
"""The packed intro on Wayland without X11 for it, on weston (started here, each with a runtime folder of
its own): on a compositor without a seat (weston's headless backend) one line on standard error and exit
code 1; on one with a seat (weston's X11 backend, pixman renderer, nested in an Xvfb started here; no
Xwayland) the window runs on SDL's Wayland driver until SIGTERM (exit code 255) and writes nothing on
standard error (no libdecor lines).

  wayland_run.py --exe RELEASE/quorvantis

Exit code 77 (skipped) with the reason when weston or Xvfb is missing."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def wait_for(path, timeout_s):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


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
    return dict(env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, INTRO_WINDOW_STATS="1")


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what):
        print(f"{'[  OK  ]' if ok else '[FAILED]'} {what}", flush=True)
        self.failed += 0 if ok else 1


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


def with_seat(exe, runtime, checks):
    fifo = os.path.join(runtime, "displayfd")
    os.mkfifo(fifo)
    xvfb = subprocess.Popen(f"exec Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp 3>{fifo}", shell=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    weston = None
    try:
        with open(fifo) as f:
            display = ":" + f.readline().strip()
        x_env = dict(os.environ, DISPLAY=display)
        weston = start_weston(runtime, "seat", ["--backend=x11-backend.so", "--use-pixman", "--width=1320",
                                                "--height=1040"], x_env)
        out = os.devnull
        err = os.path.join(runtime, "stderr.txt")
        with open(out, "wb") as o, open(err, "wb") as e:
            intro = subprocess.Popen([exe], cwd=os.path.dirname(exe), env=intro_env(runtime, "seat"), stdout=o,
                                     stderr=e)
            try:
                ended_early = intro.poll() is not None
                time.sleep(3)
                running = intro.poll() is None
                intro.send_signal(signal.SIGTERM)
                code = intro.wait(timeout=10)
            except subprocess.TimeoutExpired:
                code = None
            finally:
                if intro.poll() is None:
                    intro.kill()
                    intro.wait()
        lines = open(err, "rb").read().decode("utf-8", "replace").splitlines()
        checks.check(not ended_early and running and code == 255,
                     f"the window runs on a compositor with a seat until SIGTERM (exit code {code})")
        checks.check(lines == [], f"nothing on standard error (no libdecor lines): {lines}")
    finally:
        for process in (weston, xvfb):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args = parser.parse_args()
    for tool in ("weston", "Xvfb"):
        if shutil.which(tool) is None:
            print(f"wayland_run: skipped: {tool} is not installed")
            return SKIP
    exe = os.path.abspath(args.exe)
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="intro-wayland-") as runtime:
        os.chmod(runtime, 0o700)
        seatless(exe, runtime, checks)
        with_seat(exe, runtime, checks)
    print(f"wayland_run: {checks.failed} check(s) failed" if checks.failed else "wayland_run: all checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
