#!/usr/bin/env python3
"""The record log's example in docs/record-log.md must stay what DOLK writes: every line of
its json block is one JSON object with time, source and text, and only fields the table
names. Usage: check_doc_example.py DOC"""
import json
import re
import sys


def main():
    doc = open(sys.argv[1], encoding="utf-8").read()
    block = re.search(r"```json\n(.*?)```", doc, re.S)
    if not block:
        print("no json example")
        return 1
    named = set(re.findall(r"^\| `(\w+)` \| (?:yes|no) \|", doc, re.M))
    errors = []
    lines = block.group(1).splitlines()
    for n, line in enumerate(lines, 1):
        try:
            entry = json.loads(line)
        except ValueError as e:
            errors.append("line %d: %s" % (n, e))
            continue
        for field in ("time", "source", "text"):
            if field not in entry:
                errors.append("line %d: no %s" % (n, field))
        for field in entry:
            if field not in named:
                errors.append("line %d: the table does not name %s" % (n, field))
    for e in errors:
        print(e)
    if not errors:
        print("%d example lines read" % len(lines))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
