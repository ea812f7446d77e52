#!/usr/bin/env python3
"""Writes the sample board's user file, board/BBS/MWORK/USERS.DAT.

One 256-byte record per user, in the order in which they joined: the name
in the first 31 bytes, padded with blanks, then the city and the phone
number, padded the same way, and zero bytes to the end of the record. The
program looks only at the name; the rest is there because a real board
keeps more about its users. ANN LEE joined last, on her first call, so she
is the last record and her personal display files are DISPLAY/17.ANS and
DISPLAY/17.BBS.
"""

import os

RECORD = 256
NAME_AREA = 31

# Name, city, phone; record numbers count from 1.
USERS = [
    ("SYSOP", "FAIRVIEW", "555-0100"),
    ("JOHN SMITH", "FAIRVIEW", "555-0142"),
    ("MARY JONES", "LAKEWOOD", "555-0177"),
    ("BOB WILSON", "RIVERTON", "555-0103"),
    ("CAROL ADAMS", "FAIRVIEW", "555-0119"),
    ("DAVE MILLER", "MILLBROOK", "555-0165"),
    ("FRANK LOPEZ", "LAKEWOOD", "555-0188"),
    ("GARY YOUNG", "FAIRVIEW", "555-0121"),
    ("HELEN KING", "OAKDALE", "555-0134"),
    ("KAREN WHITE", "FAIRVIEW", "555-0156"),
    ("LINDA GARCIA", "RIVERTON", "555-0110"),
    ("MIKE ROSS", "LAKEWOOD", "555-0193"),
    ("NANCY HALL", "FAIRVIEW", "555-0147"),
    ("PETER NOVAK", "OAKDALE", "555-0128"),
    ("SUSAN CLARK", "FAIRVIEW", "555-0181"),
    ("TOM BAKER", "MILLBROOK", "555-0114"),
    ("ANN LEE", "LAKEWOOD", "555-0199"),
]


def record(name, city, phone):
    fields = name.ljust(NAME_AREA) + city.ljust(25) + phone.ljust(12)
    data = fields.encode("cp437")
    return data + bytes(RECORD - len(data))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "board", "BBS", "MWORK", "USERS.DAT")
    with open(path, "wb") as out:
        for user in USERS:
            out.write(record(*user))


if __name__ == "__main__":
    main()
