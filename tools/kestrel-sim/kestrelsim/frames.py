"""ASCB-D frames as an adapter sends them to UDP 51008: built from 0xC000-byte frame records (the frames
file of tools/fixtures) or read back from a recording, in each of the five datagram layouts, and streamed
at a rate paced by the monotonic clock (or as fast as loopback takes them)."""

import struct

from . import status
from .stream import Streamer

FRAME_RECORD_BYTES = 0xC000
HEADER_BYTES = 512
PREFIX_BYTES = 32
TRAILER_BYTES = 2
NIC_OFFSET = 0x3000
EASCB_NIC_BYTES = 0x6000
MAX_NIC_BYTES = 0x8000
BUS_AREA_BYTES = 0x2F00
BUS1_DATAGRAM_OFFSET = 0x3200
BUS1_RECORD_OFFSET = 0x6000
DEFAULT_MAX_OFFSET = 0x1800
EASCB_TAG = b"eASCB   "
MAX_TAG = b"eASCBMAX"
TAG_OFFSET = 32
RECORDING_HEADER_BYTES = 4096
IMAGE_5MB_MARKER = b"ESCPE5MB"
FRAME_PERIOD_US = 12500

LAYOUTS = ("eascb", "eascb-prefixed", "max", "max-prefixed", "untagged")

# Record kinds of a recording: bytes of a record without prefix and trailer.
SHORT, EASCB, MAX = "short", "eascb", "max"
RECORD_BYTES = {SHORT: HEADER_BYTES + 2 * BUS_AREA_BYTES, EASCB: HEADER_BYTES + EASCB_NIC_BYTES,
                MAX: HEADER_BYTES + MAX_NIC_BYTES}


class FramesError(ValueError):
    pass


def max_offset(word2):
    """Where an eASCB-MAX frame's NIC data lies in the frame record, by its header word 2."""
    offset = word2 >> 16
    return offset if 1 <= offset <= 0x4000 else DEFAULT_MAX_OFFSET


class Frame:
    """One frame: its number, its 0xC000-byte frame record, and the header words it was recorded with
    (None for frames built from records, which get the stream's IRIG time and word 2)."""

    def __init__(self, number, record, header=None):
        self.number = number
        self.record = record
        self.header = header


def read_frames_file(path):
    """The frame records of a frames file, in order."""
    with open(path, "rb") as f:
        data = f.read()
    if not data or len(data) % FRAME_RECORD_BYTES:
        raise FramesError("%s does not hold whole 0x%X-byte frame records" % (path, FRAME_RECORD_BYTES))
    frames = []
    for start in range(0, len(data), FRAME_RECORD_BYTES):
        record = data[start:start + FRAME_RECORD_BYTES]
        frames.append(Frame(struct.unpack_from("<I", record, 0)[0], record))
    return frames


def _recording_layout(data, start):
    """(prefixed, kind) of the records from start, as a reader tells them from the first record."""
    first = data[start:start + HEADER_BYTES + PREFIX_BYTES]
    tag32, tag64 = first[TAG_OFFSET:TAG_OFFSET + 8], first[PREFIX_BYTES + TAG_OFFSET:PREFIX_BYTES + TAG_OFFSET + 8]
    if tag64 == EASCB_TAG:
        return True, EASCB
    if tag64 == MAX_TAG:
        return True, MAX
    if tag32 == MAX_TAG:
        return False, MAX
    if tag32 != EASCB_TAG:
        return False, SHORT
    for kind in (SHORT, EASCB):
        at = start + RECORD_BYTES[kind] + TAG_OFFSET
        if data[at:at + 8] == EASCB_TAG:
            return False, kind
    raise FramesError("cannot tell the record length of the recording")


def _frame_of_record(record, kind):
    frame = bytearray(FRAME_RECORD_BYTES)
    header = record[:HEADER_BYTES]
    frame[0:4] = header[0:4]
    nic = record[HEADER_BYTES:]
    if kind == SHORT:
        frame[NIC_OFFSET:NIC_OFFSET + BUS_AREA_BYTES] = nic[:BUS_AREA_BYTES]
        frame[BUS1_RECORD_OFFSET:BUS1_RECORD_OFFSET + BUS_AREA_BYTES] = nic[BUS_AREA_BYTES:2 * BUS_AREA_BYTES]
    elif kind == EASCB:
        frame[NIC_OFFSET:NIC_OFFSET + EASCB_NIC_BYTES] = nic
    else:
        offset = max_offset(struct.unpack_from("<I", header, 8)[0])
        frame[offset:offset + MAX_NIC_BYTES] = nic
    return bytes(frame)


def read_recording(path):
    """The frames of a recording segment: a first segment with its 4,096-byte header and registry image,
    a headerless file, or an adapter-made file of prefixed records; a cut last record is left out."""
    with open(path, "rb") as f:
        data = f.read()
    if data[32:37] == b"eASCB" or data[64:69] == b"eASCB":
        start = 0
    else:
        image = 0x500000 if data[8:16] == IMAGE_5MB_MARKER else 0x400000
        start = RECORDING_HEADER_BYTES + image
    prefixed, kind = _recording_layout(data, start)
    stride = RECORD_BYTES[kind] + (PREFIX_BYTES + TRAILER_BYTES if prefixed else 0)
    frames = []
    for at in range(start, len(data) - stride + 1, stride):
        first = at + (PREFIX_BYTES if prefixed else 0)
        record = data[first:first + RECORD_BYTES[kind]]
        header = struct.unpack_from("<8I", record, 0)
        frames.append(Frame(header[0], _frame_of_record(record, kind), header))
    if not frames:
        raise FramesError("%s holds no whole frame record" % path)
    return frames


def header_bytes(number, irig, word2, tag):
    """The 512-byte frame header: frame number, word 2, the IRIG words and the tag."""
    header = bytearray(HEADER_BYTES)
    struct.pack_into("<3I", header, 0, number & 0xFFFFFFFF, 0, word2 & 0xFFFFFFFF)
    struct.pack_into("<4I", header, 16, irig["irig_word0"], irig["irig_word1"], irig["irig_word2"],
                     irig["irig_word3"])
    if tag:
        header[TAG_OFFSET:TAG_OFFSET + 8] = tag
    return header


def build_datagram(frame_record, number, irig, layout, word2=0):
    """The datagram an adapter sends for a frame record in a layout: [32-byte prefix] header NIC data.
    eASCB and untagged frames carry the record's 0x6000 bytes from 0x3000 (untagged: bus 0 at 512, bus 1
    at 0x3200); eASCB-MAX frames carry 0x8000 bytes from the offset word 2 names."""
    if layout not in LAYOUTS:
        raise FramesError("unknown layout %r" % layout)
    is_max = layout.startswith("max")
    tag = MAX_TAG if is_max else (None if layout == "untagged" else EASCB_TAG)
    header = header_bytes(number, irig, word2 if is_max else 0, tag)
    if is_max:
        offset = max_offset(word2)
        nic = frame_record[offset:offset + MAX_NIC_BYTES]
    else:
        nic = frame_record[NIC_OFFSET:NIC_OFFSET + EASCB_NIC_BYTES]
    prefix = bytes(PREFIX_BYTES) if layout.endswith("prefixed") else b""
    return prefix + bytes(header) + bytes(nic)


class FrameStreamer(Streamer):
    """Sends count frames of the source from 127.0.0.N to the reader's port: frame k is source frame
    k mod n, numbered on past the source's last frame when the source repeats. Frames are owed from the
    start at the rate (0: all at once), so the stream never drifts; the IRIG time advances 12.5 ms a frame."""

    def __init__(self, adapter_id, frames, layout, word2, rate, count, to, irig_start_us):
        if layout not in LAYOUTS:
            raise FramesError("unknown layout %r (one of %s)" % (layout, ", ".join(LAYOUTS)))
        super().__init__(adapter_id, rate, len(frames) if count is None else count)
        self.frames = frames
        self.layout = layout
        self.word2 = word2
        self.to = to
        self.irig_start_us = irig_start_us

    def datagrams(self, k):
        source = self.frames[k % len(self.frames)]
        number = source.number + (k // len(self.frames)) * len(self.frames)
        if source.header is not None:
            words = source.header
            irig = {"irig_word0": words[4], "irig_word1": words[5], "irig_word2": words[6], "irig_word3": words[7]}
            word2 = words[2] if self.word2 is None else self.word2
        else:
            irig = status.irig_words(self.irig_start_us + k * FRAME_PERIOD_US)
            word2 = self.word2 or 0
        return [(build_datagram(source.record, number, irig, self.layout, word2), self.to)]
