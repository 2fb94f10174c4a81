#!/usr/bin/env python3
"""Writes the small seed corpus of the fuzz targets (fuzz/corpus/NAME/*).

The seeds are committed; run this only to make them anew. Each is a valid or
nearly valid input of its reader, so that the fuzzer starts from inputs that
reach deep into the code.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def counted(text, capacity):
    b = text.encode("latin-1")[:capacity]
    return bytes([len(b)]) + b + b"\0" * (capacity - len(b))


def door(name, kind=3, output=b"C:\\DOORS\\CALLINFO.BBS", opened=41, wait=5, length=30, plays=3, direct=1,
         commands=(b"cd \\doors", b"door.exe")):
    r = counted(name, 8)
    r += struct.pack("<hhhh", wait, length, plays, opened)
    r += counted("A seeded door", 20)
    r += bytes([0, direct, 0, kind])
    r += bytes([len(output)]) + output + b"\0" * (42 - len(output))
    cmds = list(commands) + [b""] * (10 - len(commands))
    for c in cmds:
        r += bytes([len(c)]) + c + b"\0" * (127 - len(c))
    assert len(r) == 1365
    return r


def caller(name=b"Test Caller", flags=0x20, alias=b"", baud_kind=None):
    r = bytearray(180)
    r[0:len(name)] = name
    r[36:47] = b"Springfield"
    r[72:72 + len(alias)] = alias
    r[93:101] = b"555-0100"
    struct.pack_into("<H", r, 108, 1234)
    struct.pack_into("<H", r, 110, 60)
    r[112:118] = b"SECRET"
    struct.pack_into("<H", r, 128, 42)
    struct.pack_into("<H", r, 130, 2)
    r[138] = flags
    struct.pack_into("<h", r, 140, 10)
    r[142:161] = b"03-13-26\x0010:00\0\0\0\0\0\0"
    struct.pack_into("<H", r, 162, 17)
    r[174] = 80
    r[175] = 25
    out = bytes(r)
    if baud_kind is not None:
        out += bytes([baud_kind[0]]) + struct.pack("<h", baud_kind[1])
    return out


def entry(name, month, day, hour, minute, total, today):
    n = name.encode("latin-1")
    e = bytes([35]) + n + b"\0" * (35 - len(n))
    e += struct.pack("<HHHHih", month, day, hour, minute, total, today)
    assert len(e) == 50
    return e


# Velgate.cfg
put("config", "installer", b"Fuzz BBS\r\nSam\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\\\r\n")
put("config", "long-lines", b"B" * 40 + b"\r\n" + b"F" * 31 + b"\nL\r\n" + b"D" * 300 + b"\r\nC:\\MAX\\VELGATE\r\n")
put("config", "short-ctrl-z", b"Fuzz BBS\r\nSam\x1aignored\r\n")

# lastuser.bbs, then the drop-file kind and the baud rate
for kind in range(5):
    put("caller_record", "kind%d" % kind, caller(baud_kind=(kind, 2400)))
put("caller_record", "alias-local", caller(alias=b"The Alias", flags=0x04, baud_kind=(4, 0)))
put("caller_record", "no-nul-name", caller(name=b"N" * 36, baud_kind=(3, 4800)))
put("caller_record", "short", caller()[:100])

# doors.lck
put("door_database", "one", door("TESTDOOR"))
put("door_database", "three", door("GWAR", opened=5) + door("TESTDOOR", kind=2, output=b"C:\\DOORS\\") + door("LORD", opened=9))
put("door_database", "pcb", door("TESTDOOR", kind=0, output=b"C:\\DOORS\\PCBOARD.SYS") + door("TESTDOOR", kind=1))
put("door_database", "partial", door("TESTDOOR", kind=4, output=b"C:\\DOORS\\CHAIN.TXT") + b"\x04TEST")
put("door_database", "empty", b"")

# TESTDOOR.lck (the fuzz clock stands at 14 March, 10:30)
put("caller_log", "known", entry("Test Caller", 3, 14, 9, 0, 4, 1))
put("caller_log", "refused", b"\x01" + entry("Someone", 3, 13, 9, 0, 1, 1)[1:] + entry("Test Caller", 3, 14, 10, 28, 9, 3))
put("caller_log", "new-day", b"\x02" + entry("Test Caller", 12, 31, 23, 50, 7, 2)[1:])
put("caller_log", "odd-month", b"\x03" + entry("Test Caller", 13, 40, 99, 99, -1, 32767)[1:])
put("caller_log", "torn", entry("Test Caller", 3, 14, 9, 0, 4, 1)[:46])

# velconf's door files (import)
put("door_file", "every-field", r'''[
  {"name": "LORD", "minWait": 45, "playLength": 15, "playsPerDay": 3, "timesOpened": 1234,
   "statisticsName": "L\u00e9gende \u2591", "directExec": 2, "doorMode": "CHAIN",
   "outputFile": "N:\\CHAIN.TXT", "commands": ["cd /srv/doors/lord", "", "./lord \"$NODE\""]},
  {"name": "gwar23", "doorMode": 0, "directExec": false, "commands": []}
]
'''.encode("utf-8"))
put("door_file", "bad", b'\xef\xbb\xbf[{"name": "A", "playsPerDay": 100}, {"name": "B",}]')

# key scripts
put("key_script", "keys", b'F1 Up Down "text \\" q" Return Ahead "xy" Esc Ctrl+A CtrlZ 0x41 x7f Snapshot # note\nF10\n')
put("key_script", "bad", b"Ahead Snapshot Nonsense")

# the ANSI screen: a window, then the banner's colours and cursor moves
put("ansi", "banner", b"\x01\x01\x50\x19\x1b[40m\x1b[2J     \x1b[0;1;36m\xda\xc4\xc4\xbf\r\n\x1b[33mName\x1b[36m x\x1b[0m\r\n")
put("ansi", "moves", b"\x05\x05\x30\x10\x1b[10;20Hx\x1b[s\x1b[5A\x1b[u\x1b[K\x1b[1;5;7;44;33m!\x1b[2J\x1b[?7h\x1b[99999999C")

# the console: operations chosen by bytes, then text
put("console", "text", bytes([0, 20]) + b"Hello\r\n\x07\x08\tworld\xc9\xcd\xbb" + bytes([2, 5, 5, 3, 10, 5, 60, 20, 1, 30]) + b"x" * 30)
put("console", "clears", bytes([4, 0x1f, 5, 1, 12]) + b"\n" * 12 + bytes([6, 7]))
