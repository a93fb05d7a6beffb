#!/usr/bin/python3
"""Reads display rows' slots of the shared-memory block the way another program on the machine would:
by the published layout alone (16,385 slots of a little-endian u32 value and u32 status, row r at slot
r - 1), knowing nothing of the program's own definitions.

usage: read_shared_slots.py BLOCK_PATH SAMPLES ROW...
Prints one line "sample row value status" per row and sample; samples are 100 ms apart and start once
row 1 holds a value.

usage: read_shared_slots.py BLOCK_PATH --follow ROW VALUE...
Maps the block once and stays attached, printing "seen VALUE" as the row's value becomes each VALUE in
turn; fails when one is not seen within 10 s.
"""
import mmap
import os
import struct
import sys
import time

BLOCK_BYTES = 131080
SLOT = struct.Struct("<II")


def wait_for_block(path, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) == BLOCK_BYTES:
            return True
        time.sleep(0.01)
    return False


def follow(block, row, values):
    for value in values:
        deadline = time.monotonic() + 10
        while SLOT.unpack_from(block, (row - 1) * SLOT.size)[0] != value:
            if time.monotonic() > deadline:
                print("not seen", value, flush=True)
                return 1
            time.sleep(0.005)
        print("seen", value, flush=True)
    return 0


def main():
    path = sys.argv[1]
    if not wait_for_block(path, 10):
        print("no block", flush=True)
        return 1
    if sys.argv[2] == "--follow":
        with open(path, "rb") as f:
            block = mmap.mmap(f.fileno(), BLOCK_BYTES, access=mmap.ACCESS_READ)
        return follow(block, int(sys.argv[3]), [int(v) for v in sys.argv[4:]])
    samples, rows = int(sys.argv[2]), [int(r) for r in sys.argv[3:]]
    with open(path, "rb") as f, mmap.mmap(f.fileno(), BLOCK_BYTES, access=mmap.ACCESS_READ) as block:
        deadline = time.monotonic() + 10
        while SLOT.unpack_from(block, 0)[0] == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        for sample in range(samples):
            for row in rows:
                value, status = SLOT.unpack_from(block, (row - 1) * SLOT.size)
                print(sample, row, value, status, flush=True)
            time.sleep(0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
