#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a binary KISS capture of telemetry frames whose measurements move smoothly over
# a pass (temperatures, currents and voltages on slow sine waves with a little noise),
# each frame after a time frame, one a minute: material for the station's screenshots
# and a live feed for its modem stand-in. Same bytes for the same arguments.
#
#   station-capture.py FRAMES OUTPUT [START_UNIX_MS [STEP_MS]]   (a frame every STEP_MS,
#                                                                 60000 by default)
#   station-capture.py --serve PORT [FRAMES_PER_SECOND [FRAMES [now]]]   (a KISS TCP
#                                          modem on loopback; "now": frames stamped with
#                                          the time they are sent, not a minute apart)
import math
import random
import socket
import struct
import sys
import time

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def escape(data):
    out = bytearray()
    for b in data:
        if b == FEND:
            out += bytes((FESC, TFEND))
        elif b == FESC:
            out += bytes((FESC, TFESC))
        else:
            out.append(b)
    return bytes(out)


def address(call, ssid, last):
    a = bytes((ord(c) << 1) for c in call.ljust(6))
    return a + bytes((0x60 | ssid << 1 | (1 if last else 0),))


def frame(i, ms, rng):
    t = i / 90.0
    ax25 = address("QUENDL", 0, False) + address(("F4KXA", "F5ZQB")[i % 7 == 0], 1, True)
    ax25 += bytes((0x03, 0xF0))
    info = bytearray(124)
    info[0] = (0x00, 0x0F, 0xFF)[i % 3]
    struct.pack_into("<I", info, 2, ms // 1000 - 12)
    struct.pack_into("<I", info, 12, ms // 1000 - 200)
    for block in range(2):
        for word in range(24):
            if word < 8:  # currents
                base = 600 + 40 * word + 60 * block
                swing = 120
            else:  # voltages
                base = 700 + 12 * word + 40 * block
                swing = 60
            v = base + swing * math.sin(t + word * 0.4 + block) + rng.uniform(-6, 6)
            struct.pack_into("<H", info, 16 + 48 * block + 2 * word, int(v) & 0xFFFF)
    temps = [20 + 12 * math.sin(t), 20.5 + 11 * math.sin(t), 0.4,
             26 + 8 * math.sin(t * 0.7 + 1), 26 + 7.5 * math.sin(t * 0.7 + 1), 0.3]
    for k, c in enumerate(temps):
        c += rng.uniform(-0.5, 0.5) if k % 3 == 0 else 0
        struct.pack_into("<H", info, 112 + 2 * k, int(round(c * 4)) & 0xFFFF)
    return ax25 + bytes(info)


def frames(count, start_ms, step_ms=60000):
    rng = random.Random(14)
    for i in range(count):
        ms = start_ms + i * step_ms
        yield (bytes((FEND, 0x09)) + escape(struct.pack(">q", ms)) + bytes((FEND,))
               + bytes((FEND, 0x00)) + escape(frame(i, ms, rng)) + bytes((FEND,)))


def write(count, path, start_ms, step_ms):
    with open(path, "wb") as out:
        for f in frames(count, start_ms, step_ms):
            out.write(f)


def serve(port, count, rate, start_ms, step_ms=60000):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    conn, _ = server.accept()
    # Paced by the clock, not by sleeps added up: the rate holds over a long run.
    start = time.monotonic()
    for i, f in enumerate(frames(count, start_ms, step_ms)):
        conn.sendall(f)
        delay = start + (i + 1) / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    conn.close()


if __name__ == "__main__":
    if sys.argv[1] == "--serve":
        rate = float(sys.argv[3]) if len(sys.argv) > 3 else 20
        count = int(sys.argv[4]) if len(sys.argv) > 4 else 1500
        if len(sys.argv) > 5 and sys.argv[5] == "now":
            serve(int(sys.argv[2]), count, rate, int(time.time() * 1000), int(1000 / rate))
        else:
            serve(int(sys.argv[2]), count, rate, 1765699200000)
    else:
        write(int(sys.argv[1]), sys.argv[2],
              int(sys.argv[3]) if len(sys.argv) > 3 else 1765699200000,
              int(sys.argv[4]) if len(sys.argv) > 4 else 60000)
