#!/usr/bin/env python3
"""Paired runs on a shared machine: each round runs every command once, in
turn, so a change in the machine's load falls on all of them alike. Prints
each command's median time and the median of the per-round ratios of the
first command to each other one.
    paired-runs.py ROUNDS NAME=COMMAND NAME=COMMAND..."""
import statistics
import subprocess
import sys
import time


def main():
    rounds = int(sys.argv[1])
    commands = [argument.split("=", 1) for argument in sys.argv[2:]]
    times = {name: [] for name, _ in commands}
    for round_number in range(rounds + 1):
        for name, command in commands:
            start = time.perf_counter()
            subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if round_number > 0:  # the first round warms the caches
                times[name].append(elapsed)
    first = commands[0][0]
    for name, _ in commands:
        print(f"  {name}: median {statistics.median(times[name]):.3f} s over {rounds} rounds "
              f"(min {min(times[name]):.3f}, max {max(times[name]):.3f})")
    for name, _ in commands[1:]:
        ratios = [ours / theirs for ours, theirs in zip(times[first], times[name])]
        print(f"  {first} / {name}: median ratio {statistics.median(ratios):.2f}")


main()
