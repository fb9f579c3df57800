#!/usr/bin/env python3
"""What GNU screen, at its defaults, passes on of a paste.

    scripts/screen_paste.py OUTDIR [BUILD]

Runs BUILD/vrex-setup (default build-test) on a fresh sample target inside
`screen -c /dev/null -q` in a pseudo-terminal of 80 x 25, under strace,
which records the program's reads of the terminal and its waits for it
(`--seccomp-bpf`: only those calls stop the program). After an edit (HELP
one column right) it writes 10,000 Right arrows to screen in one write,
waits until the program has read no new byte for 60 s, then sends
Esc and y, and prints: how many bytes the program read of the paste and
over how long, how many of them are whole arrows, the longest waits of the
program for input during the paste, whether it ended during the paste, and
which bytes of the target changed (HELP, at 2681, from 30 to 31: the edit
kept and saved). Needs python3, strace and screen.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import termios
import time

ARROWS = 10000


def main():
    out = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build-test")
    os.makedirs(out, exist_ok=True)
    subprocess.run([build + "/vrex-sample-target", out + "/t.exe"], check=True)
    shutil.copy(out + "/t.exe", out + "/before.exe")
    trace = out + "/trace"
    open(trace, "w").close()
    home = out + "/home"
    os.makedirs(home, exist_ok=True)
    os.chmod(home, 0o700)  # screen takes no socket folder that others may enter
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin",
           "HOME": home, "SCREENDIR": home}
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(out)
        os.execve("/usr/bin/screen", ["screen", "-c", "/dev/null", "-q", "strace", "--seccomp-bpf", "-o", trace,
                                      "-ttt", "-T", "-s", "400", "-xx", "-e", "trace=read,poll",
                                      build + "/vrex-setup", "t.exe"], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def pump(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    os.read(fd, 65536)
                except OSError:
                    return

    def reads():
        got = []
        for line in open(trace):
            m = re.search(r'^(\S+) read\(0, "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, \d+\)\s+= \d+', line)
            if m:
                got.append((float(m.group(1)), bytes.fromhex(m.group(2).replace("\\x", ""))))
        return got

    pump(3)
    for key in [b"\x1b[F", b"\r", b"\x1b[C", b"\r"]:
        os.write(fd, key)
        pump(0.5)
    before = len(reads())
    paste = b"\x1b[C" * ARROWS
    os.set_blocking(fd, False)
    sent = 0
    start = time.time()
    while sent < len(paste):
        ready, writable, _ = select.select([fd], [fd], [], 0.5)
        if ready:
            try:
                os.read(fd, 65536)
            except OSError:
                break
        if writable:
            try:
                sent += os.write(fd, paste[sent:])
            except BlockingIOError:
                pass
    os.set_blocking(fd, True)
    count, changed = -1, time.monotonic()
    while True:
        pump(2)
        now = sum(len(b) for _, b in reads()[before:])
        if now != count:
            count, changed = now, time.monotonic()
        if now >= len(paste) or time.monotonic() - changed > 60:
            break
    got = reads()[before:]
    data = b"".join(b for _, b in got)
    last = got[-1][0] if got else start
    waits = []
    for line in open(trace):
        m = re.match(r"(\S+) poll\(\[\{fd=0.*\) = 1 \(\[\{fd=0, revents=POLLIN.*<([0-9.]+)>$", line)
        if m and got and got[0][0] <= float(m.group(1)) <= last:
            waits.append(float(m.group(2)))
    waits.sort()
    during = "+++ exited" in open(trace).read()
    os.write(fd, b"\x1b")
    pump(1.5)
    os.write(fd, b"y")
    pump(2)
    ended = os.waitpid(pid, os.WNOHANG)[0] == pid
    if not ended:
        subprocess.run(["/usr/bin/env", "SCREENDIR=" + home, "/usr/bin/screen", "-X", "quit"])
        os.waitpid(pid, 0)
    old = open(out + "/before.exe", "rb").read()
    new = open(out + "/t.exe", "rb").read()
    arrows = data.count(b"\x1b[C")
    print("screen took %d of %d bytes; the program read %d of them, the last %.1f s after the write: "
          "%d whole arrows, %d bytes else" % (sent, len(paste), len(data), last - start, arrows,
                                              len(data) - 3 * arrows))
    print("its longest waits for input during the paste (s): %s" % " ".join("%.3f" % w for w in waits[-5:]))
    print("the program %s; target bytes changed: %s" %
          ("ended during the paste" if during else "ended after Esc, y" if ended else "did not end after Esc, y",
           ", ".join("%d: %02X to %02X" % (i, old[i], new[i]) for i in range(len(old)) if old[i] != new[i])
           or "none"))


main()
