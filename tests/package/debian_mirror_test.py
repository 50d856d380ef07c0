#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/debian-mirror on apt configurations written here: the mirror of the release's own suite with
main, from deb822 .sources files or one-line .list files, and one line with exit code 1 without one.

  debian_mirror_test.py SCRIPT"""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# (what, {file under APT_DIR: text}, the mirror printed or None for exit code 1)
CASES = [
    ("deb822: the release's stanza, not the security one before it",
     {"sources.list.d/debian.sources":
      "Types: deb\nURIs: http://security.example.invalid/debian-security\nSuites: bookworm-security\n"
      "Components: main\n\nTypes: deb deb-src\nURIs: http://mirror.example.invalid/debian/\n"
      "Suites: bookworm bookworm-updates\nComponents: main contrib\n"},
     "http://mirror.example.invalid/debian"),
    ("deb822: a disabled stanza and one of deb-src alone are passed over",
     {"sources.list.d/a.sources":
      "Enabled: no\nTypes: deb\nURIs: http://off.example.invalid/debian\nSuites: bookworm\nComponents: main\n\n"
      "Types: deb-src\nURIs: http://src.example.invalid/debian\nSuites: bookworm\nComponents: main\n\n"
      "# a comment\nTypes: deb\nURIs: http://on.example.invalid/debian\nSuites: bookworm\nComponents: main\n"},
     "http://on.example.invalid/debian"),
    ("deb822: a field continued on the next line",
     {"sources.list.d/b.sources":
      "Types: deb\nURIs: http://wrapped.example.invalid/debian\nSuites: bookworm-backports\n bookworm\n"
      "Components: main\n"},
     "http://wrapped.example.invalid/debian"),
    ("one-line: options in brackets, a comment, another suite and another component before",
     {"sources.list":
      "# deb http://commented.example.invalid/debian bookworm main\n"
      "deb http://contrib.example.invalid/debian bookworm contrib\n"
      "deb http://other.example.invalid/debian trixie main\n"
      "deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://line.example.invalid/debian/ bookworm main\n"},
     "http://line.example.invalid/debian"),
    ("another vendor's source of another suite is no Debian mirror",
     {"sources.list.d/vendor.list": "deb https://vendor.example.invalid/apt stable main\n"},
     None),
    ("no sources at all", {}, None),
]

failed = 0
for what, files, expected in CASES:
    with tempfile.TemporaryDirectory() as apt:
        os.makedirs(os.path.join(apt, "sources.list.d"))
        for name, text in files.items():
            with open(os.path.join(apt, name), "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([SCRIPT, "bookworm", apt], capture_output=True, text=True)
    if expected is None:
        ok = run.returncode == 1 and run.stdout == "" and len(run.stderr.splitlines()) == 1
    else:
        ok = run.returncode == 0 and run.stdout == expected + "\n"
    print(f"{'[  OK  ]' if ok else '[FAILED]'} {what}: exit {run.returncode}, {run.stdout.strip()!r} {run.stderr.strip()!r}")
    failed += 0 if ok else 1
sys.exit(1 if failed else 0)
