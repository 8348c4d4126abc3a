#!/usr/bin/env python3
"""Runs whole processes side by side: each round runs every command once, in
turn, so a machine that gets busier or quieter meanwhile weighs on all of them
alike. Prints the median wall time and the median CPU time (user + system,
all threads) of each command in milliseconds, "wall cpu" one command a line,
after checking that every run succeeded (and, with --same-output, that
all commands printed the same). With --rounds-file, every measured round is
also written there as one line, "wall cpu" of each command in turn, so a
comparison can pair its sides round by round. A command may start with
NAME=VALUE words, added to its environment (the same program with another
configuration, say)."""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--same-output", action="store_true")
    parser.add_argument("--rounds-file", help="where to write each round's times")
    parser.add_argument("commands", nargs="+", help="each command as one shell-free string, words split at spaces")
    args = parser.parse_args()
    commands, environments = [], []
    for command in args.commands:
        words, environment = command.split(), dict(os.environ)
        while words and "=" in words[0] and not words[0].startswith("/"):
            name, value = words.pop(0).split("=", 1)
            environment[name] = value
        commands.append(words)
        environments.append(environment)
    times = [[] for _ in commands]
    cpu = [[] for _ in commands]
    outputs = [None for _ in commands]
    for round_ in range(args.warmup + args.rounds):
        for i, command in enumerate(commands):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environments[i])
            elapsed = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            if done.returncode != 0:
                sys.exit(f"{' '.join(command)} failed with {done.returncode}:\n" + done.stderr.decode(errors="replace")[-2000:])
            outputs[i] = done.stdout
            if round_ >= args.warmup:
                times[i].append(elapsed * 1000)
                cpu[i].append(used * 1000)
    if args.same_output and len(set(outputs)) != 1:
        sys.exit("the commands disagree:\n" + "\n".join(o.decode(errors="replace") for o in outputs))
    if args.rounds_file:
        with open(args.rounds_file, "w") as out:
            for r in range(args.rounds):
                out.write(" ".join(f"{times[i][r]:.3f} {cpu[i][r]:.3f}" for i in range(len(commands))) + "\n")
    for wall, spent in zip(times, cpu):
        print(f"{statistics.median(wall):.2f} {statistics.median(spent):.2f}")


if __name__ == "__main__":
    main()
