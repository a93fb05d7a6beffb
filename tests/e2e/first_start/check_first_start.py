#!/usr/bin/python3
"""Checks what a first start of the program, driven by command datagrams alone, left behind, knowing only
the published layouts and the demo builder's and the adapter simulator's own encodings (nothing of the
program's definitions):

    check_first_start.py --description JSON --registry FILE --irig-start DDD:HH:MM:SS --first N --sent N
                         --recording FILE --markers FILE --comment TEXT --shared BLOCK [--settle SECONDS]

recording  the 4,096-byte file header (u32 start time, then zeros), the registry image (the registry file's
           bytes up to its byte length, zero to 4 MiB) and 0x6200-byte records of consecutive frames, each equal byte for byte to
           the eASCB datagram the simulator sent for that frame number
markers    one remote marker line "%08X, %03X:%02X:%02X:%02X.%06X, comment" CR LF of a frame that was sent,
           with that frame's IRIG time (or a neighbour's: the two are read without a lock)
shared     the slot of every word, text and byte parameter of the demo MAP (row = channel + 1) holds the
           value its group's block had in the frame a reader sees last (see readable_frame); the program
           may still be taking the last frames, so the block is read again until it holds them or the
           settle time (default 30 s) has passed

Prints one line per check; exits 1 at the first failure.
"""
import argparse
import json
import math
import os
import re
import struct
import sys
import time

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "fixtures"))
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))
sys.path.insert(0, os.path.join(ROOT, "tools", "kestrel-sim"))

import demo  # noqa: E402
import escape_db  # noqa: E402
import registry_builder  # noqa: E402
from kestrelsim import frames, status  # noqa: E402

FILE_HEADER = 4096
IMAGE = 0x400000
RECORD = 0x6200
FRAME_PERIOD_US = 12500
SLOT = struct.Struct("<II")
SLOTS = 16385


class Failure(Exception):
    pass


def expect(condition, text):
    if not condition:
        raise Failure(text)


class Stream:
    """The frames the simulator sent: numbers first..first + sent - 1, IRIG advancing 12.5 ms a frame."""

    def __init__(self, model, irig_start, first, sent):
        self.model, self.first, self.sent = model, first, sent
        self.irig_start_us = status.parse_irig(irig_start)

    @property
    def last(self):
        return self.first + self.sent - 1

    def irig(self, number):
        return status.irig_words(self.irig_start_us + (number - self.first) * FRAME_PERIOD_US)

    def datagram(self, number):
        record = registry_builder.build_frame(self.model, number, registry_builder.moving_values(self.model, number))
        return frames.build_datagram(record, number, self.irig(number), "eascb")


def check_recording(path, registry, stream):
    with open(path, "rb") as f:
        data = f.read()
    expect(len(data) > FILE_HEADER + IMAGE, "%s holds no record" % path)
    start_time = struct.unpack_from("<I", data, 0)[0]
    expect(abs(start_time - time.time()) < 2 * 86400, "start time %d is not today's" % start_time)
    expect(data[4:FILE_HEADER] == bytes(FILE_HEADER - 4), "the file header holds more than its start time")
    image = data[FILE_HEADER:FILE_HEADER + IMAGE]
    # The registry's byte length (its header's word 1) leaves out the file's closing check word.
    length = struct.unpack_from("<I", registry, 4)[0]
    expect(image[:length] == registry[:length], "the image is not the registry file's %d bytes" % length)
    expect(image[length:] == bytes(IMAGE - length), "the image is not zero past the registry")
    records = data[FILE_HEADER + IMAGE:]
    expect(len(records) % RECORD == 0, "%d record bytes are no whole number of records" % len(records))
    numbers = []
    for at in range(0, len(records), RECORD):
        record = records[at:at + RECORD]
        number = struct.unpack_from("<I", record, 0)[0]
        expect(stream.first <= number <= stream.last, "record of frame %d, which was not sent" % number)
        expect(not numbers or number == numbers[-1] + 1, "frame %d follows frame %d" % (number, numbers[-1] if numbers else 0))
        expect(record == stream.datagram(number), "the record of frame %d differs from the frame sent" % number)
        numbers.append(number)
    print("recording: %d records equal to the frames sent, %d to %d" % (len(numbers), numbers[0], numbers[-1]))


def irig_text(words):
    return "%03X:%02X:%02X:%02X.%06X" % (words["irig_word3"], words["irig_word2"] >> 8, words["irig_word2"] & 0xFF,
                                         words["irig_word1"] >> 8, (words["irig_word1"] & 0xFF) << 16 | words["irig_word0"])


def check_markers(path, comment, stream):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    match = re.fullmatch(r"([0-9A-F]{8}), ([0-9A-F]{3}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}\.[0-9A-F]{6}), (.*)\r\n", text)
    expect(match is not None, "%r is not one remote marker line" % text)
    number = int(match.group(1), 16)
    expect(stream.first <= number <= stream.last, "frame %d was not sent" % number)
    times = {irig_text(stream.irig(n)) for n in (number - 1, number, number + 1)}
    expect(match.group(2) in times, "time %s is not that of frame %d (%s)" % (match.group(2), number, irig_text(stream.irig(number))))
    expect(match.group(3) == comment, "comment %r" % match.group(3))
    print("markers: frame %d at %s, %r" % (number, match.group(2), comment))


def readable_frame(model, group, last):
    """The frame whose copy of the group's block a reader sees once frames stop at last. Frame n carries the
    blocks of schedule slot (n - 2) mod 80 into the half of its rate's double buffer being filled; the halves
    swap at each frame number its harmonic divides, before that frame's blocks: readers see the block the
    last frame before the latest swap carried."""
    index = next(i for i, g in enumerate(model.groups) if g["name"] == group)
    rate = model.desc["groups"][index]["rate"]
    harmonic = next(r["harmonic"] for r in model.desc["rates"] if r["index"] == rate)
    swap = last - last % harmonic
    slots = model.closing_slots(index)
    carried = [n for n in range(swap - harmonic, swap) if (n - 2) % registry_builder.FRAME_SLOTS in slots]
    expect(carried, "no frame of the period before frame %d carried %s" % (swap, group))
    return carried[-1]


def expected_words(p, value, rows):
    """The slot values of a parameter's rows for its moving value."""
    kind = p["type"]
    if kind == "float":
        return [("float", value["raw"] * p.get("scale", 1.0) + p.get("offset", 0.0))]
    if kind in ("int", "uint"):
        return [("word", (value["raw"] + p.get("offset", 0)) & 0xFFFFFFFF)]
    if kind == "enum":
        return [("word", value["raw"])]
    data = value.encode("latin-1") if kind == "text" else bytes(value)
    data = data + bytes(4 * rows - len(data))
    return [("word", struct.unpack_from("<I", data, 4 * k)[0]) for k in range(rows)]


def check_shared(path, description, stream):
    with open(path, "rb") as f:
        block = f.read()
    expect(len(block) == SLOTS * SLOT.size, "the block holds %d bytes" % len(block))
    groups = {g["name"]: g for g in description["groups"]}
    by_keys = {}
    for p in description["parameters"]:
        g = groups[p["group"]]
        by_keys[(g["function_id"], g["instance"], g["channel"], p["id"])] = p
    checked = 0
    for entry in demo.map_entries(escape_db.demo_rows()):
        p = by_keys[tuple(entry["keys"])]
        if p["type"] == "status":
            continue
        carried = readable_frame(stream.model, p["group"], stream.last)
        value = registry_builder.moving_values(stream.model, carried)[p["name"]]
        for k, (kind, expected) in enumerate(expected_words(p, value, entry["size"])):
            row = entry["channel"] + 1 + k
            slot = SLOT.unpack_from(block, (row - 1) * SLOT.size)[0]
            if kind == "float":
                shown = struct.unpack("<f", struct.pack("<I", slot))[0]
                expect(math.isclose(shown, expected, rel_tol=1e-6, abs_tol=1e-6),
                       "row %d (%s) holds %r, frame %d carried %r" % (row, p["name"], shown, carried, expected))
            else:
                expect(slot == expected, "row %d (%s) holds 0x%08X, frame %d carried 0x%08X" % (row, p["name"], slot, carried, expected))
            checked += 1
    print("shared: %d slots hold the values of the last frames sent (to %d)" % (checked, stream.last))


def check_shared_settled(path, description, stream, settle_s):
    deadline = time.monotonic() + settle_s
    while True:
        try:
            check_shared(path, description, stream)
            return
        except Failure:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.1)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--description", "--registry", "--irig-start", "--recording", "--markers", "--comment", "--shared"):
        parser.add_argument(option, required=True)
    parser.add_argument("--first", type=int, required=True)
    parser.add_argument("--sent", type=int, required=True)
    parser.add_argument("--settle", type=float, default=30.0)
    args = parser.parse_args(argv)
    with open(args.description, encoding="utf-8") as f:
        description = json.load(f)
    with open(args.registry, "rb") as f:
        registry = f.read()
    stream = Stream(registry_builder.Model(description), args.irig_start, args.first, args.sent)
    try:
        check_recording(args.recording, registry, stream)
        check_markers(args.markers, args.comment, stream)
        check_shared_settled(args.shared, description, stream, args.settle)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
