#!/usr/bin/env python3
"""Judges a soak run's samples: does anything keep growing after the warm-up?

    soak_verdict.py SAMPLES.csv WARMUP_SECONDS

SAMPLES.csv has a header and one row a sample: t_s (seconds since the start),
processes, threads, rss_kb, pss_kb, own_kb, fds, tmp_kb, tmp_files, all
summed over the player's process tree (own_kb: the anonymous and shared
memory's part of the PSS; the temporary folder's figures are its whole size
and file count). Prints the figures and one line a rule; exits 1 when a rule
fails, 2 when there are too few samples after the warm-up to judge.

Each rule compares the median of the first three samples after the warm-up
(the baseline) with the median of the last three (the end): a single sample
may land while a video or a movie is open, with its extra threads, files and
buffers, and the median of three passes over it.

Memory is judged by own_kb: the whole PSS also moves when another program
maps or leaves the same libraries (another player, another test), which says
nothing of a leak. It is noisy (the web engine's heaps, the allocator's
arenas, the media engine's caches), so it fails only when it grew past a
margin and still rises over the later half of the run (least squares) by more
than a rate: a plateau reached after the baseline is no leak, nor is the
noise's chance slope. Descriptors, threads, processes and the temporary
folder have no such noise, only what an item holds while it plays: they are
judged by the least of the first three samples and of the last three, since
a leaked one stays in every sample while an item's comes and goes (two of
three samples have been seen to land on items, the music's sound output
being opened). Anything beyond a small slack is a leak.
"""

import csv
import statistics
import sys

MEMORY_MARGIN_KB = 40 * 1024
MEMORY_TREND_KB_PER_HOUR = 10 * 1024
SLACK = {"fds": 4, "threads": 8, "processes": 2, "tmp_files": 2, "tmp_kb": 1024}
FIELDS = ["processes", "threads", "rss_kb", "pss_kb", "own_kb", "fds", "tmp_kb", "tmp_files"]


def slope_per_hour(rows, field):
    """Least-squares slope of FIELD against time, in its unit per hour."""
    if len(rows) < 2:
        return 0.0
    times = [r["t_s"] / 3600 for r in rows]
    return statistics.linear_regression(times, [r[field] for r in rows]).slope


def judge(rows, warmup):
    """(report lines, failures) for the rows (dicts of numbers, in time order)."""
    after = [r for r in rows if r["t_s"] >= warmup]
    if len(after) < 4:
        return [f"only {len(after)} samples after the warm-up of {warmup} s: too few to judge"], \
            None
    base = {f: statistics.median(r[f] for r in after[:3]) for f in FIELDS}
    end = {f: statistics.median(r[f] for r in after[-3:]) for f in FIELDS}
    top = {f: max(r[f] for r in rows) for f in FIELDS}
    lines = [
        f"samples: {len(rows)}, {len(after)} after the warm-up;"
        f" baseline from t={after[0]['t_s']} s, end at t={rows[-1]['t_s']} s",
        f"{'':10} {'baseline':>10} {'end':>10} {'max':>10}",
    ]
    for f in FIELDS:
        lines.append(f"{f:10} {base[f]:>10.0f} {end[f]:>10.0f} {top[f]:>10.0f}")

    failures = []
    growth = end["own_kb"] - base["own_kb"]
    later = after[len(after) // 2:]
    slope = slope_per_hour(later, "own_kb")
    rule = (f"own memory grew {growth / 1024:+.1f} MB (limit {MEMORY_MARGIN_KB // 1024} MB), "
            f"later-half trend {slope / 1024:+.1f} MB/h"
            f" (limit {MEMORY_TREND_KB_PER_HOUR // 1024} MB/h)")
    if growth > MEMORY_MARGIN_KB and slope > MEMORY_TREND_KB_PER_HOUR:
        failures.append(rule)
    lines.append(("FAIL " if failures else "ok   ") + rule)
    for f, slack in SLACK.items():
        grew = min(r[f] for r in after[-3:]) - min(r[f] for r in after[:3])
        rule = f"{f} grew {grew:+g} (slack {slack})"
        bad = grew > slack
        if bad:
            failures.append(rule)
        lines.append(("FAIL " if bad else "ok   ") + rule)
    return lines, failures


def read(path):
    with open(path, newline="") as f:
        return [{k: int(v) for k, v in row.items()} for row in csv.DictReader(f)]


def main():
    lines, failures = judge(read(sys.argv[1]), int(sys.argv[2]))
    print("\n".join(lines))
    if failures is None:
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
