"""ASCB version A/B/C frames as an adapter sends them: 2,048-byte datagrams, bus 0 (left side) to UDP 51028
and bus 1 (right side) to UDP 51029, built from a definition file (BUS, MESSAGE, FRAME and VAR lines) with
values that move from frame to frame, and streamed at a rate paced by the monotonic clock."""

import struct

from . import status
from .stream import Streamer

FRAME_BYTES = 2048
STREAM_START = 16
SLOT_BYTE = 23
FLAG = 0x7E
BUSES = (0, 1)
DEFAULT_PORTS = (51028, 51029)
DEFAULT_RATE = 40.0
# The frame period the IRIG time advances by when frames are sent as fast as loopback takes them.
UNPACED_PERIOD_US = 25000
COMMENT_COLUMNS = 9


class AbcError(ValueError):
    pass


class Message:
    def __init__(self, bus, name, message_id, length):
        self.bus, self.name, self.id, self.length = bus, name, message_id, length


class Variable:
    def __init__(self, index, bus, name, message, offset, start_bit, bit_count):
        self.index, self.bus, self.name, self.message = index, bus, name, message
        self.offset, self.start_bit, self.bit_count = offset, start_bit, bit_count


def _whole(text):
    """A whole number as definition files write it: decimal (leading zeros allowed) with an optional
    sign, or hexadecimal after "$" or "0x"."""
    sign, digits = (-1, text[1:]) if text[:1] == "-" else (1, text[1:] if text[:1] == "+" else text)
    if digits[:1] == "$":
        return sign * int(digits[1:], 16)
    if digits[:2].lower() == "0x":
        return sign * int(digits[2:], 16)
    if not digits.isdigit():
        raise ValueError(text)
    return sign * int(digits, 10)


def _number(fields, k, line_number):
    text = fields[k - 1] if k <= len(fields) else ""
    if not text:
        return 0
    try:
        return _whole(text)
    except ValueError:
        raise AbcError("line %d, field %d: %r is not a whole number" % (line_number, k, text)) from None


def _field(fields, k):
    return fields[k - 1] if k <= len(fields) else ""


def read_definition(path):
    """The messages and variables of a definition file, each with the bus of the BUS line before it
    (255 before any)."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    if text.startswith("\xef\xbb\xbf"):
        text = text[3:]
    messages, variables = [], []
    bus = 255
    for line_number, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        if "'" in line[:COMMENT_COLUMNS] or not line.strip():
            continue
        fields = [part.strip() for part in line.split(",")]
        keyword = fields[0]
        if keyword == "BUS":
            bus = _number(fields, 3, line_number)
        elif keyword == "MESSAGE":
            message_id = _number(fields, 5, line_number)
            if not 0 <= message_id <= 255:
                message_id = 0
            messages.append(Message(bus, _field(fields, 2), message_id, _number(fields, 10, line_number)))
        elif keyword == "VAR":
            variables.append(Variable(len(variables), bus, _field(fields, 2), _field(fields, 4),
                                      _number(fields, 6, line_number), _number(fields, 7, line_number),
                                      _number(fields, 8, line_number)))
    return messages, variables


def moving_value(k, index, bit_count):
    """The raw field of variable index (its place among the file's VAR lines, from 0) in frame k of its
    bus: k x (index + 1) + index, kept to the variable's bit count."""
    return (k * (index + 1) + index) & ((1 << max(0, min(bit_count, 32))) - 1)


class BusFrames:
    """The frames of one bus: its messages back to back in file order, the variables of those messages
    written into the 16-bit little-endian word at their offset from the label byte."""

    def __init__(self, bus, messages, variables):
        self.bus = bus
        self.layout = []  # (message, position of its label byte in the frame)
        at = STREAM_START
        for message in messages:
            if message.bus != bus or message.length < 1:
                continue
            if at + message.length + 2 > FRAME_BYTES:
                break
            self.layout.append((message, at + 1))
            at += message.length + 2
        self.variables = []  # (variable, byte of its word in the frame)
        for variable in variables:
            for message, label in self.layout:
                # The word lies within the message, between its label byte and its closing flag.
                if (variable.bus == bus and variable.message == message.name
                        and 0 <= variable.offset and variable.offset + 1 < message.length):
                    self.variables.append((variable, label + variable.offset))
                    break

    def frame(self, k, irig):
        frame = bytearray(FRAME_BYTES)
        struct.pack_into("<4I", frame, 0, irig["irig_word0"], irig["irig_word1"], irig["irig_word2"],
                         irig["irig_word3"])
        for message, label in self.layout:
            frame[label - 1] = FLAG
            frame[label] = message.id
            frame[label + message.length] = FLAG
        for variable, at in self.variables:
            start = variable.start_bit
            if not 0 <= start < 16:
                continue
            mask = ((1 << max(0, min(variable.bit_count, 32))) - 1) << start & 0xFFFF
            word = struct.unpack_from("<H", frame, at)[0]
            word = (word & ~mask) | (moving_value(k, variable.index, variable.bit_count) << start & mask)
            struct.pack_into("<H", frame, at, word)
        # The ring slot the receiver files the frame under, whatever a variable put there.
        frame[SLOT_BYTE] = (frame[SLOT_BYTE] & ~7) | (k & 7)
        return bytes(frame)


class AbcStreamer(Streamer):
    """Sends frame k of bus 0 and then of bus 1 from 127.0.0.N, for k = 0, 1, ... (count frames a bus, or
    until stopped), owed from the start at the rate (0: as fast as loopback takes them); the IRIG time
    advances one frame period a frame."""

    def __init__(self, adapter_id, definition_path, rate, count, host, ports, irig_start_us):
        messages, variables = read_definition(definition_path)
        self.buses = [BusFrames(bus, messages, variables) for bus in BUSES]
        if not any(bus.layout for bus in self.buses):
            raise AbcError("%s defines no message of bus 0 or 1 with a length" % definition_path)
        # sent counts the frames of each bus.
        super().__init__(adapter_id, DEFAULT_RATE if rate is None else rate, count)
        self.destinations = [(host, port) for port in ports]
        self.irig_start_us = irig_start_us
        self.period_us = 1000000.0 / self.rate if self.rate > 0 else UNPACED_PERIOD_US

    def datagrams(self, k):
        irig = status.irig_words(self.irig_start_us + int(k * self.period_us))
        return [(bus.frame(k, irig), self.destinations[bus.bus]) for bus in self.buses if bus.layout]
