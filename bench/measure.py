#!/usr/bin/env python3
"""Times the program on its boards beside cat and grep, and prints one table.

    measure.py <zephr> <zephr_loggen> <zephr_runstat> <work dir> <runs> <log bytes>...

Each board is generated once into the work dir (and kept while the generator
source is unchanged). A run of the program goes as on a sysop's board: in the
board's directory, TEMP2.ZPH left by the run before, standard input from
/dev/null, no terminal (its own session), output thrown away. The three
commands take turns within each round so that they see the same machine, and
all three are started and timed alike by zephr_runstat.
"""

import collections
import hashlib
import os
import statistics
import subprocess
import sys

MiB = 1024 * 1024
GREP = ["grep", "-F", "-c", "logged off"]
Tools = collections.namedtuple("Tools", "binary loggen runstat")


def generator_stamp():
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "loggen.cpp")
    with open(source, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def board_for(loggen, work, size):
    board = os.path.join(work, "board-%d" % size)
    stamp_path = os.path.join(board, ".stamp")
    stamp = generator_stamp() + " %d\n" % size
    try:
        with open(stamp_path) as f:
            if f.read() == stamp:
                return board
    except OSError:
        pass
    print("generating %s ..." % board, file=sys.stderr, flush=True)
    subprocess.run(["rm", "-rf", board], check=True)
    subprocess.run([loggen, board, str(size)], check=True)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return board


def reset_outputs(board):
    """What earlier benchmark sessions left: gone, so every session starts alike."""
    for name in os.listdir(board):
        if name.endswith((".ZPH", ".ANS", ".BBS")) and not name.startswith("ZEPHR"):
            os.remove(os.path.join(board, name))
    display = os.path.join(board, "BBS", "DISPLAY")
    for name in os.listdir(display):
        os.remove(os.path.join(display, name))


def run_stat(runstat, command, cwd=None, pipe_to_cat=False):
    """Seconds and peak KiB of one run, taken by the small runner."""
    argv = [runstat] + (["--pipe-to-cat"] if pipe_to_cat else []) + command
    out = subprocess.run(argv, cwd=cwd, check=True, capture_output=True, text=True).stdout.split()
    nanoseconds, peak, status = int(out[0]), int(out[1]), int(out[2])
    if status != 0:
        sys.exit("%s exited with status %d" % (" ".join(command), status))
    return nanoseconds / 1e9, peak


def time_program(tools, board):
    return run_stat(tools.runstat, [tools.binary], cwd=board)


def time_cat(tools, log):
    return run_stat(tools.runstat, ["cat", log])[0]


def time_grep(tools, log):
    """grep -F -c "logged off" LOG | cat: the count piped, so grep reads the whole log."""
    return run_stat(tools.runstat, GREP + [log], pipe_to_cat=True)[0]


def fmt_time(seconds):
    return "%.1f ms" % (seconds * 1000) if seconds < 1 else "%.3f s" % seconds


def fmt_spread(samples):
    return "%s-%s" % (fmt_time(min(samples)), fmt_time(max(samples)))


def measure(tools, work, runs, size):
    board = board_for(tools.loggen, work, size)
    log = os.path.join(board, "BBS", "MWORK", "CALLERS.LOG")
    reset_outputs(board)
    time_program(tools, board)  # leaves TEMP2.ZPH and warms the page cache
    program, cat, grep, rss = [], [], [], []
    for _ in range(runs):
        elapsed, peak = time_program(tools, board)
        program.append(elapsed)
        rss.append(peak)
        cat.append(time_cat(tools, log))
        grep.append(time_grep(tools, log))
    if os.path.exists(os.path.join(board, "TEMP1.ZPH")) or not os.path.exists(os.path.join(board, "TEMP2.ZPH")):
        sys.exit("work files wrong after the runs in %s" % board)
    return {
        "size": os.path.getsize(log),
        "program": program,
        "cat": cat,
        "grep": grep,
        "rss": max(rss),
    }


def size_label(size):
    mib = round(size / MiB)
    return "%d GiB" % round(mib / 1024) if mib >= 1024 else "%d MiB" % mib


def main():
    tools = Tools(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    work, runs = sys.argv[4], int(sys.argv[5])
    sizes = [int(s) for s in sys.argv[6:]]
    results = [measure(tools, work, runs, size) for size in sizes]

    head = ("log", "zephr median", "zephr min-max", "cat median", "cat min-max", "grep median",
            "grep min-max", "zephr/grep", "zephr/cat", "zephr MiB/s", "peak RSS")
    rows = []
    for r in results:
        p, c, g = (statistics.median(r[k]) for k in ("program", "cat", "grep"))
        rows.append((size_label(r["size"]), fmt_time(p), fmt_spread(r["program"]), fmt_time(c),
                     fmt_spread(r["cat"]), fmt_time(g), fmt_spread(r["grep"]), "%.2f" % (p / g),
                     "%.2f" % (p / c), "%.0f" % (r["size"] / MiB / p), "%d KiB" % r["rss"]))
    print("\n%d runs each; times are wall clock, medians and min-max.\n" % runs)
    print("| " + " | ".join(head) + " |")
    print("|" + "|".join("---" for _ in head) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")

    print("\nTargets:")
    by_label = {size_label(r["size"]): r for r in results}
    checks = []

    def ratio(r):
        return statistics.median(r["program"]) / statistics.median(r["grep"])

    if "1 GiB" in by_label:
        checks.append(("1 GiB run at most 2x grep", ratio(by_label["1 GiB"]) <= 2, "%.2fx" % ratio(by_label["1 GiB"])))
    if "1 MiB" in by_label:
        checks.append(("1 MiB run at most 3x grep", ratio(by_label["1 MiB"]) <= 3, "%.2fx" % ratio(by_label["1 MiB"])))
    peak = max(r["rss"] for r in results)
    checks.append(("peak RSS under 8 MiB", peak < 8 * 1024, "%d KiB" % peak))
    if "1 MiB" in by_label and "1 GiB" in by_label:
        growth = by_label["1 GiB"]["rss"] - by_label["1 MiB"]["rss"]
        checks.append(("RSS growth 1 MiB -> 1 GiB under 256 KiB", growth < 256, "%d KiB" % growth))
    if "100 MiB" in by_label and "1 GiB" in by_label:
        big = statistics.median(by_label["1 GiB"]["program"]) / statistics.median(by_label["100 MiB"]["program"])
        checks.append(("1 GiB run at most 11x the 100 MiB run", big <= 11, "%.2fx" % big))
    for name, ok, value in checks:
        print("  %-42s %-8s %s" % (name, value, "ok" if ok else "MISSED"))


if __name__ == "__main__":
    main()
