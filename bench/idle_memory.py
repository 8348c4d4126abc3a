#!/usr/bin/env python3
"""Resident memory of programs at idle. Each round starts every program in
turn, waits until it has painted and gone idle (it used no CPU time for
--quiet seconds, and at least --settle seconds passed since it started), reads
its resident set (VmRSS) and proportional set size (Pss, which counts shared
library pages once per process sharing them), and stops it. Prints the
medians in MiB, "rss pss" one program a line; with --rounds-file, every round
also goes there as one line, "rss pss" of each program in turn.

A program is "NAME=VALUE ... command args": leading assignments are added to
its environment (to start the app on another tool, say)."""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import time


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime + stime


def kib(path, key):
    with open(path) as lines:
        for line in lines:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {key} in {path}")


def measure(words, settle, quiet, timeout):
    environment = dict(os.environ)
    while words and "=" in words[0] and not words[0].startswith("/"):
        name, value = words.pop(0).split("=", 1)
        environment[name] = value
    process = subprocess.Popen(words, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        start = time.monotonic()
        last, since = None, start
        while True:
            time.sleep(0.1)
            if process.poll() is not None:
                raise RuntimeError(f"{' '.join(words)} ended with {process.returncode} before it was idle")
            ticks = cpu_ticks(process.pid)
            now = time.monotonic()
            if ticks != last:
                last, since = ticks, now
            if now - start >= settle and now - since >= quiet:
                return kib(f"/proc/{process.pid}/status", "VmRSS") / 1024, kib(f"/proc/{process.pid}/smaps_rollup", "Pss") / 1024
            if now - start > timeout:
                raise RuntimeError(f"{' '.join(words)} never went idle")
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--quiet", type=float, default=1.5)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--rounds-file", help="where to write each round's figures")
    parser.add_argument("programs", nargs="+", help="each program as one string, words split at spaces")
    args = parser.parse_args()
    rss = [[] for _ in args.programs]
    pss = [[] for _ in args.programs]
    for _ in range(args.rounds):
        for i, program in enumerate(args.programs):
            try:
                r, p = measure(program.split(), args.settle, args.quiet, args.timeout)
            except RuntimeError as error:
                sys.exit(str(error))
            rss[i].append(r)
            pss[i].append(p)
    if args.rounds_file:
        with open(args.rounds_file, "w") as out:
            for n in range(args.rounds):
                out.write(" ".join(f"{rss[i][n]:.1f} {pss[i][n]:.1f}" for i in range(len(args.programs))) + "\n")
    for r, p in zip(rss, pss):
        print(f"{statistics.median(r):.1f} {statistics.median(p):.1f}")


if __name__ == "__main__":
    main()
