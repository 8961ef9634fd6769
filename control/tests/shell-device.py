#!/usr/bin/env python3
"""A device on the Linux end of a pty that behaves like a board's shell: it echoes what it
receives (Enter, CR, as CR LF), prints a prompt, and runs a few commands:
  echo TEXT           prints TEXT
  later MS TEXT       prints "> TEXT" after MS milliseconds (an answer its echo cannot match)
  split MS A B        prints A, then B MS milliseconds later (one match across two reads)
  utf8                prints a line of non-ASCII text
  flood N             prints N bytes of a known pattern (flood_bytes), then "flood done"
  anything else       "sh: NAME: not found"
Every byte received is appended to RECEIVED (when given), so a test can compare.
Usage: shell-device.py TTY [RECEIVED]"""
import os
import select
import sys
import time

PROMPT = b"board$ "
UTF8_LINE = "gr\u00fc\u00dfe \u2713 \u03a9".encode("utf-8")


def flood_bytes(n):
    """Printable lines of a counter, so a lost or doubled piece shows where it was."""
    out = bytearray()
    i = 0
    while len(out) < n:
        out += b"%08d abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n" % i
        i += 1
    return bytes(out[:n])


def main():
    tty = sys.argv[1]
    received = open(sys.argv[2], "ab", buffering=0) if len(sys.argv) > 2 else None
    fd = os.open(tty, os.O_RDWR | os.O_NOCTTY)
    pending = []          # (due time, bytes)
    out = bytearray()
    line = bytearray()

    def run(cmd):
        words = cmd.decode("utf-8", "replace").split(" ")
        name = words[0]
        if name == "":
            return PROMPT
        if name == "echo":
            return " ".join(words[1:]).encode("utf-8") + b"\r\n" + PROMPT
        if name == "later" and len(words) >= 3:
            pending.append((time.monotonic() + int(words[1]) / 1000.0,
                            b"> " + " ".join(words[2:]).encode("utf-8") + b"\r\n" + PROMPT))
            return b""
        if name == "split" and len(words) >= 4:
            pending.append((time.monotonic() + int(words[1]) / 1000.0, words[3].encode("utf-8") + b"\r\n" + PROMPT))
            return words[2].encode("utf-8")
        if name == "utf8":
            return UTF8_LINE + b"\r\n" + PROMPT
        if name == "flood" and len(words) >= 2:
            return flood_bytes(int(words[1])) + b"flood done\r\n" + PROMPT
        return b"sh: " + words[0].encode("utf-8") + b": not found\r\n" + PROMPT

    last_cr = False
    while True:
        now = time.monotonic()
        for item in [p for p in pending if p[0] <= now]:
            pending.remove(item)
            out += item[1]
        timeout = min([p[0] for p in pending], default=now + 0.5) - now
        wfds = [fd] if out else []
        r, w, _ = select.select([fd], wfds, [], max(timeout, 0))
        if r:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return
            if not data:
                return
            if received:
                received.write(data)
            for b in data:
                c = bytes([b])
                if c == b"\r" or (c == b"\n" and not last_cr):
                    out += b"\r\n"
                    out += run(bytes(line))
                    line.clear()
                elif c != b"\n":
                    out += c
                    line += c
                last_cr = c == b"\r"
        if w and out:
            try:
                n = os.write(fd, out[:65536])
            except BlockingIOError:
                n = 0
            del out[:n]


if __name__ == "__main__":
    main()
