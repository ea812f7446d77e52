#!/usr/bin/env python3
"""Writes the sample board's callers log, board/BBS/MWORK/CALLERS.LOG.

Five days of calls as the host board logs them: a separator line of 40
asterisks, the logged-on line, the caller's activity and the logged-off
line, with DOS line ends. A few calls are irregular, as real logs are: the
log was rotated in the middle of a call, the board went down during one
call, a connection dropped before anyone logged on, and one call has a
second logged-off line. The most recent caller is ANN LEE, a new user who
uploaded and then dropped carrier, so that the notices have something to
report.
"""

import os

SEPARATOR = "*" * 40

# Activity lines; each event text is one the program looks for.
NEW_USER = "  NEW USER questionnaire completed"
CARRIER = "  Loss of carrier"
CHAT = "  Chat started with the sysop"
BAD_PASSWORD = "  Incorrect password entered"


def download(name):
    return "  Download: " + name + " (Zmodem)"


def upload(name):
    return "  Upload: " + name + " (Zmodem)"


def message(number, to):
    return "  Entered message #" + str(number) + " to " + to


def read(conference):
    return "  Read messages in conference " + str(conference)


BULLETIN = "  Viewed bulletin 1"
FILES = "  Listed files in area 3"
DOORS = "  Opened door 2 (trade wars)"

# (name, date, log-on time, log-off time or None, speed, activity lines)
CALLS = [
    ("SYSOP", "02-27-95", "07:58", "08:20", "14400", [read(1), message(1201, "ALL")]),
    ("JOHN SMITH", "02-27-95", "09:12", "09:47", "2400", [BULLETIN, download("QMODEM45.ZIP"), read(1)]),
    ("MARY JONES", "02-27-95", "11:03", "11:21", "9600", [read(2), message(1202, "JOHN SMITH")]),
    # The board went down during this call: no logged-off line, so the
    # next call's logged-off line closes its pair.
    ("BOB WILSON", "02-27-95", "13:40", None, "14400E", [FILES, download("PKZ204G.EXE")]),
    ("LINDA GARCIA", "02-27-95", "14:15", "14:52", "2400", [read(1), upload("RECIPES.ZIP")]),
    ("TOM BAKER", "02-27-95", "17:30", "18:02", "9600", [DOORS, CHAT]),
    ("SUSAN CLARK", "02-27-95", "20:11", "20:40", "14400", [read(3), message(1203, "ALL"), FILES]),
    ("DAVE MILLER", "02-27-95", "22:45", "23:30", "2400", [BAD_PASSWORD, read(1), download("TETRIS.ZIP")]),
    ("KAREN WHITE", "02-28-95", "08:05", "08:33", "14400E", [BULLETIN, read(2)]),
    ("SYSOP", "02-28-95", "09:00", "09:12", "14400", [upload("NEWFILES.TXT")]),
    ("MIKE ROSS", "02-28-95", "10:47", "11:30", "9600", [download("DOOM12.ZIP"), CARRIER]),
    ("NANCY HALL", "02-28-95", "12:20", "12:41", "2400", [read(1), message(1204, "SYSOP")]),
    ("GARY YOUNG", "02-28-95", "15:02", "15:38", "14400", [FILES, upload("ANSIART.ZIP"), download("THEDRAW.ZIP")]),
    ("HELEN KING", "02-28-95", "18:55", "19:20", "9600", [NEW_USER, BULLETIN]),
    ("FRANK LOPEZ", "02-28-95", "21:10", "22:05", "14400E", [DOORS, read(2), message(1205, "ALL")]),
    ("CAROL ADAMS", "03-01-95", "07:40", "08:02", "2400", [read(1)]),
    ("PETER NOVAK", "03-01-95", "09:25", "10:10", "14400", [download("ARJ241.EXE"), download("LHA213.EXE")]),
    ("JOHN SMITH", "03-01-95", "12:00", "12:35", "2400", [read(1), message(1206, "MARY JONES"), CHAT]),
    ("SYSOP", "03-01-95", "13:05", "13:15", "14400", [read(1)]),
    ("MARY JONES", "03-01-95", "16:44", "17:10", "9600", [upload("POEMS.TXT"), read(2)]),
    ("BOB WILSON", "03-01-95", "19:30", "20:15", "14400E", [BAD_PASSWORD, BAD_PASSWORD, FILES]),
    ("LINDA GARCIA", "03-01-95", "21:58", "22:20", "2400", [read(3), CARRIER]),
    ("TOM BAKER", "03-02-95", "06:50", "07:15", "9600", [DOORS]),
    ("SUSAN CLARK", "03-02-95", "10:02", "10:48", "14400", [download("WINZIP55.ZIP"), message(1207, "ALL")]),
    ("DAVE MILLER", "03-02-95", "13:13", "13:40", "2400", [CHAT, read(1)]),
    ("KAREN WHITE", "03-02-95", "15:30", "16:05", "14400E", [upload("CATS.GIF"), upload("DOGS.GIF")]),
    ("MIKE ROSS", "03-02-95", "18:20", "18:44", "9600", [read(2), message(1208, "NANCY HALL")]),
    ("NANCY HALL", "03-02-95", "20:05", "20:52", "2400", [FILES, download("SCREEN.ZIP"), CARRIER]),
    ("GARY YOUNG", "03-02-95", "23:10", "23:55", "14400", [DOORS, CHAT, message(1209, "SYSOP")]),
    ("HELEN KING", "03-03-95", "07:35", "08:00", "9600", [read(1), BAD_PASSWORD]),
    ("FRANK LOPEZ", "03-03-95", "09:48", "10:30", "14400E", [download("FRACTINT.ZIP")]),
    ("SYSOP", "03-03-95", "11:00", "11:20", "14400", [read(1), read(2), message(1210, "ALL")]),
    ("CAROL ADAMS", "03-03-95", "12:40", "13:05", "2400", [message(1211, "HELEN KING")]),
    ("PETER NOVAK", "03-03-95", "14:20", "15:02", "14400", [upload("UTILS.ZIP"), download("PKLITE.ZIP")]),
    ("JOHN SMITH", "03-03-95", "16:10", "16:30", "2400", [BULLETIN]),
    ("MARY JONES", "03-03-95", "17:55", "18:40", "9600", [read(2), CHAT, message(1212, "JOHN SMITH")]),
    ("LINDA GARCIA", "03-03-95", "19:02", "19:31", "2400", [download("COOKBOOK.ZIP")]),
    ("ANN LEE", "03-03-95", "20:14", "20:47", "14400E", [NEW_USER, BULLETIN, upload("MYSONGS.ZIP"), CARRIER]),
]


def logged_on(name, date, time, speed):
    return name + " logged on at " + date + " " + time + " at " + speed + " baud"


def logged_off(name, date, time):
    return name + " logged off at " + date + " " + time


def call_lines(name, date, on, off, speed, activity):
    lines = [SEPARATOR, logged_on(name, date, on, speed)] + activity
    if off is not None:
        lines.append(logged_off(name, date, off))
    return lines


def irregular(index):
    """Lines that go before call number index."""
    if index == 0:
        # The log was rotated in the middle of a call.
        return [download("BLUEWAVE.ZIP"), logged_off("PETER NOVAK", "02-26-95", "23:58")]
    if index == 11:
        # A connection that dropped before anyone logged on.
        return [SEPARATOR, "  Connection at 2400 baud", CARRIER]
    return []


def main():
    lines = []
    for index, (name, date, on, off, speed, activity) in enumerate(CALLS):
        lines += irregular(index)
        lines += call_lines(name, date, on, off, speed, activity)
        if name == "SUSAN CLARK" and date == "03-02-95":
            # The board logged this call's end twice.
            lines.append(logged_off(name, date, "10:49"))
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "board", "BBS", "MWORK", "CALLERS.LOG")
    with open(path, "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("cp437"))


if __name__ == "__main__":
    main()
