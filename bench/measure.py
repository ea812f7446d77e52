#!/usr/bin/env python3
"""Times the program on its boards beside cat, grep and the bare file work,
in memory and on disk, and prints the tables.

    measure.py <zephr> <loggen> <runstat> <floor> <runs> <memory dir> <disk dir> <log bytes>...

Each board is generated once into the memory dir and copied to the disk dir
(and kept while the generator source is unchanged). A run of the program
goes as on a sysop's board: in the board's directory, TEMP2.ZPH left by the
run before, standard input from /dev/null, no terminal (its own session),
output thrown away. On disk the TEMP2.ZPH left behind is flushed to the
disk after each run, as the minutes between two calls leave it.

Beside the program run, with the same start and timing (zephr_runstat):
  cat LOG >/dev/null, and grep -F -c "logged off" LOG | cat;
  the floor (zephr_floor): the run's file work alone, from the sizes of its
  own TEMP1.ZPH and TEMP2.ZPH, every write on whole 4 KiB pages.
Every round runs each command once in each place, so that all see the same
machine; ratios are taken round by round and their median is shown.

The same for a log copied with LF line ends (the size nearest 256 MiB),
which the program reads by its own rule.

The notices: a board whose user file holds 1,000,000 records and whose last
caller fires all four events, beside cat USERS.DAT >/dev/null.

Every run above reads the whole log (--full). Runs that go on where the
last one stopped: on each board, the run after a full read of the log
without its last call, so that it reads that call alone, beside a full run
of the sample board (examples/board). Before each such run the selection
file and the checkpoint are put back as that full read left them (not timed).
"""

import collections
import hashlib
import os
import shutil
import statistics
import subprocess
import sys

MiB = 1024 * 1024
GREP = ["grep", "-F", "-c", "logged off"]
NOTICE_RECORDS = 1000000
NOTICE_LOG = 16384
Tools = collections.namedtuple("Tools", "binary loggen runstat floor")
Sample = collections.namedtuple("Sample", "wall user system peak")


def generator_stamp(*extra):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "loggen.cpp")
    with open(source, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest() + "".join(" %s" % e for e in extra) + "\n"


def stamped(board, stamp):
    try:
        with open(os.path.join(board, ".stamp")) as f:
            return f.read() == stamp
    except OSError:
        return False


def to_lf(board):
    """The board's callers log with LF line ends, as a copy in text mode leaves it."""
    log = os.path.join(board, "BBS", "MWORK", "CALLERS.LOG")
    with open(log, "rb") as src, open(log + ".lf", "wb") as dst:
        carry = b""
        while True:
            chunk = src.read(16 * MiB)
            if not chunk:
                break
            chunk = carry + chunk
            carry = b"\r" if chunk.endswith(b"\r") else b""
            dst.write(chunk[: len(chunk) - len(carry)].replace(b"\r\n", b"\n"))
        dst.write(carry)
    os.replace(log + ".lf", log)


def board_for(tools, memory, disk, name, args, form=None):
    """The board in memory, generated when needed, and its copy on disk;
    form, when given, changes the generated board (and its stamp)."""
    stamp = generator_stamp(*(list(args) + ([form.__name__] if form else [])))
    boards = []
    source = os.path.join(memory, name)
    if not stamped(source, stamp):
        print("generating %s ..." % source, file=sys.stderr, flush=True)
        shutil.rmtree(source, ignore_errors=True)
        subprocess.run([tools.loggen, source] + [str(a) for a in args], check=True)
        if form:
            form(source)
        with open(os.path.join(source, ".stamp"), "w") as f:
            f.write(stamp)
    boards.append(source)
    copy = os.path.join(disk, name)
    if not stamped(copy, stamp):
        print("copying %s to %s ..." % (source, copy), file=sys.stderr, flush=True)
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(source, copy)
        subprocess.run(["sync", "-f", copy], check=True)
    boards.append(copy)
    return boards


def reset_outputs(board):
    """What earlier benchmark sessions left: gone, so every session starts alike."""
    for name in os.listdir(board):
        ours = name.startswith("ZEPHR") and name != "ZEPHRCHK.ZPH"  # the configuration, the templates
        if name.endswith((".ZPH", ".ANS", ".BBS", ".TMP", ".KEEP")) and not ours:
            os.remove(os.path.join(board, name))
    display = os.path.join(board, "BBS", "DISPLAY")
    for name in os.listdir(display):
        os.remove(os.path.join(display, name))


def flush(path):
    """The file's bytes to the disk, as time does between two calls."""
    if os.path.exists(path):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)


def run_stat(tools, command, cwd=None, pipe_to_cat=False):
    argv = [tools.runstat] + (["--pipe-to-cat"] if pipe_to_cat else []) + command
    out = subprocess.run(argv, cwd=cwd, check=True, capture_output=True, text=True).stdout.split()
    nanoseconds, peak, status, user, system = (int(x) for x in out[:5])
    if status != 0:
        sys.exit("%s exited with status %d" % (" ".join(command), status))
    return Sample(nanoseconds / 1e9, user / 1e6, system / 1e6, peak)


def work_file_sizes(tools, board):
    """A first run of the program, whose TEMP1.ZPH is kept under a second
    name: the sizes of its two work files. It also warms the page cache."""
    temp1 = os.path.join(board, "TEMP1.ZPH")
    kept = os.path.join(board, "TEMP1.KEEP")
    open(temp1, "wb").close()
    os.link(temp1, kept)
    run_stat(tools, [tools.binary, "--full"], cwd=board)
    sizes = os.path.getsize(kept), os.path.getsize(os.path.join(board, "TEMP2.ZPH"))
    os.remove(kept)
    return sizes


class Place:
    """One board in one place and the commands timed on it."""

    def __init__(self, tools, board, on_disk):
        self.tools, self.board, self.on_disk = tools, board, on_disk
        self.log = os.path.join(board, "BBS", "MWORK", "CALLERS.LOG")
        self.users = os.path.join(board, "BBS", "MWORK", "USERS.DAT")
        reset_outputs(board)
        self.temp1, self.temp2 = work_file_sizes(tools, board)
        self.samples = collections.defaultdict(list)
        self.before_last_call = None

    def keep_state_before_last_call(self):
        """A full read of the log without its last call: the selection
        file's size and the checkpoint it leaves, for resumed() to put back."""
        with open(self.log, "rb") as f:
            f.seek(max(0, os.path.getsize(self.log) - 65536))
            tail = f.read()
        cut = os.path.getsize(self.log) - len(tail) + tail.rindex(b"*" * 40)
        with open(self.log, "r+b") as f:
            f.seek(cut)
            last_call = f.read()
            f.truncate(cut)
        run_stat(self.tools, [self.tools.binary, "--full"], cwd=self.board)
        with open(self.log, "ab") as f:
            f.write(last_call)
        with open(os.path.join(self.board, "ZEPHRCHK.ZPH"), "rb") as f:
            checkpoint = f.read()
        self.before_last_call = (os.path.getsize(os.path.join(self.board, "TEMP2.ZPH")), checkpoint)
        self.last_call_bytes = len(last_call)

    def resumed(self):
        """The run after the last call: the selection file cut back to where
        the full read left it (the pairs after it are the last call's)."""
        size, checkpoint = self.before_last_call
        os.truncate(os.path.join(self.board, "TEMP2.ZPH"), size)
        with open(os.path.join(self.board, "ZEPHRCHK.ZPH"), "wb") as f:
            f.write(checkpoint)
        self.settle("TEMP2.ZPH")
        self.samples["resumed"].append(run_stat(self.tools, [self.tools.binary], cwd=self.board))

    def sample(self):
        self.samples["sample"].append(run_stat(self.tools, [self.tools.binary, "--full"], cwd=self.board))

    def settle(self, name):
        if self.on_disk:
            flush(os.path.join(self.board, name))

    def program(self):
        self.samples["zephr"].append(run_stat(self.tools, [self.tools.binary, "--full"], cwd=self.board))
        self.settle("TEMP2.ZPH")

    def cat(self):
        self.samples["cat"].append(run_stat(self.tools, ["cat", self.log]))

    def grep(self):
        """The count piped, so grep reads the whole log."""
        self.samples["grep"].append(run_stat(self.tools, GREP + [self.log], pipe_to_cat=True))

    def floor(self):
        command = [self.tools.floor, self.log, str(self.temp1), str(self.temp2), self.board]
        self.samples["floor"].append(run_stat(self.tools, command))
        self.settle("FLOOR2.TMP")

    def cat_users(self):
        self.samples["cat"].append(run_stat(self.tools, ["cat", self.users]))

    def check(self):
        if os.path.exists(os.path.join(self.board, "TEMP1.ZPH")) or not os.path.exists(
                os.path.join(self.board, "TEMP2.ZPH")):
            sys.exit("work files wrong after the runs in %s" % self.board)

    def median(self, name, field="wall"):
        return statistics.median(getattr(s, field) for s in self.samples[name])

    def ratio(self, a, b):
        """Round by round, so that a slower moment of the machine counts for both."""
        return statistics.median(x.wall / y.wall for x, y in zip(self.samples[a], self.samples[b]))


def rounds(places, steps, runs):
    for i in range(runs):
        order = places if i % 2 == 0 else places[::-1]
        for place in order:
            for step in steps[i % len(steps):] + steps[:i % len(steps)]:
                step(place)


def fmt_time(seconds):
    if seconds < 1:
        return "%.1f ms" % (seconds * 1000)
    return "%.3f s" % seconds


def size_label(size):
    mib = round(size / MiB)
    return "%d GiB" % round(mib / 1024) if mib >= 1024 else "%d MiB" % mib


def where(place):
    return "disk" if place.on_disk else "memory"


def table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "|".join("---" for _ in head) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


def main():
    tools = Tools(*(os.path.abspath(a) for a in sys.argv[1:5]))
    runs = int(sys.argv[5])
    memory, disk = sys.argv[6], sys.argv[7]
    sizes = [int(s) for s in sys.argv[8:]]
    os.makedirs(memory, exist_ok=True)
    os.makedirs(disk, exist_ok=True)

    # The sample board in each place: what a run that goes on there is held to.
    samples = {}
    for on_disk, folder in ((False, memory), (True, disk)):
        board = os.path.join(folder, "sample")
        shutil.rmtree(board, ignore_errors=True)
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "board"),
                        board)
        os.makedirs(os.path.join(board, "BBS", "DISPLAY"), exist_ok=True)
        samples[on_disk] = Place(tools, board, on_disk)

    def measure(size, name, form=None, label=""):
        boards = board_for(tools, memory, disk, name, [size], form)
        places = [Place(tools, boards[0], False), Place(tools, boards[1], True)]
        # Short runs vary more: more of them.
        count = runs if size >= 64 * MiB else max(runs, 21)
        rounds(places, [Place.program, Place.cat, Place.grep, Place.floor], count)
        if not form:
            for place in places:
                place.keep_state_before_last_call()
            rounds(places + list(samples.values()),
                   [lambda p: p.sample() if p in samples.values() else p.resumed()], max(runs, 21))
        for place in places:
            place.check()
        return (size, places, count, label)

    results = [measure(size, "board-%d" % size) for size in sizes]
    # A log copied with LF line ends, read by its own rule: the size nearest 256 MiB.
    lf_size = min(sizes, key=lambda s: abs(s - 256 * MiB))
    results.append(measure(lf_size, "board-lf-%d" % lf_size, to_lf, " LF"))

    boards = board_for(tools, memory, disk, "notices-%d" % NOTICE_RECORDS, [NOTICE_LOG, NOTICE_RECORDS])
    notices = [Place(tools, boards[0], False), Place(tools, boards[1], True)]
    rounds(notices, [Place.program, Place.cat_users], runs)

    print("\nTimes are wall clock, medians of the runs; user and system time are")
    print("the program's. Ratios are medians of the ratios within each round.")
    print("floor: the run's own file work alone, every write on whole 4 KiB pages.\n")
    head = ("log", "where", "runs", "zephr", "user", "system", "floor", "cat", "grep",
            "zephr/grep", "zephr/floor", "floor/grep", "zephr MiB/s", "peak RSS")
    rows = []
    for size, places, count, form in results:
        for p in places:
            z = p.median("zephr")
            rows.append((size_label(os.path.getsize(p.log)) + form, where(p), str(count), fmt_time(z),
                         fmt_time(p.median("zephr", "user")), fmt_time(p.median("zephr", "system")),
                         fmt_time(p.median("floor")), fmt_time(p.median("cat")), fmt_time(p.median("grep")),
                         "%.2f" % p.ratio("zephr", "grep"), "%.2f" % p.ratio("zephr", "floor"),
                         "%.2f" % p.ratio("floor", "grep"), "%.0f" % (os.path.getsize(p.log) / MiB / z),
                         "%d KiB" % max(s.peak for s in p.samples["zephr"])))
    table(head, rows)

    print("\nRuns that go on: the run after one call (the sizes of the call in bytes), beside a")
    print("full run of the sample board (%d bytes of log) in the same place and rounds.\n" %
          os.path.getsize(samples[False].log))
    head = ("log", "where", "call", "zephr, going on", "sample board", "going on/sample board", "peak RSS")
    table(head, [(size_label(os.path.getsize(p.log)), where(p), "%d B" % p.last_call_bytes,
                  fmt_time(p.median("resumed")), fmt_time(samples[p.on_disk].median("sample")),
                  "%.2f" % (p.median("resumed") / samples[p.on_disk].median("sample")),
                  "%d KiB" % max(s.peak for s in p.samples["resumed"]))
                 for _, places, _, form in results if not form for p in places])

    print("\nThe notices: %d user records (%d MiB), all four events, a %d KiB log.\n" %
          (NOTICE_RECORDS, os.path.getsize(notices[0].users) // MiB, NOTICE_LOG // 1024))
    head = ("where", "runs", "zephr", "user", "system", "cat USERS.DAT", "zephr/cat", "peak RSS")
    table(head, [(where(p), str(runs), fmt_time(p.median("zephr")), fmt_time(p.median("zephr", "user")),
                  fmt_time(p.median("zephr", "system")), fmt_time(p.median("cat")),
                  "%.2f" % p.ratio("zephr", "cat"), "%d KiB" % max(s.peak for s in p.samples["zephr"]))
                 for p in notices])

    print("\nTargets:")
    checks = []
    for size, places, _, form in results:
        if form:  # the LF log is measured, not held to the targets of the board's own form
            continue
        label = size_label(os.path.getsize(places[0].log)) + form
        for p in places:
            g, f = p.ratio("zephr", "grep"), p.ratio("zephr", "floor")
            if size >= 256 * MiB:
                limit = 2.0 if p.on_disk else 1.8
                checks.append(("%s %s: at most %.1fx grep" % (label, where(p), limit), g <= limit, "%.2fx" % g))
                checks.append(("%s %s: at most 1.5x the floor" % (label, where(p)), f <= 1.5, "%.2fx" % f))
            elif size <= 8 * MiB:
                checks.append(("%s %s: at most 1.5x grep" % (label, where(p)), g <= 1.5, "%.2fx" % g))
        for p in places:
            r = p.median("resumed") / samples[p.on_disk].median("sample")
            if size >= 256 * MiB:
                checks.append(("%s %s: going on, at most 1.5x the sample board" % (label, where(p)),
                               r <= 1.5, "%.2fx" % r))
    for p in notices:
        c = p.ratio("zephr", "cat")
        checks.append(("notices %s: at most 1.5x cat USERS.DAT" % where(p), c <= 1.5, "%.2fx" % c))
    logs = [max(s.peak for s in p.samples["zephr"]) for _, places, _, _ in results for p in places]
    peaks = logs + [max(s.peak for s in p.samples["zephr"]) for p in notices]
    checks.append(("peak RSS under 8 MiB", max(peaks) < 8 * 1024, "%d KiB" % max(peaks)))
    checks.append(("peak RSS flat over the logs (spread < 256 KiB)", max(logs) - min(logs) < 256,
                   "%d KiB" % (max(logs) - min(logs))))
    for name, ok, value in checks:
        print("  %-44s %-9s %s" % (name, value, "ok" if ok else "MISSED"))


if __name__ == "__main__":
    main()
