#!/usr/bin/env python3
"""Counts a Wine server trace's requests per thread and per record for the first dolk.exe,
the first BenchFloor.exe (the 1-client pipe row) and the first BenchPipeHost.exe (its server
stage, in a run of --rows b). A record is a 0-byte reply write; the
requests counted are those between the process's first and last reply."""
import collections
import re
import sys

LINE = re.compile(r'([0-9a-f]{4,}): (\w+)(\(\) = )?')


def first_processes(path):
    """The first process of each image name, by pid, and each thread's process."""
    creating = {}
    firsts = {}
    thread_pid = {}
    requests = collections.defaultdict(list)
    with open(path, errors='replace') as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            tid, req, is_reply = m.group(1), m.group(2), m.group(3) is not None
            if req == 'new_process':
                if not is_reply:
                    low = line.lower()
                    creating[tid] = ('dolk' if 'dolk.exe' in low else 'floor' if 'benchfloor.exe' in low
                                     else 'host' if 'benchpipehost.exe' in low else None)
                elif creating.get(tid):
                    pid = re.search(r'pid=([0-9a-f]+)', line).group(1)
                    firsts.setdefault(creating[tid], pid)
                continue
            if req == 'init_first_thread' and is_reply:
                p = re.search(r'pid=([0-9a-f]+), tid=([0-9a-f]+)', line)
                if p:
                    thread_pid[p.group(2)] = p.group(1)
                continue
            if req == 'new_thread' and is_reply:
                p = re.search(r'tid=([0-9a-f]+)', line)
                if p:
                    thread_pid[p.group(1)] = thread_pid.get(tid)
            if is_reply:
                continue
            pid = thread_pid.get(tid)
            if pid is not None and pid in firsts.values():
                zero_write = req == 'write'
                requests[pid].append((tid, req, zero_write))
    return firsts, requests


def report(name, pid, reqs):
    writes = [i for i, (_, _, w) in enumerate(reqs) if w]
    if not writes:
        print(f'{name}: no records in the trace')
        return
    n = len(writes)
    span = reqs[writes[0]:writes[-1] + 1]
    per_thread = collections.Counter(t for t, _, _ in span)
    per_request = collections.Counter((t, r) for t, r, _ in span)
    print(f'{name} (pid {pid}): {n} records, {len(span) / n:.1f} server requests per record')
    for tid, count in per_thread.most_common():
        if count / n < 0.05:
            continue
        top = ', '.join(f'{r} {c / n:.2f}' for (t, r), c in per_request.most_common() if t == tid and c / n >= 0.05)
        print(f'  thread {tid}: {count / n:.2f}  ({top})')


def main():
    firsts, requests = first_processes(sys.argv[1])
    for name in ('dolk', 'floor', 'host'):
        if name in firsts:
            report(name, firsts[name], requests[firsts[name]])
        else:
            print(f'{name}: not started in the trace (did the bench run against the tracing server?)')
    if len(firsts) < 2:
        sys.exit(1)


if __name__ == '__main__':
    main()
