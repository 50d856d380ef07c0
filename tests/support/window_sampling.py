# SPDX-License-Identifier: GPL-3.0-or-later
"""What the window tests of every host share: the reference screens from `introtool record --snapshots`,
a window grabbed with xwd and each screen pixel sampled at its centre in the window's 4:3 area, and the
checks' report. Imported by tests/gdi/window_run.py (wine) and tests/wayland/wayland_run.py."""
import json
import os
import struct
import subprocess
import sys

SCREEN_W, SCREEN_H = 320, 200
HOLD_MS, HOLD_TOLERANCE_MS = 4000, 200


def fit_picture(out_w, out_h):
    """The window's 4:3 area, as the monitor fits it."""
    h = min(out_h, out_w * 3 // 4)
    w = h * 4 // 3
    return (out_w - w) // 2, (out_h - h) // 2, w, h


class Grabber:
    """Grabs a window with xwd and samples each screen pixel's centre in its 4:3 area."""

    def __init__(self, window_id):
        self.window_id = window_id
        self.indices = None
        self.size = None

    def grab(self):
        data = subprocess.run(["xwd", "-id", str(self.window_id), "-silent"], capture_output=True,
                              check=False).stdout
        if len(data) < 100:
            return None
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, ncolors = fields[14:17], fields[19]
        if bits_per_pixel != 32 or masks != (0xFF0000, 0xFF00, 0xFF):
            raise SystemExit(f"window_sampling: unsupported X visual ({bits_per_pixel} bpp, masks {masks})")
        pixels = memoryview(data)[header_size + 12 * ncolors:]
        if len(pixels) < bytes_per_line * height:
            return None
        words = pixels[:bytes_per_line * height].cast("I")
        if (width, height) != self.size:
            self.size = (width, height)
            x0, y0, w, h = fit_picture(width, height)
            stride = bytes_per_line // 4
            xs = [x0 + (2 * x + 1) * w // (2 * SCREEN_W) for x in range(SCREEN_W)]
            self.indices = [(y0 + (2 * y + 1) * h // (2 * SCREEN_H)) * stride + x for y in range(SCREEN_H) for x in xs]
        swap = byte_order == 1 and sys.byteorder == "little"
        if swap:
            return [int.from_bytes(words[i].to_bytes(4, "little"), "big") & 0xFFFFFF for i in self.indices]
        return [words[i] & 0xFFFFFF for i in self.indices]


def reference_screen(png):
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    if len(raw) != SCREEN_W * SCREEN_H * 3:
        raise SystemExit(f"window_sampling: {png} is not a {SCREEN_W}x{SCREEN_H} picture")
    return [(raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2] for i in range(0, len(raw), 3)]


def mismatches(sampled, reference):
    return sum(1 for a, b in zip(sampled, reference) if a != b)


def kill_if_running(process):
    """Kills the process if it still runs (its test gave up on it) and reaps it."""
    if process.poll() is None:
        process.kill()
        process.wait()


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what):
        print(f"{'[  OK  ]' if ok else '[FAILED]'} {what}", flush=True)
        if not ok:
            self.failed += 1
        return ok


def record_reference(introtool, exe, work):
    """The headless run's snapshots: the "passed." screen (the 4000 ms pause) and the farewell screen
    (the last pause made in graphics mode)."""
    out = os.path.join(work, "record")
    subprocess.run([os.path.abspath(introtool), "record", os.path.abspath(exe), "--out", out, "--snapshots"],
                   cwd=os.path.dirname(os.path.abspath(exe)), check=True, capture_output=True)
    snapshots = sorted(os.listdir(os.path.join(out, "snapshots")))
    pauses = []
    mode = None
    with open(os.path.join(out, "timeline.jsonl"), encoding="utf-8") as timeline:
        for line in timeline:
            event = json.loads(line)
            if event["event"] == "mode":
                mode = event["mode"]
            elif event["event"] == "pause" and event["ms"] >= 1000 and mode == 0x13:
                pauses.append((event["ms"], f"pause-{int(event['t_ms']):08d}.png"))
    passed = [name for ms, name in pauses if ms == HOLD_MS]
    if not pauses or not passed or any(name not in snapshots for _, name in pauses):
        raise SystemExit(f"window_sampling: unexpected recording in {out}: {pauses} / {snapshots}")
    return (reference_screen(os.path.join(out, "snapshots", passed[-1])),
            reference_screen(os.path.join(out, "snapshots", pauses[-1][1])))
