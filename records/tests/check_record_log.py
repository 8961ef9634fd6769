#!/usr/bin/env python3
"""Reads DOLK's record logs with Python's own JSON parser and compares them with what a
test sent. Usage: check_record_log.py FOLDER EXPECTED

EXPECTED holds one sent pipe record a line: "TYPE PID HEX" (HEX: the record's text bytes,
UTF-16LE for type 2). Every RuRIdo_YYYYMMDD.jsonl of FOLDER is read, oldest first; each line
must be one JSON object whose time is ISO 8601 with milliseconds and an offset and whose date
is its file's; the pipe records of the listed pids must be exactly the expected ones, once
each and in order."""
import glob
import json
import os
import re
import sys

TIME = re.compile(r"^(\d{4})-(\d{2})-(\d{2})T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2}$")


def main():
    folder, expected_path = sys.argv[1], sys.argv[2]
    expected = []
    pids = set()
    with open(expected_path, encoding="ascii") as f:
        for line in f:
            kind, pid, text = line.split(" ")
            expected.append((int(kind), int(pid), bytes.fromhex(text.strip())))
            pids.add(int(pid))
    got = []
    errors = []
    files = sorted(glob.glob(os.path.join(folder, "RuRIdo_????????.jsonl")))
    if not files:
        errors.append("no record log in " + folder)
    for path in files:
        day = os.path.basename(path)[7:15]
        with open(path, "rb") as f:
            data = f.read()
        if data and not data.endswith(b"\n"):
            errors.append(path + ": the last line is not whole")
        for n, raw in enumerate(data.split(b"\n")[:-1], 1):
            where = "%s:%d" % (os.path.basename(path), n)
            try:
                entry = json.loads(raw.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as e:
                errors.append("%s: not JSON in UTF-8: %s" % (where, e))
                continue
            m = TIME.match(entry.get("time", ""))
            if not m:
                errors.append("%s: time %r" % (where, entry.get("time")))
            elif "".join(m.groups()) != day:
                errors.append("%s: an entry of %s in the file of %s" % (where, entry["time"], day))
            if entry.get("source") != "pipe" or entry.get("pid") not in pids:
                continue
            text = entry["text"]
            if entry["type"] == 2:
                raw_text = text.encode("utf-16-le", "surrogatepass")
            else:
                raw_text = text.encode("utf-8", "surrogateescape")
            got.append((entry["type"], entry["pid"], raw_text))
    if got != expected:
        errors.append("%d pipe records read, %d sent" % (len(got), len(expected)))
        for i, (g, e) in enumerate(zip(got, expected)):
            if g != e:
                errors.append("first difference at %d: read %r, sent %r" % (i, g, e))
                break
    for e in errors[:20]:
        print(e)
    if not errors:
        print("%d records in %d files match" % (len(got), len(files)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
