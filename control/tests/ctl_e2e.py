#!/usr/bin/env python3
"""The control channel end to end: the real dolk.exe and dolk-ctl.exe under Wine, a device
on a pty that behaves like a shell (shell-device.py), and what they print checked here, the
JSON with Python's own json module.
Usage: ctl_e2e.py BUILD SOURCE   (WINEPREFIX as scripts/run-tests sets it)"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build")
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
BIN = os.path.join(BUILD, "bin")
PROBE = os.path.join(BUILD, "tests", "ctl_probe.exe")
PORT = "COM27"
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
shell_device = __import__("shell-device")

SERIAL_KEY = r"HKCU\Software\YX\SerialMonitorService"
APP_KEY = r"HKCU\Software\Local AppWizard-Generated Applications\dolk"


def wine(args, timeout=120, input_bytes=None):
    """Runs a Windows program to its end: (exit status, stdout bytes, stderr text)."""
    p = subprocess.run([WINE_RUN] + args, input=input_bytes, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def ctl(*args, timeout=120):
    return wine([os.path.join(BIN, "dolk-ctl.exe")] + list(args), timeout=timeout)


def probe(*args, timeout=60):
    return wine([PROBE] + list(args), timeout=timeout)


def wait_until(pred, timeout_s, what):
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        if pred():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def stored_look():
    """The look DOLK stored (the View menu's command id), or None."""
    rc, out, _ = wine(["reg", "query", APP_KEY, "/v", "ApplicationLook"])
    for word in out.decode("utf-8", "replace").split():
        if word.startswith("0x"):
            return int(word, 16)
    return None


def status():
    rc, out, err = ctl("status", "--format", "jsonl")
    if rc != 0:
        return None
    return json.loads(out.decode("utf-8"))


class Rig:
    """socat's pty pair mapped as PORT, the shell device on its far end, and DOLK from a copy
    of the product's files in a folder of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="dolk-ctl-e2e.")
        self.prefix = os.environ["WINEPREFIX"]
        self.saved = {}
        for key in (SERIAL_KEY, APP_KEY):
            path = os.path.join(self.dir, "saved-%d.reg" % len(self.saved))
            rc, _, _ = wine(["reg", "export", key, "Z:" + path.replace("/", "\\"), "/y"])
            self.saved[key] = path if rc == 0 else None
        self.tty_a = os.path.join(self.dir, "ttyA")
        self.tty_b = os.path.join(self.dir, "ttyB")
        self.socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + self.tty_a, "pty,raw,echo=0,link=" + self.tty_b],
                                      stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(self.tty_a) and os.path.exists(self.tty_b), 10, "socat's ptys")
        self.dos = os.path.join(self.prefix, "dosdevices", PORT.lower())
        if os.path.lexists(self.dos):
            os.remove(self.dos)
        os.symlink(self.tty_a, self.dos)
        self.received = os.path.join(self.dir, "received")
        self.device = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                     "shell-device.py"), self.tty_b, self.received])
        self.folder = os.path.join(self.dir, "dolk")
        os.mkdir(self.folder)
        with open(os.path.join(BUILD, "product-files.txt")) as f:
            for name in f.read().split():
                shutil.copy(os.path.join(BIN, name), self.folder)
        self.dolk = None

    def start_dolk(self, *args):
        self.dolk = subprocess.Popen([WINE_RUN, os.path.join(self.folder, "dolk.exe")] + list(args),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_dolk(self):
        if self.dolk is None:
            return
        probe("close")
        try:
            self.dolk.wait(30)
        except subprocess.TimeoutExpired:
            self.dolk.kill()
            self.dolk.wait()
        self.dolk = None

    def log_text(self):
        text = b""
        for name in sorted(os.listdir(self.folder)):
            if name.startswith("RuRIdo_") and name.endswith(".txt"):
                with open(os.path.join(self.folder, name), "rb") as f:
                    text += f.read()
        return text

    def close(self):
        self.stop_dolk()
        self.device.kill()
        self.socat.kill()
        self.device.wait()
        self.socat.wait()
        if os.path.lexists(self.dos):
            os.remove(self.dos)
        for key, path in self.saved.items():
            wine(["reg", "delete", key, "/f"])
            if path:
                wine(["reg", "import", "Z:" + path.replace("/", "\\")])
        shutil.rmtree(self.dir, ignore_errors=True)


RIG = None


def setUpModule():
    global RIG
    RIG = Rig()
    # A first start with options: the port and rate are taken before anything is shown.
    RIG.start_dolk("--port", PORT, "--baud", "57600", "--look", "windows-xp")
    wait_until(lambda: (status() or {}).get("state") == "connected", 60, "DOLK connected to " + PORT)


def tearDownModule():
    if RIG is not None:
        RIG.close()


class T1_FirstStart(unittest.TestCase):
    def test_options_of_the_first_start_are_in_force(self):
        s = status()
        self.assertEqual(PORT, s["port"])
        self.assertEqual(57600, s["baud"])
        self.assertEqual("8N1", s["framing"])
        self.assertIn("Connected to " + PORT, s["text"])
        self.assertEqual(212, stored_look())   # ID_VIEW_APPLOOK_WIN_XP


    def test_the_pipe_is_the_users_alone(self):
        rc, out, _ = probe("dacl")
        self.assertEqual(0, rc)
        sddl, user = out.decode().split()
        self.assertEqual("D:P(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;%s)" % user, sddl)


class T2_SendExpect(unittest.TestCase):
    def test_table(self):
        # (name, dolk-ctl arguments, exit status, expected standard output or None)
        cases = [
            ("found", ["send", "echo hello", "--expect", "^hello"], 0, b"hello\n"),
            ("a delayed answer", ["send", "later 700 ready now", "--expect", "> ready \\w+", "--timeout", "10000"], 0,
             b"> ready now\n"),
            ("regex special characters taken literally", ["send", "echo a.b*c[1]+(x)", "--expect", "^a\\.b\\*c\\[1\\]\\+\\(x\\)"],
             0, b"a.b*c[1]+(x)\n"),
            ("a match split across two reads", ["send", "split 400 AB CD", "--expect", "ABCD"], 0, b"ABCD\n"),
            ("UTF-8", ["send", "utf8", "--expect", "gr\u00fc\u00dfe \u2713 \u03a9"], 0, shell_device.UTF8_LINE + b"\n"),
            ("UTF-8 in what is sent", ["send", "echo \u00e9t\u00e9", "--expect", "^\u00e9t\u00e9"], 0,
             "\u00e9t\u00e9\n".encode("utf-8")),
            ("not found in time", ["send", "echo zzz", "--expect", "^never", "--timeout", "300"], 1, None),
            ("output from before the call does not count", ["expect", "--timeout", "300", "hello"], 1, None),
            ("a pattern that would backtrack for ever", ["send", "echo " + "a" * 30 + "b", "--expect", "(a+)+$",
                                                         "--timeout", "2000"], 1, None),
            ("a bad expression", ["expect", "(("], 2, None),
            ("hex with a line end", ["send", "--hex", "65 63 68 6f 20 68 78", "--line-end", "cr", "--expect", "^hx"],
             0, b"hx\n"),
            ("delays between characters", ["send", "--delay-char", "5", "echo slow", "--expect", "^slow"], 0, b"slow\n"),
            # The echo of the first characters comes while the rest still wait to go out:
            # only a wait registered before the first byte sees it.
            ("the wait is in place before the first byte", ["send", "--delay-char", "40", "echo late", "--expect",
                                                            "ech", "--timeout", "3000"], 0, b"ech\n"),
        ]
        for name, args, want_rc, want_out in cases:
            with self.subTest(name):
                rc, out, err = ctl(*args)
                self.assertEqual(want_rc, rc, name + ": " + err)
                if want_out is not None:
                    self.assertEqual(want_out, out, name)
                if want_rc != 0:
                    lines = err.strip().split("\n")
                    self.assertEqual(1, len(lines), name + ": " + err)
                    self.assertTrue(lines[0].startswith("dolk-ctl: "), err)

    def test_sent_bytes_reach_the_device_and_the_log(self):
        rc, _, err = ctl("send", "--line-end", "crlf", "echo logged-\u00fc")
        self.assertEqual(0, rc, err)
        with open(RIG.received, "rb") as f:
            self.assertIn("echo logged-\u00fc\r\n".encode("utf-8"), f.read())
        # The device's echo is shown and logged as typed keys' echoes are.
        wait_until(lambda: b"logged-" in RIG.log_text(), 20, "the echo in the daily log")
        # (The console reads device bytes in the ANSI code page, as it always has.)
        wait_until(lambda: b"echo logged-" in probe("console")[1], 20, "the echo in the console")

    def test_the_c_example_of_the_sdk(self):
        rc, out, err = wine([os.path.join(BUILD, "tests", "ctl_example.exe")])
        self.assertEqual((0, b"MATCH $%20\n"), (rc, out.replace(b"\r\n", b"\n")), err)
        with open(RIG.received, "rb") as f:
            self.assertIn(b"uname\r", f.read())

    def test_send_file(self):
        path = os.path.join(RIG.dir, "lines.txt")
        with open(path, "wb") as f:
            f.write(b"echo first\necho second\r\n")
        rc, out, err = ctl("send", "--file", "Z:" + path.replace("/", "\\"), "--delay-line", "50", "--expect",
                           "^second")
        self.assertEqual(0, rc, err)
        with open(RIG.received, "rb") as f:
            self.assertIn(b"echo first\recho second\r", f.read())
        rc, _, err = ctl("send", "--file", "Z:\\no\\such\\file")
        self.assertEqual(2, rc)
        self.assertIn("cannot open", err)

    def test_two_scripts_expecting_at_once_each_get_their_own_answer(self):
        a = subprocess.Popen([WINE_RUN, os.path.join(BIN, "dolk-ctl.exe"), "expect", "--timeout", "20000",
                              "> alpha \\d+"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        b = subprocess.Popen([WINE_RUN, os.path.join(BIN, "dolk-ctl.exe"), "expect", "--timeout", "20000",
                              "> beta \\d+"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wait_until(lambda: (status() or {}).get("expects") == 2, 30, "both expectations in place")
        self.assertEqual(0, ctl("send", "later 300 beta 2")[0])
        self.assertEqual(0, ctl("send", "later 100 alpha 1")[0])
        out_a, err_a = a.communicate(timeout=60)
        out_b, err_b = b.communicate(timeout=60)
        self.assertEqual((0, b"> alpha 1\n"), (a.returncode, out_a), err_a)
        self.assertEqual((0, b"> beta 2\n"), (b.returncode, out_b), err_b)


class T3_Follow(unittest.TestCase):
    def test_jsonl_carries_records_and_device_bytes_without_loss_in_a_flood(self):
        out_path = os.path.join(RIG.dir, "follow.jsonl")
        with open(out_path, "wb") as out:
            follower = subprocess.Popen([WINE_RUN, os.path.join(BIN, "dolk-ctl.exe"), "follow", "--format", "jsonl"],
                                        stdout=out, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: (status() or {}).get("followers") == 1, 30, "the follower")
                record = "record \u2713 \"quoted\" \\ tab\there"
                rc, _, err = wine([os.path.join(BIN, "dolk-log.exe"), record])
                self.assertEqual(0, rc, err)
                size = 1024 * 1024
                rc, _, err = ctl("send", "flood %d" % size, "--expect", "flood done", "--timeout", "120000",
                                 timeout=300)
                with open(out_path, "rb") as f:
                    tail = f.read()[-600:]
                self.assertEqual(0, rc, "%s; status %s; the follower's last output: %r" % (err, status(), tail))
                # Everything up to the prompt after "flood done" is in the follower's output.

                def complete():
                    with open(out_path, "rb") as f:
                        data = f.read()
                    end = data.rfind(b"flood done")
                    return end >= 0 and b"board$ " in data[end:]
                wait_until(complete, 120, "the flood's end in the follower's output")
            finally:
                follower.kill()
                follower.wait()
        rx, tx, records, lost = b"", b"", [], []
        seqs = []
        with open(out_path, "rb") as f:
            for line in f.read().decode("utf-8").splitlines():
                obj = json.loads(line)
                if "lost" in obj:
                    lost.append(obj["lost"])
                    continue
                seqs.append(obj["seq"])
                data = obj["text"].encode("utf-8", "surrogateescape")
                if obj["source"] == "rx":
                    rx += data
                elif obj["source"] == "tx":
                    tx += data
                elif obj["source"] == "record":
                    records.append(obj)
                self.assertRegex(obj["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$")
        self.assertEqual([], lost)
        self.assertEqual(seqs, sorted(seqs))
        self.assertIn(b"flood %d\r" % size, tx)
        want = b"flood %d\r\n" % size + shell_device.flood_bytes(size) + b"flood done\r\n"
        self.assertIn(want, rx)
        mine = [r for r in records if r["text"].startswith("record \u2713")]
        self.assertEqual(1, len(mine), records)
        self.assertTrue(mine[0]["text"].startswith(record), mine[0])
        self.assertEqual(2, mine[0]["type"])
        self.assertNotEqual(0, mine[0]["pid"])

    def test_text_format_and_count(self):
        rc, out, err = ctl("follow", "--since-start", "--device", "--count", "3")
        self.assertEqual(0, rc, err)
        lines = out.decode("utf-8").splitlines()
        self.assertEqual(3, len(lines), out)
        for line in lines:
            self.assertRegex(line, r"^\d\d:\d\d:\d\d\.\d{3} (rx|tx|state) ")

    def test_bytes_that_are_not_text(self):
        follower = subprocess.Popen([WINE_RUN, os.path.join(BIN, "dolk-ctl.exe"), "follow", "--device", "--format",
                                     "jsonl", "--count", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wait_until(lambda: (status() or {}).get("followers") == 1, 30, "the follower")
        # The line end after it keeps the shell's next line clean.
        self.assertEqual(0, ctl("send", "--hex", "ff 00 c3", "--line-end", "cr")[0])
        out, err = follower.communicate(timeout=60)
        obj = json.loads(out.decode("utf-8"))
        self.assertEqual("tx", obj["source"])
        self.assertEqual(b"\xff\x00\xc3", obj["text"].encode("utf-8", "surrogateescape"))


class T4_LinesBreakStatus(unittest.TestCase):
    def test_lines_and_break_reach_the_port_or_fail_in_words(self):
        rc, out, err = ctl("lines", "--dtr", "off", "--rts", "on")
        # Wine's ptys have no modem lines: refused in the view's words, the choice kept.
        if rc == 0:
            self.assertIn(b"DTR cleared", out)
        else:
            self.assertEqual(5, rc, err)
            self.assertIn("DTR not cleared: this port has no modem lines", err)
            self.assertIn("the choice is kept for the next connect", err)
        self.assertEqual("off", status()["dtr"])
        self.assertEqual(0 if rc == 0 else 5, ctl("lines", "--dtr", "on")[0])
        rc, out, err = ctl("break", "100")
        self.assertIn(rc, (0, 5), err)
        self.assertTrue(b"Break of 100 ms sent" in out or "Break not sent" in err, (out, err))
        for args in (["break", "0"], ["break", "10001"], ["lines"], ["lines", "--dtr", "maybe"]):
            rc, _, err = ctl(*args)
            self.assertEqual(2, rc, args)
            self.assertEqual(1, len(err.strip().split("\n")), err)

    def test_status_text(self):
        rc, out, err = ctl("status")
        self.assertEqual(0, rc, err)
        text = out.decode("utf-8")
        self.assertIn("Port:   %s at 57600 baud, 8N1" % PORT, text)
        self.assertIn("State:  Connected to %s" % PORT, text)


class T5_Connection(unittest.TestCase):
    def test_disconnect_connect_and_refusals(self):
        rc, out, err = ctl("disconnect")
        self.assertEqual((0, b"Disconnected\n"), (rc, out), err)
        rc, _, err = ctl("send", "echo nobody")
        self.assertEqual(4, rc, err)
        self.assertIn("no device connected: Disconnected", err)
        rc, out, err = ctl("connect", "COM99", "--timeout", "5000")
        self.assertEqual(4, rc, err)
        self.assertIn("Waiting for the device: COM99 is not present", err)
        rc, out, err = ctl("connect", PORT, "--baud", "57600", "--parity", "none")
        self.assertEqual(0, rc, err)
        self.assertIn(b"Connected to " + PORT.encode(), out)
        for args in (["connect"], ["connect", "COM5", "--baud", "fast"], ["connect", "COM5", "--look", "vs-2005"],
                     ["connect", "/dev/ttyS0"]):
            rc, _, err = ctl(*args)
            self.assertEqual(2, rc, (args, err))
        self.assertEqual(0, ctl("send", "echo back", "--expect", "^back")[0])


class T6_BadInput(unittest.TestCase):
    def assert_dolk_well(self, tag):
        self.assertEqual(0, probe("window")[0], "the window does not answer after " + tag)
        mark = "still logging after " + tag
        self.assertEqual(0, wine([os.path.join(BIN, "dolk-log.exe"), mark])[0])
        wait_until(lambda: mark.encode() in RIG.log_text(), 20, "the record in the daily log")

    def test_a_request_of_one_megabyte(self):
        rc, out, err = probe("big", str(1024 * 1024))
        self.assertEqual(0, rc, err)
        self.assertIn(b"ERR 7 the%20request%20is%20longer%20than%2065536%20bytes\n", out)
        self.assertIn(b"OK 1 ", out)
        self.assert_dolk_well("a 1 MB request")

    def test_a_client_that_never_reads(self):
        slow = subprocess.Popen([WINE_RUN, PROBE, "never-read", "60000"])
        try:
            wait_until(lambda: (status() or {}).get("followers") == 1, 30, "the silent follower")
            rc, _, err = ctl("send", "flood 2000000", "--expect", "flood done", "--timeout", "120000", timeout=300)
            self.assertEqual(0, rc, err)
            self.assert_dolk_well("a client that never reads")
        finally:
            slow.kill()
            slow.wait()
        wait_until(lambda: (status() or {}).get("followers") == 0, 30, "the follower to go")

    def test_a_client_that_disconnects_mid_request(self):
        for _ in range(3):
            self.assertEqual(0, probe("half")[0])
        self.assert_dolk_well("clients that left mid-request")
        with open(RIG.received, "rb") as f:
            self.assertNotIn(b"abc", f.read().split(b"flood")[-1])

    def test_64_clients_at_once(self):
        rc, out, err = probe("many", "64", timeout=120)
        self.assertEqual(0, rc, err)
        self.assertEqual(b"64", out.strip(), err)
        self.assert_dolk_well("64 clients")

    def test_unknown_requests_and_usage(self):
        for args, word in ((["frobnicate"], "unknown command"), (["send"], "give TEXT"),
                           (["follow", "--format", "xml"], "--format"), (["--bogus"], "unknown option"),
                           (["send", "--line-end", "tab", "x"], '--line-end: give none, cr, lf or crlf, not "tab"'),
                           (["status", "--format", "xml"], '--format: give text or jsonl, not "xml"'),
                           (["lines", "--rts", "up"], '--rts: give on or off, not "up"')):
            rc, _, err = ctl(*args)
            self.assertEqual(2, rc, args)
            self.assertIn(word, err)
        rc, out, _ = ctl("--help")
        self.assertEqual(0, rc)
        self.assertIn(b"Exit status: 0 done, 1 the expectation was not met in time", out)
        rc, out, _ = ctl("--version")
        self.assertEqual(0, rc)
        self.assertRegex(out.decode(), r"^dolk-ctl \d+\.\d+\.\d+\n$")


class T7_SecondStart(unittest.TestCase):
    def run_second(self, *args, box=False):
        p = subprocess.Popen([WINE_RUN, os.path.join(RIG.folder, "dolk.exe")] + list(args),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = ""
        if box:
            rc, out, err = probe("msgbox", "30000")
            self.assertEqual(0, rc, "no message box for %s" % (args,))
            text = out.decode("utf-8")
        return p.wait(60), text

    def test_options_are_handed_to_the_running_instance(self):
        self.assertEqual(0, probe("minimize")[0])
        wait_until(lambda: probe("iconic")[1].strip() == b"1", 20, "the window minimised")
        rc, _ = self.run_second("--baud", "115200", "--look", "office-2007-black")
        self.assertEqual(0, rc)
        wait_until(lambda: (status() or {}).get("baud") == 115200 and status().get("state") == "connected", 30,
                   "the running DOLK at 115200 baud")
        self.assertEqual(b"0", probe("iconic")[1].strip(), "the window was not brought forward")
        self.assertEqual(216, stored_look())   # ID_VIEW_APPLOOK_OFF_2007_BLACK
        self.assertEqual(0, ctl("send", "echo after", "--expect", "^after")[0])

    def test_refusals_help_and_version(self):
        for args, want_rc, words in ((["--baud", "fast"], 2, "--baud: give a whole number"),
                                     (["--colour", "red"], 2, "unknown option \"--colour\""),
                                     (["--help"], 0, "--port COMn"),
                                     (["--version"], 0, "DOLK ")):
            rc, text = self.run_second(*args, box=True)
            self.assertEqual(want_rc, rc, args)
            self.assertIn(words, text, args)
        # Nothing was applied by the refused starts.
        self.assertEqual("connected", status()["state"])


class T8_NoDolk(unittest.TestCase):
    def test_no_dolk_running(self):
        RIG.stop_dolk()
        rc, _, err = ctl("status")
        self.assertEqual(3, rc, err)
        self.assertIn("no DOLK is running", err)
        rc, _, err = ctl("send", "hello")
        self.assertEqual(3, rc, err)

    def test_a_refused_first_start_starts_nothing(self):
        RIG.stop_dolk()
        p = subprocess.Popen([WINE_RUN, os.path.join(RIG.folder, "dolk.exe"), "--port", "COM5", "--stop-bits", "3"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rc, out, _ = probe("msgbox", "30000")
        self.assertEqual(0, rc, "no message box")
        self.assertIn("--stop-bits: give 1, 1.5 or 2", out.decode("utf-8"))
        self.assertEqual(2, p.wait(60))
        self.assertEqual(3, ctl("status")[0])
        self.assertEqual(3, probe("window")[0], "a window was made")


if __name__ == "__main__":
    # DOLK_CTL_E2E_ONLY="T3_Follow T8_NoDolk" runs only those (the rig is set up all the same).
    unittest.main(argv=[sys.argv[0]] + os.environ.get("DOLK_CTL_E2E_ONLY", "").split(), verbosity=2)
