#!/usr/bin/env python3
"""The soak run's growth rules on made-up hours of samples: what must pass
(noise, a plateau, one sample caught mid-video) and what must fail (a steady
leak of memory, descriptors, threads, temporary files)."""

import os
import random
import subprocess
import sys
import tempfile
import unittest

VERDICT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib", "soak_verdict.py")
FIELDS = ["processes", "threads", "rss_kb", "pss_kb", "own_kb", "fds", "tmp_kb", "tmp_files"]
STEADY = {"processes": 6, "threads": 120, "rss_kb": 900_000, "pss_kb": 500_000,
          "own_kb": 300_000, "fds": 180, "tmp_kb": 600, "tmp_files": 4}


def hour(change=lambda minute, row: None, minutes=60, seed=1):
    """A sample a minute: the steady figures, memory with 8 MB of noise,
    then CHANGE(minute, row) applied."""
    rng = random.Random(seed)
    rows = []
    for minute in range(1, minutes + 1):
        row = dict(STEADY)
        for field in ("rss_kb", "pss_kb", "own_kb"):
            row[field] += rng.randint(-4096, 4096)
        change(minute, row)
        rows.append(row)
    return rows


def run(rows, warmup=300):
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
        f.write("t_s," + ",".join(FIELDS) + "\n")
        for i, row in enumerate(rows):
            f.write(f"{60 * (i + 1)}," + ",".join(str(row[k]) for k in FIELDS) + "\n")
    try:
        done = subprocess.run([sys.executable, VERDICT, f.name, str(warmup)],
                              capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    return done.returncode, done.stdout


def add(field, amount, from_minute=0, every=1):
    """A change that adds AMOUNT to FIELD every EVERY minutes from FROM_MINUTE on."""
    def change(minute, row):
        if minute >= from_minute:
            row[field] += amount * ((minute - from_minute) // every + 1)
    return change


def step(field, amount, at, until=None):
    """A change that adds AMOUNT to FIELD from minute AT on (up to UNTIL)."""
    def change(minute, row):
        if minute >= at and (until is None or minute <= until):
            row[field] += amount
    return change


def warming_up(minute, row):
    row["own_kb"] += 60_000 * min(minute, 5)


class Verdict(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("steady with noise", hour(), 0, None),
            ("memory grows in the warm-up only", hour(warming_up), 0, None),
            ("memory steps up once after the baseline, then stays",
             hour(step("own_kb", 60_000, 12)), 0, None),
            ("another player shares the libraries for a while (PSS falls, then rises)",
             hour(step("pss_kb", -120_000, 20, 45)), 0, None),
            ("one sample caught with a video open", hour(step("fds", 12, 59, 59)), 0, None),
            ("two of the last three caught with items open",
             hour(lambda minute, row: row.update(fds=row["fds"] + {58: 5, 60: 14}.get(minute, 0))),
             0, None),
            ("more threads for a while, then back", hour(step("threads", 30, 30, 40)), 0, None),
            ("memory leaks 1 MB a minute", hour(add("own_kb", 1024)), 1, "own memory grew"),
            ("memory leaks 2 MB a minute from the half hour", hour(add("own_kb", 2048, 30)), 1,
             "own memory grew"),
            ("a descriptor every ten minutes", hour(add("fds", 1, every=10)), 1, "fds grew"),
            ("a thread a minute", hour(add("threads", 1)), 1, "threads grew"),
            ("a process every five minutes", hour(add("processes", 1, every=5)), 1,
             "processes grew"),
            ("a temporary file every five minutes", hour(add("tmp_files", 1, every=5)), 1,
             "tmp_files grew"),
            ("the temporary folder grows 100 kB a minute", hour(add("tmp_kb", 100)), 1,
             "tmp_kb grew"),
        ]
        for name, rows, want, failing in cases:
            with self.subTest(name):
                code, out = run(rows)
                self.assertEqual(code, want, out)
                fails = [line for line in out.splitlines() if line.startswith("FAIL")]
                if failing:
                    self.assertTrue(any(failing in line for line in fails), out)
                else:
                    self.assertEqual(fails, [], out)

    def test_too_few_samples_after_the_warm_up(self):
        code, out = run(hour(minutes=7))
        self.assertEqual(code, 2, out)


if __name__ == "__main__":
    unittest.main()
