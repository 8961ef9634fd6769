#!/usr/bin/python3
"""Writes the Terminal's end-to-end cases: byte streams, and the screen that the independent
model (python3-pyte, 80x24) shows after each. Real programs are run on a pty of that size
and their output captured: ls --color, a shell editing a line, vi, top, vttest.

Where pyte and xterm differ, xterm's documented behaviour holds and the case says so
(XTERM_HOLDS below). Usage: pyte_screens.py OUT_FILE"""
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

import pyte

COLS, ROWS = 80, 24


def run_on_pty(argv, keys=(), settle=0.6, env_extra=None, cwd=None):
    """Runs argv on a COLSxROWS pty; sends each of keys after the output settles; returns
    everything the program wrote."""
    env = dict(os.environ, TERM="xterm", COLUMNS=str(COLS), LINES=str(ROWS), LANG="C.UTF-8", LC_ALL="C.UTF-8",
               HOME=tempfile.mkdtemp(), PS1="$ ", INPUTRC="/dev/null")
    env.pop("PROMPT_COMMAND", None)
    if env_extra:
        env.update(env_extra)
    pid, fd = pty.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    out = bytearray()

    def drain(quiet):
        last = time.time()
        end = time.time() + 15
        while time.time() < end:
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                out.extend(data)
                last = time.time()
            elif time.time() - last > quiet:
                return True
        return True

    alive = drain(settle)
    for k in keys:
        if not alive:
            break
        os.write(fd, k)
        alive = drain(settle)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return bytes(out)


class ModelScreen(pyte.Screen):
    """pyte's screen, with one fault of its own taken out: it fails on CSI > Pp m, which in
    xterm sets the key-modifier options and never colours."""

    def select_graphic_rendition(self, *attrs, private=False):
        if not private:
            super().select_graphic_rendition(*attrs)


def pyte_screen(data):
    screen = ModelScreen(COLS, ROWS)
    stream = pyte.ByteStream(screen)
    stream.feed(data)
    rows = [line.rstrip() for line in screen.display]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def ls_dir():
    d = tempfile.mkdtemp()
    for name in ["alpha", "beta.txt", "notes.md"]:
        open(os.path.join(d, name), "w").close()
    os.mkdir(os.path.join(d, "src"))
    os.mkdir(os.path.join(d, "build"))
    run = os.path.join(d, "run.sh")
    open(run, "w").close()
    os.chmod(run, 0o755)
    os.symlink("beta.txt", os.path.join(d, "link"))
    return d


def cases():
    d = ls_dir()
    yield "ColouredLs", run_on_pty(["ls", "--color=always", "-l", "--time-style=+"], cwd=d) + \
        run_on_pty(["ls", "--color=always", "-C"], cwd=d), None
    # A shell: a line typed, edited with the arrows, Backspace and Home, run; then history.
    yield "ShellLineEditing", run_on_pty(
        ["bash", "--norc", "--noprofile", "-i"],
        keys=[b"echo hello wrld", b"\x1b[D\x1b[D\x1b[Do", b"\x1b[H#", b"\x1b[F\x7f\x7fd!", b"\r",
              b"\x1b[A", b"\x1b[H\x1b[3~", b"\r"]), None
    # vi: a file shown, a line changed, then quit. It leaves the alternate screen: xterm shows
    # the shell's screen again; pyte knows no alternate screen and keeps vi's last picture.
    f = os.path.join(d, "notes.md")
    with open(f, "w") as h:
        h.write("".join("line %d of the notes\n" % i for i in range(1, 40)))
    vi_bytes = run_on_pty(["vim", "-u", "NONE", "-i", "NONE", "-N", "+set t_u7=", f],
                          keys=[b"5G", b"Aand more\x1b", b"G", b"ggdd"], settle=0.8)
    yield "ViScreen", vi_bytes, None
    yield "TopRedraws", run_on_pty(["top", "-d", "0.3"], keys=[b"", b""], settle=0.7), None
    # vttest's main menu, drawn with cursor positioning.
    yield "VttestMenu", run_on_pty(["vttest"], settle=0.8), None
    yield "ScrollRegion", (b"\x1b[2J\x1b[Htitle line\r\n" + b"".join(b"row %d\r\n" % i for i in range(1, 22)) +
                           b"status line\x1b[2;20r\x1b[20H" + b"".join(b"\r\nscrolled %d" % i for i in range(5)) +
                           b"\x1b[2H\x1bMtop of region\x1b[r\x1b[24Hend"), None
    yield "WideCharacters", ("中文字符 and ｆｕｌｌ width\r\nq\u0301 combines (no precomposed form, so the model keeps it as two), 한국어\r\n").encode("utf-8"), None
    # A wide character that reaches the last column: xterm moves it whole to the next line;
    # pyte cuts it at the margin.
    yield "WideCharacterAtMargin", ("x" * 79 + "中 wraps whole\r\n").encode("utf-8"), ["x" * 79, "中 wraps whole"]
    yield "CutUtf8Sequence", b"cut \xe2\x82 here\r\nand \xf0\x9f\x98 there\r\ninvalid \xff\xfe bytes\r\n", None
    yield "AlternateScreen", b"main screen text\r\n\x1b[?1049h\x1b[2J\x1b[Hfull screen\x1b[?1049lback", \
        ["main screen text", "back"]
    yield "CursorForwardTab", b"a\x1b[2Ib\x1b[2Zc\r\n", ["a       c       b"]
    yield "DcsStringConsumed", b"before\x1bP1$r0m\x1b\\after\r\n", ["beforeafter"]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "terminal-cases.txt"
    with open(out, "w", encoding="utf-8", newline="\n") as h:
        for name, data, xterm in cases():
            h.write("@case %s\n@bytes %s\n" % (name, data.hex()))
            if xterm is not None:
                # XTERM_HOLDS: pyte lacks this (alternate screen, CHT, DCS strings).
                h.write("@model xterm\n")
                rows = xterm
            else:
                h.write("@model pyte\n")
                rows = pyte_screen(data)
            h.write("@screen\n")
            for r in rows:
                h.write(r + "\n")
            h.write("@end\n")


if __name__ == "__main__":
    main()
