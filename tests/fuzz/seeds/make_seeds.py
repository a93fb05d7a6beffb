#!/usr/bin/python3
"""Seed corpora of the fuzz targets of tests/fuzz, and the data some of them load once at their start.

    make_seeds.py TARGET OUTPUT_FOLDER    the seeds of one target (see SEEDS at the end)
    make_seeds.py data OUTPUT_FOLDER      registry.le_reg, the registry the frame targets decode through,
                                          and abc-definition.csv, the A/B/C definition the frame indexer uses

The seeds are what the real peers send and the real tools write, built with the repository's own
builders (tools/fixtures/registry_builder.py, transmit_model.py and map_writer.py, the simulator's status,
frame and A/B/C modules, tests/fixtures/escape_db.py); the workbook and Access seeds are copies of the
external fixtures (the damaged .xls workbooks among them) and small workbooks built here. Each target's
input layout is described in the comment at the top of its source file. Debian's /usr/bin/python3,
standard library only.
"""

import os
import shutil
import struct
import sys
import tempfile
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "fixtures"))
sys.path.insert(0, os.path.join(ROOT, "tools", "kestrel-sim"))
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))

import escape_db  # noqa: E402
import map_writer  # noqa: E402
import registry_builder  # noqa: E402
import transmit_model  # noqa: E402
from kestrelsim import abc, frames, status  # noqa: E402

EXTERNAL = os.path.join(ROOT, "tests", "fixtures", "external")
EXCEL_WRITERS = ("openpyxl-xlwt", "libreoffice")
WORKBOOKS = ("frame-layout", "rctexport")
# Damaged .xls files a fuzzer made, kept as regression seeds; only the first is damaged inside its
# workbook stream, the others in their container.
DAMAGED_XLS = os.path.join(EXTERNAL, "damaged-xls")
DAMAGED_XLS_FILES = ("xls-segv-A.xls", "xls-iconv-stack-B.min.xls", "xls-memcpy-heap-C.xls",
                     "xls-memcpy-heap-D.xls", "xls-gsf-leak-E.xls")
# The one Access fixture small enough for a seed; the others are a megabyte and more.
ACCESS_SEED = os.path.join(EXTERNAL, "access", "escape-demo.mdb")

IRIG = status.irig_words(status.parse_irig("123:10:20:30.456789"))
SEED_MODEL = registry_builder.Model(registry_builder.SEED_DESCRIPTION)

# Both sides of a bus, ids above and below the first default-length id, the shortest and the longest
# message, and a variable of every type.
ABC_DEFINITION = """\
' A/B/C definition of the fuzz targets: both sides, hexadecimal ids and every variable type.
FRAME,,,40

BUS,LEFT SIDE,0
MESSAGE,SYNC_L,,,10,,,,,8
MESSAGE,ADC1,,,$14,,,,,12
MESSAGE,IRS1,,,141,,,,,9
MESSAGE,LONG,,,0x30,,,,,200
MESSAGE,FULL,,,0x31,,,,,2030
MESSAGE,TINY,,,2,,,,,1
VAR,PALT,,ADC1,FT,1,0,16,BNR,0,1,0
VAR,CAS,,ADC1,KT,3,4,10,BNR,0,0.25,0
VAR,PITCH,,IRS1,DEG,2,0,14,2CMP,0,0.01,0
VAR,WORD,,LONG,,190,0,32,PACK,0,1,0

BUS,RIGHT SIDE,1
MESSAGE,SYNC_R,,,11,,,,,8
MESSAGE,ADC2,,,21,,,,,12
MESSAGE,FMS,,,150,,,,,6
VAR,PALT,,ADC2,FT,1,0,16,BNR,0,1,0
VAR,VS,,ADC2,FPM,5,0,6,2CMP,0,16,0
VAR,MODE,,FMS,,1,3,5,INT,0,1,0
VAR,FLAGS,,FMS,,2,0,8,ENUM,0,1,0
VAR,TIME,,FMS,,3,0,16,BCD,0,1,0
"""


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def u32(*values):
    return struct.pack("<%dI" % len(values), *values)


# ---- adapter status datagrams: u32 sender address (host order), then the datagram ---------------------

def status_seeds(folder):
    def datagram(last_octet, fields, length=status.RECORD_SIZE):
        record = status.build_record(dict(IRIG, **fields))
        return u32(0x7F000000 | last_octet) + record[:length]

    write(folder, "old-level", datagram(5, {"level": 3, "temperature_word": 0x4123, "analog": [1, 2, 3, 4],
                                            "timing_nics": [1, 0, 1, 0], "frame_count": 77}))
    write(folder, "raw-recording", datagram(7, {"level": 5, "link_flags": 0x10, "file_name": "REC_0001",
                                                "file_ext": "01", "file_size": 123456, "stream_buffer_size": 4096}))
    write(folder, "a717-recording", datagram(8, {"level": 9, "link_flags": 0x08, "file_name": "A717"}))
    write(folder, "named-stream", datagram(9, {"level": 10, "reported_stream": 1, "file_name": "A" * 32,
                                               "file_name_cont": "B" * 36, "file_ext": "a429"}))
    write(folder, "unknown-stream", datagram(9, {"level": 10, "reported_stream": 7}))
    write(folder, "short", datagram(3, {"level": 5, "link_flags": 0x40}, length=100))
    write(folder, "broadcast-sender", datagram(255, {"level": 5}))


# ---- command-port datagrams ---------------------------------------------------------------------------

def command_seeds(folder):
    def command(code, payload=b"", magic=b"CVXC"):
        return u32(code) + magic + payload

    write(folder, "start-live", command(1))
    write(folder, "close", command(4))
    write(folder, "marker", command(5, b"Takeoff roll\r\n\0second\tline\x7f"))
    write(folder, "long-marker", command(5, bytes(range(32, 127)) * 16))
    write(folder, "empty-marker", command(5))
    write(folder, "unknown", command(9, b"payload"))
    write(folder, "wrong-magic", command(5, b"text", magic=b"XXXX"))
    write(folder, "short", b"\x05\0\0\0CV")


# ---- ASCB-D frames, recordings and the registry they decode through ------------------------------------

def frame_record(number):
    return registry_builder.build_frame(SEED_MODEL, number, registry_builder.SEED_VALUES)


def ascbd_seeds(folder):
    record = frame_record(2)
    for layout in frames.LAYOUTS:
        write(folder, layout, frames.build_datagram(record, 2, IRIG, layout))
    write(folder, "max-at-nic-offset", frames.build_datagram(record, 2, IRIG, "max", word2=0x3000 << 16))
    write(folder, "cut-short", frames.build_datagram(record, 2, IRIG, "eascb")[:1000])


# ---- the live reader's frame ring: runs of datagram descriptions, as ascbd_frame_ring.cpp reads them ----

RING_EASCB, RING_PREFIXED_EASCB, RING_MAX, RING_PREFIXED_MAX, RING_UNTAGGED, RING_RAW, RING_MIXED, \
    RING_MIXED_MAX = range(8)
RING_FLUSH, RING_LEND = 0x08, 0x10
RING_WHOLE, RING_SHORT_BY_ONE, RING_LONGER, RING_CUT, RING_HEADER_ONLY = range(5)


def ring_step(shape, cut=RING_WHOLE, flags=RING_LEND, extra=0, number=1, max_offset=0, seed=0, splash=b"",
              splash_at=0):
    return (struct.pack("<BHIHB", shape | flags | cut << 5, extra, number, max_offset, seed) +
            struct.pack("<BH", len(splash), splash_at) + splash)


def ring_raw(data):
    return struct.pack("<BH", RING_RAW, len(data)) + data


def ascbd_ring_seeds(folder):
    write(folder, "eascb-run", b"".join(ring_step(RING_EASCB, number=n, seed=n) for n in range(20)))
    write(folder, "max-offsets", b"".join(
        ring_step(RING_MAX, number=n, max_offset=offset)
        for n, offset in enumerate([0x3000, 0x3000, 0x1000, 0x1000, 0, 0x1800, 1, 1, 0x4000, 0x4000, 0x4001])))
    shapes = [RING_EASCB, RING_PREFIXED_EASCB, RING_PREFIXED_EASCB, RING_MAX, RING_PREFIXED_MAX,
              RING_PREFIXED_MAX, RING_UNTAGGED, RING_EASCB, RING_EASCB, RING_MIXED, RING_MIXED, RING_MIXED_MAX,
              RING_MIXED_MAX, RING_PREFIXED_MAX]
    write(folder, "mixed-layouts", b"".join(
        ring_step(shape, number=n, max_offset=0x2000) for n, shape in enumerate(shapes)))
    write(folder, "cuts", b"".join([
        ring_step(RING_EASCB), ring_step(RING_EASCB, RING_SHORT_BY_ONE), ring_step(RING_EASCB),
        ring_step(RING_EASCB, RING_HEADER_ONLY), ring_step(RING_EASCB, RING_LONGER, extra=100),
        ring_step(RING_EASCB, RING_CUT, extra=70), ring_raw(b""), ring_raw(b"\0" * 32 + b"eASCB   "),
        ring_step(RING_MAX, RING_CUT, extra=0x8200 + 0x4000), ring_step(RING_MAX, max_offset=0x3000),
        ring_step(RING_MAX, RING_SHORT_BY_ONE, max_offset=0x3000)]))
    write(folder, "tag-splashed", b"".join([
        ring_step(RING_PREFIXED_EASCB), ring_step(RING_PREFIXED_EASCB),
        ring_step(RING_PREFIXED_EASCB, splash=b"eASCBMAX", splash_at=32),
        ring_step(RING_PREFIXED_EASCB, splash=b"XX", splash_at=70), ring_step(RING_PREFIXED_EASCB)]))
    write(folder, "flushes", b"".join(
        ring_step(RING_EASCB, flags=[RING_LEND, 0, RING_FLUSH | RING_LEND, RING_FLUSH][n % 4], number=n)
        for n in range(40)))


def recording_record(kind, number, tagged=True, word2=0):
    """One record as a recording keeps it: the frame header, then the NIC data its kind carries."""
    record = frame_record(number)
    tag = frames.MAX_TAG if kind == frames.MAX else (frames.EASCB_TAG if tagged else None)
    header = bytes(frames.header_bytes(number, IRIG, word2, tag))
    if kind == frames.SHORT:
        nic = (record[frames.NIC_OFFSET:frames.NIC_OFFSET + frames.BUS_AREA_BYTES] +
               record[frames.BUS1_RECORD_OFFSET:frames.BUS1_RECORD_OFFSET + frames.BUS_AREA_BYTES])
    elif kind == frames.EASCB:
        nic = record[frames.NIC_OFFSET:frames.NIC_OFFSET + frames.EASCB_NIC_BYTES]
    else:
        offset = frames.max_offset(word2)
        nic = record[offset:offset + frames.MAX_NIC_BYTES]
    return header + nic


def recording_header(image_5mb=False):
    header = bytearray(frames.RECORDING_HEADER_BYTES)
    struct.pack_into("<I", header, 0, 1767225600)
    if image_5mb:
        header[8:17] = frames.IMAGE_5MB_MARKER + b"\0"
    return bytes(header)


# Flags byte of the playback target's input.
FIRST_SEGMENT, USE_RECORDED_REGISTRY, WITH_IMAGE_AREA, IMAGE_5MB = 1, 2, 4, 8


def playback_seeds(folder):
    def records(kind, count, prefixed=False, **options):
        prefix, trailer = (bytes(frames.PREFIX_BYTES), bytes(frames.TRAILER_BYTES)) if prefixed else (b"", b"")
        return b"".join(prefix + recording_record(kind, 2 + k, **options) + trailer for k in range(count))

    write(folder, "eascb-later-segment", bytes([0]) + records(frames.EASCB, 3))
    write(folder, "short-tagged", bytes([0]) + records(frames.SHORT, 3))
    write(folder, "max", bytes([0]) + records(frames.MAX, 2, word2=0x3000 << 16))
    write(folder, "prefixed-eascb", bytes([FIRST_SEGMENT]) + records(frames.EASCB, 2, prefixed=True))
    write(folder, "prefixed-max", bytes([0]) + records(frames.MAX, 2, prefixed=True))
    write(folder, "first-segment-untagged",
          bytes([FIRST_SEGMENT | WITH_IMAGE_AREA]) + recording_header() + records(frames.SHORT, 2, tagged=False))
    write(folder, "first-segment-5mb",
          bytes([FIRST_SEGMENT | WITH_IMAGE_AREA | IMAGE_5MB | USE_RECORDED_REGISTRY]) +
          recording_header(image_5mb=True) + records(frames.EASCB, 3))
    write(folder, "header-only", bytes([FIRST_SEGMENT | WITH_IMAGE_AREA]) + recording_header())


# ---- live transmission: registry, produce configuration, VKU blocks and triggers -----------------------

TRANSMIT_DESCRIPTION = dict(registry_builder.SEED_DESCRIPTION, tx_schedule=[
    {"slots": "all", "message": "m-fast", "offset": 16},
    {"slots": {"every": 2}, "message": "m-slow-a", "offset": 80},
    {"slots": {"every": 2, "first": 1}, "message": "m-slow-b", "offset": 80},
])
# Every parameter on a channel of its own; "label" over the boundary of ports 0 and 1.
TRANSMIT_CONFIG = [
    {"parameter": "ssm", "channel": 0}, {"parameter": "altitude", "channel": 1}, {"parameter": "count", "channel": 2},
    {"parameter": "total", "channel": 3}, {"parameter": "mode", "channel": 4},
    {"parameter": "label", "channel": 255, "words": 2}, {"parameter": "blob", "channel": 300, "words": 2},
    {"parameter": "bits", "channel": 600}, {"parameter": "valid", "channel": 8100},
]
TRANSMIT_TRIGGERS = [
    {"first": 0, "count": 4, "values": registry_builder.SEED_VALUES, "statuses": {"altitude": 4}},
    {"first": 4, "count": 4, "values": {"altitude": 12.5, "count": 7, "label": "WXYZ"},
     "statuses": {"altitude": 12, "blob": 8}, "partial": [{"port": 0, "length": 100}]},
]
VKU_BLOCK, TRIGGER, PASS = 0, 1, 2


def vku_event(port, datagram):
    return bytes([VKU_BLOCK, port]) + struct.pack("<H", len(datagram)) + datagram


def trigger_event(datagram):
    return bytes([TRIGGER]) + struct.pack("<H", len(datagram)) + datagram


def transmit_input(registry, configuration, events):
    """u32 registry length, the registry, u32 configuration length, the configuration, the events."""
    return u32(len(registry)) + registry + u32(len(configuration)) + configuration + b"".join(events)


def transmit_events(run, first_number=0):
    """Each trigger's blocks, a pass without a trigger, then the trigger."""
    events = []
    for number, datagrams, _ in run.triggers:
        events += [vku_event(port, datagram) for port, datagram in datagrams]
        events += [bytes([PASS]), trigger_event(u32((first_number + number) & 0xFFFFFFFF))]
    return events


def transmit_seeds(folder):
    run = transmit_model.build_transmit_frames(
        {"description": TRANSMIT_DESCRIPTION, "config": TRANSMIT_CONFIG, "triggers": TRANSMIT_TRIGGERS})
    write(folder, "configured", transmit_input(run.registry, run.zeb, transmit_events(run)))
    write(folder, "across-2-to-the-32", transmit_input(run.registry, run.zeb, transmit_events(run, 0xFFFFFFFC)))
    write(folder, "no-configuration", transmit_input(run.registry, b"", transmit_events(run)))
    declared_more = u32(len(TRANSMIT_CONFIG) + 3) + run.zeb[4:]
    write(folder, "configuration-short", transmit_input(run.registry, declared_more, transmit_events(run)))
    block = transmit_model.param_tx_block([7] * 256, [12] * 256)
    odd = [trigger_event(b"\1\2"), trigger_event(u32(9) + bytes(300)), trigger_event(u32(10) + bytes(252)),
           vku_event(32, block), vku_event(1, block[:7]), vku_event(2, b""), bytes([PASS]), trigger_event(u32(11))]
    write(folder, "odd-datagrams", transmit_input(run.registry, run.zeb, odd))
    write(folder, "no-registry", transmit_input(b"", run.zeb, transmit_events(run)))
    # The keys of Status record 0, which stands for "no status parameter" and which the validator skips.
    status_zero = transmit_model.zeb_file([{"func": 0, "inst": 0, "chan": 0, "param": 0, "ptype": 6, "prate": 0,
                                            "dpadr": 0, "dpsize": 1, "name": "no status"}])
    write(folder, "status-record-0", transmit_input(run.registry, status_zero, transmit_events(run)))


# ---- ASCB-A/B/C definitions and frames ----------------------------------------------------------------

def abc_definition_seeds(folder):
    write(folder, "both-sides", ABC_DEFINITION.encode("latin-1"))
    shutil.copy(os.path.join(ROOT, "tests", "e2e", "abc_live", "definition.csv"), os.path.join(folder, "e2e"))
    crlf = "\xef\xbb\xbf" + ABC_DEFINITION.replace("\n", "\r\n") + "   ' an indented comment\r\n \t \r\n"
    write(folder, "mark-and-crlf", crlf.encode("latin-1"))
    write(folder, "variable-first", b"VAR,EARLY,,LATER,,1,0,8,BNR\nMESSAGE,LATER,,,300,,,,,4\n")
    write(folder, "bad-number", ABC_DEFINITION.encode("latin-1") + b"MESSAGE,X,,,12a,,,,,4\n")
    write(folder, "out-of-range", b"BUS,,,0\nMESSAGE,BIG,,,-0x10,,,,,2030\nVAR,V,,BIG,,2030,31,32,SEMI,,1e3,-5\n")


def abc_frame_seeds(folder):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "definition.csv")
        write(scratch, "definition.csv", ABC_DEFINITION.encode("latin-1"))
        messages, variables = abc.read_definition(path)
    for bus in abc.BUSES:
        bus_frames = abc.BusFrames(bus, messages, variables)
        for k in range(3):
            header = u32(bus, 1767225600, 2 * k + bus, abc.FRAME_BYTES)
            write(folder, "bus%d-frame%d" % (bus, k), header + bus_frames.frame(k, IRIG))
    frame = bytearray(abc.BusFrames(0, messages, variables).frame(5, IRIG))
    # Ids from 130 on without a length are 3 bytes long; a chain of them, then an id below 130 without one.
    at = 1000
    for label in (200, 131, 255):
        frame[at:at + 5] = bytes([abc.FLAG, label, 1, 2, abc.FLAG])
        at += 5
    frame[at:at + 3] = bytes([abc.FLAG, 99, abc.FLAG])
    write(folder, "default-lengths", u32(0, 0, 9, abc.FRAME_BYTES) + bytes(frame))
    broken = bytearray(frame)
    broken[abc.STREAM_START + 9] ^= 0xFF
    write(folder, "broken-stream", u32(1, 0, 10, abc.FRAME_BYTES) + bytes(broken))


# ---- workbooks and Access files -----------------------------------------------------------------------

def workbook_path(writer, name, extension):
    return os.path.join(EXTERNAL, "excel", writer, name + extension)


def read_compound_stream(data, wanted):
    """One stream of a compound file (the .xls container), or None: enough of the format for the
    fixtures, which keep their FAT in the header's first 109 sectors."""
    sector = 1 << struct.unpack_from("<H", data, 30)[0]
    mini_sector = 1 << struct.unpack_from("<H", data, 32)[0]
    fat_count, directory_start = struct.unpack_from("<II", data, 44)
    mini_cutoff, mini_fat_start = struct.unpack_from("<II", data, 56)
    fat_sectors = struct.unpack_from("<109I", data, 76)[:fat_count]

    def sector_bytes(index):
        return data[(index + 1) * sector:(index + 2) * sector]

    fat = struct.unpack("<%dI" % (fat_count * sector // 4), b"".join(sector_bytes(s) for s in fat_sectors))

    def chain(start, table):
        while start < 0xFFFFFFFA:
            yield start
            start = table[start]

    directory = b"".join(sector_bytes(s) for s in chain(directory_start, fat))
    entries = [directory[i:i + 128] for i in range(0, len(directory), 128)]
    root_start = struct.unpack_from("<I", entries[0], 116)[0]
    mini_stream = b"".join(sector_bytes(s) for s in chain(root_start, fat))
    mini_fat_bytes = b"".join(sector_bytes(s) for s in chain(mini_fat_start, fat))
    mini_fat = struct.unpack("<%dI" % (len(mini_fat_bytes) // 4), mini_fat_bytes)
    for entry in entries:
        name_bytes = struct.unpack_from("<H", entry, 64)[0]
        if entry[:max(name_bytes - 2, 0)].decode("utf-16-le", "replace") != wanted:
            continue
        start, size = struct.unpack_from("<II", entry, 116)
        if size < mini_cutoff:
            return b"".join(mini_stream[s * mini_sector:(s + 1) * mini_sector] for s in chain(start, mini_fat))[:size]
        return b"".join(sector_bytes(s) for s in chain(start, fat))[:size]
    return None


def compound_file(name, stream):
    """A compound file of 512-byte sectors holding one stream: sector 0 the FAT, 1 the directory, 2 the
    MiniFAT, then the stream, in the mini stream when it is smaller than 4,096 bytes (at most 60 KB)."""
    sector, end, free = 512, 0xFFFFFFFE, 0xFFFFFFFF
    mini = len(stream) < 4096

    def chain(first, count):
        return [first + i + 1 if i + 1 < count else end for i in range(count)]

    def padded(data, size):
        return data + b"\0" * (-len(data) % size)

    def table(entries):
        return struct.pack("<128I", *(entries + [free] * (128 - len(entries))))

    def entry(entry_name, kind, child, start, size):
        encoded = entry_name.encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB3I", len(encoded) + 2, kind, 1, free, free, child) +
                bytes(36) + struct.pack("<3I", start, size, 0))

    body = padded(stream, 64 if mini else sector)
    sectors = padded(body, sector)
    fat = [0xFFFFFFFD, end, end] + chain(3, len(sectors) // sector)
    mini_fat = chain(0, len(body) // 64) if mini else []
    directory = (entry("Root Entry", 5, 1, 3 if mini else end, len(body) if mini else 0) +
                 entry(name, 2, free, 0 if mini else 3, len(stream))).ljust(sector, b"\0")
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16) +
              struct.pack("<5H6x9I", 0x3E, 3, 0xFFFE, 9, 6, 0, 1, 1, 0, 4096, 2, 1, end, 0) +
              struct.pack("<109I", 0, *([free] * 108)))
    return header + table(fat) + directory + table(mini_fat) + sectors


def biff_record(record_type, data):
    return struct.pack("<HH", record_type, len(data)) + data


def biff_stream(sheets, version=0x0600, globals_records=b""):
    """A workbook stream: the globals (the records given, then one BOUNDSHEET per sheet), then each sheet's
    records between its BOF and EOF. A sheet is (name, wide, [records])."""
    bof = lambda kind: biff_record(0x0809, struct.pack("<HHHHII", version, kind, 0, 0, 0, 0))
    eof = biff_record(0x000A, b"")

    def bound_sheet(offset, name, wide):
        text = name.encode("utf-16-le") if wide else name.encode("latin-1")
        return biff_record(0x0085, struct.pack("<IBBBB", offset, 0, 0, len(name), 1 if wide else 0) + text)

    globals_size = (len(bof(5)) + len(globals_records) + len(eof) +
                    sum(len(bound_sheet(0, name, wide)) for name, wide, _ in sheets))
    bodies, offsets, at = [], [], globals_size
    for _, _, records in sheets:
        body = bof(0x10) + b"".join(records) + eof
        offsets.append(at)
        bodies.append(body)
        at += len(body)
    bound = b"".join(bound_sheet(offset, name, wide) for offset, (name, wide, _) in zip(offsets, sheets))
    return bof(5) + globals_records + bound + eof + b"".join(bodies)


def biff_formula(row, column, result):
    return biff_record(0x0006, struct.pack("<HHH", row, column, 15) + result + struct.pack("<HIH", 0, 0, 3) +
                       b"\x1e\x06\x00")


def biff_text_result():
    return bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])


def biff_formula_stream():
    """Formula cells with every kind of cached result, a text continued in a CONTINUE record, and a chart
    inside the second sheet."""
    string = biff_record(0x0207, struct.pack("<HB", 5, 0) + b"hello")
    long_string = (biff_record(0x0207, struct.pack("<HB", 10, 0) + b"abcde") +
                   biff_record(0x003C, b"\x01" + "fghij".encode("utf-16-le")))
    first = [biff_formula(0, 0, struct.pack("<d", 6.0)),
             biff_formula(1, 0, biff_text_result()), string,
             biff_formula(2, 0, bytes([1, 0, 1, 0, 0, 0, 0xFF, 0xFF])),
             biff_formula(3, 0, bytes([2, 0, 7, 0, 0, 0, 0xFF, 0xFF])),
             biff_formula(4, 0, bytes([3, 0, 0, 0, 0, 0, 0xFF, 0xFF])),
             biff_formula(5, 1, biff_text_result()), long_string]
    nested = [biff_record(0x0809, struct.pack("<HHHHII", 0x0600, 0x20, 0, 0, 0, 0)),
              biff_formula(9, 9, struct.pack("<d", 1.0)), biff_record(0x000A, b""),
              biff_formula(0, 2, struct.pack("<d", -2.5))]
    return biff_stream([("Sheet1", False, first), ("Zweite Tabelle", True, nested)]), first


def biff_cell_stream():
    """Every kind of cell record: the shared-text table with a text continued in a CONTINUE record and one
    with formatting runs and phonetic data, labels, numbers in the 1904 date system and a date format,
    each RK form, a row of RK numbers, blanks, booleans and an error."""
    cell = lambda record_type, row, column, data, xf=0: biff_record(record_type, struct.pack("<HHH", row, column, xf) + data)
    shared = (biff_record(0x00FC, struct.pack("<II", 4, 3) + struct.pack("<HB", 5, 0) + b"alpha" +
                          struct.pack("<HB", 4, 0) + b"co") +
              biff_record(0x003C, b"\x01" + "nt".encode("utf-16-le") +
                          struct.pack("<HBHI", 3, 0x0C, 1, 4) + b"run" + bytes(6)) +
              biff_record(0x003C, bytes(2)))
    date_format = struct.pack("<HHB", 164, 10, 0) + b"yyyy-mm-dd"
    globals_records = (biff_record(0x0022, struct.pack("<H", 1)) + biff_record(0x041E, date_format) +
                       biff_record(0x00E0, struct.pack("<HH", 0, 0) + bytes(16)) +
                       biff_record(0x00E0, struct.pack("<HH", 0, 164) + bytes(16)) + shared)
    records = [cell(0x00FD, 0, 0, struct.pack("<I", 0)), cell(0x00FD, 0, 1, struct.pack("<I", 1)),
               cell(0x00FD, 0, 2, struct.pack("<I", 2)),
               cell(0x0204, 1, 0, struct.pack("<HB", 5, 0) + b"label"),
               cell(0x0204, 1, 1, struct.pack("<HB", 2, 1) + "\u03a9!".encode("utf-16-le")),
               cell(0x0203, 2, 0, struct.pack("<d", 2.5)), cell(0x0203, 2, 1, struct.pack("<d", 46096.5), xf=1),
               cell(0x027E, 3, 0, struct.pack("<I", (-5 & 0x3FFFFFFF) << 2 | 2)),
               cell(0x027E, 3, 1, struct.pack("<I", 1234 << 2 | 3)),
               cell(0x027E, 3, 2, struct.pack("<I", 0x40040000)), cell(0x027E, 3, 3, struct.pack("<I", 0x3FF00001)),
               biff_record(0x00BD, struct.pack("<HH", 4, 1) + struct.pack("<HIHI", 0, 6, 1, 10) + struct.pack("<H", 2)),
               cell(0x0201, 5, 0, b""), cell(0x0205, 5, 1, bytes([1, 0])), cell(0x0205, 5, 2, bytes([7, 1]))]
    return biff_stream([("Cells", False, records)], globals_records=globals_records)


def biff_seeds(folder):
    for writer in EXCEL_WRITERS:
        for name in WORKBOOKS:
            with open(workbook_path(writer, name, ".xls"), "rb") as f:
                stream = read_compound_stream(f.read(), "Workbook")
            if stream:
                write(folder, "%s-%s" % (writer, name), stream)
    with open(os.path.join(DAMAGED_XLS, DAMAGED_XLS_FILES[0]), "rb") as f:
        write(folder, "damaged-" + DAMAGED_XLS_FILES[0][:-4], read_compound_stream(f.read(), "Workbook"))
    formulas, first = biff_formula_stream()
    write(folder, "synthetic", formulas)
    write(folder, "cells", biff_cell_stream())
    write(folder, "older-version", biff_stream([("Old", False, first)], version=0x0500))


def copy_damaged_xls(folder):
    for name in DAMAGED_XLS_FILES:
        shutil.copy(os.path.join(DAMAGED_XLS, name), os.path.join(folder, "damaged-" + name))


def xls_seeds(folder):
    for writer in EXCEL_WRITERS:
        for name in WORKBOOKS:
            shutil.copy(workbook_path(writer, name, ".xls"), os.path.join(folder, writer + "-" + name + ".xls"))
    copy_damaged_xls(folder)
    write(folder, "mini-stream-formulas.xls", compound_file("Workbook", biff_formula_stream()[0]))
    write(folder, "mini-stream-cells.xls", compound_file("Workbook", biff_cell_stream()))
    write(folder, "sectors-cells.xls", compound_file("Workbook", biff_cell_stream().ljust(5000, b"\0")))


def xlsx_parts(path):
    """The parts of a package the reader looks at, as the xlsx target takes them: name, LF, content,
    each part ended by a NUL."""
    parts = []
    with zipfile.ZipFile(path) as package:
        for info in package.infolist():
            if info.filename.startswith(("docProps/", "xl/theme/")) or info.filename == "[Content_Types].xml":
                continue
            parts.append(info.filename.encode() + b"\n" + package.read(info))
    return b"\0".join(parts)


SYNTHETIC_XLSX_PARTS = [
    ("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
     'relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
     'relationships/officeDocument" Target="/xl/book.xml"/></Relationships>'),
    ("xl/book.xml", '<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="r">'
     '<x:workbookPr date1904="1"/><x:sheets><x:sheet name="Only" r:id="s1"/></x:sheets></x:workbook>'),
    ("xl/_rels/book.xml.rels", '<Relationships><Relationship Id="s1" Type="x/worksheet" Target="sheets/../s.xml"/>'
     '<Relationship Id="t" Type="x/sharedStrings" Target="strings.xml"/>'
     '<Relationship Id="y" Type="x/styles" Target="/xl/styles.xml"/>'
     '<Relationship Id="e" Type="x/hyperlink" Target="http://example.invalid" TargetMode="External"/>'
     '</Relationships>'),
    ("xl/strings.xml", '<sst><si><t>plain</t></si><si><r><t>rich </t></r><r><t>run_x000D_</t></r>'
     '<rPh><t>phonetic</t></rPh></si></sst>'),
    ("xl/styles.xml", '<styleSheet><numFmts><numFmt numFmtId="164" formatCode="[h]:mm"/>'
     '<numFmt numFmtId="165" formatCode="&quot;d&quot;0.00"/></numFmts>'
     '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>'
     '</styleSheet>'),
    ("xl/s.xml", '<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c t="s"><v>1</v></c>'
     '<c r="D1" t="inlineStr"><is><t>inline</t></is></c></row>'
     '<row r="3"><c r="A3" s="1"><v>46096</v></c><c r="B3" s="2"><v>0.5</v></c><c r="C3" s="3"><v>7</v></c>'
     '<c r="D3" t="b"><v>1</v></c><c r="E3" t="e"><v>#DIV/0!</v></c><c r="F3" t="str"><f>A1&amp;"x"</f>'
     '<v>plainx</v></c><c r="G3" t="d"><v>2026-03-15T00:00:00</v></c><c r="$H$3"><v>1e300</v></c></row>'
     '</sheetData></worksheet>'),
]


def xlsx_seeds(folder):
    for writer in EXCEL_WRITERS:
        for name in WORKBOOKS:
            write(folder, "%s-%s" % (writer, name), xlsx_parts(workbook_path(writer, name, ".xlsx")))
    write(folder, "synthetic", b"\0".join(name.encode() + b"\n" + text.encode() for name, text in SYNTHETIC_XLSX_PARTS))


def db_open_seeds(folder):
    for writer in EXCEL_WRITERS:
        for name in WORKBOOKS:
            for extension in (".xls", ".xlsx"):
                shutil.copy(workbook_path(writer, name, extension), os.path.join(folder, writer + "-" + name + extension))
    copy_damaged_xls(folder)
    shutil.copy(ACCESS_SEED, os.path.join(folder, os.path.basename(ACCESS_SEED)))
    escape_db.build(os.path.join(folder, "escape-demo.db"), escape_db.demo_rows())


# ---- FTP control replies ------------------------------------------------------------------------------

def ftp_seeds(folder):
    write(folder, "login", b"220 Service ready\r\n331 Password required\r\n230 Logged in\r\n")
    write(folder, "multi-line", b"211-Features:\r\n MDTM\r\n211-still open\r\n 211 not at the start\r\n211 End\r\n")
    write(folder, "no-code", b"hello\r\n\r\n  \r\n250 done\n")
    write(folder, "odd-codes", b"  250 leading blanks\n2500 four digits\n25 short\n-1 negative\n99999999999 big\n")
    write(folder, "unfinished", b"226-Transfer\r\nmore\r\n")


# ---- parameter files and the parameter grid's imports -----------------------------------------------------

PARAM_LINES = [
    "12; Pitch; -10; 10; 2; Fresh/Valid; Float; ",
    "5; Name; ; ; ; ; ; ",
    "300; Word; ; ; ; Stale/Corrupt; Binary; 0xCAFE",
    "8191; Last; 0; 1; 1; Fresh/Corrupt; Unsigned; 1",
    "8192; Past the last; 1; 2; 3; Fresh/Valid; Float; 1",
    "-1; Negative; 1; 2; 3; Fresh/Valid; Float; 1",
    "x; Not a number; 1",
    "20; A; name; with; semicolons; 1; 2; 3; Stale/Valid; Enum; 7",
    "   7 ;  Padded ;-1; 1 \t",
    "9; Nine; 1; 2; 3; Fresh/Valid",
]


def param_file_seeds(folder):
    write(folder, "lines-crlf", "\r\n".join(PARAM_LINES).encode("latin-1") + b"\r\n")
    write(folder, "lines-lf", "\n".join(PARAM_LINES).encode("latin-1"))
    write(folder, "long-cells", ("42; " + "; ".join(["N" * 400] * 8) + "\r\n").encode("latin-1"))
    write(folder, "8-bit-name", "6; Caf\xe9 \x92quote\x92\r\n3; two\rlines; 1\r\n".encode("latin-1"))


def zeb(ptype, dpadr, dpsize, name):
    return {"func": 7, "inst": 1, "chan": 1, "param": 1, "ptype": ptype, "prate": 25, "dpadr": dpadr,
            "dpsize": dpsize, "name": name}


def zeb_import_seeds(folder):
    records = [zeb(1, 800, 3, "ALTITUDE"), zeb(101, 61, 1, "Odd type"), zeb(5, -8, 1, "Negative DPADR"),
               zeb(8, 8 * 8190, 5, "Near the end"), zeb(3, 8 * 8192, 1, "Past the last")]
    write(folder, "records", transmit_model.zeb_file(records))
    write(folder, "every-type", transmit_model.zeb_file([zeb(t, 8 * t, 1, "type %d" % t) for t in range(0, 10)]))
    write(folder, "short-record", transmit_model.zeb_file(records)[:-10])
    write(folder, "too-many", struct.pack("<I", 65536))


MAP_TYPES = ["ARINC-429  HEX32 ", "FlagStatus", "discretestatus", "NumericStatus", "Float", "Int", "Uint",
             "binary", "Text", "Bitfield", "Enum", "Something else"]


def map_import_seeds(folder):
    entries = [map_writer.entry(name="p%d" % i, data_type=t, channel=i + 1, minimum=-3.7, maximum=600.0,
                                source_size=i * 4 - 8, size=1 + i % 3) for i, t in enumerate(MAP_TYPES)]
    entries.append(map_writer.entry(name="far", data_type="Float", channel=9000))
    write(folder, "current", map_writer.map_file(entries))
    write(folder, "legacy", map_writer.map_file(entries, map_writer.legacy_record))
    write(folder, "truncated", map_writer.map_file(entries)[:-1])
    write(folder, "negative-count", struct.pack("<Ii", 0, -1))


# ---- data loaded by the targets at their start ----------------------------------------------------------

def data(folder):
    write(folder, "registry.le_reg", registry_builder.build_registry(SEED_MODEL))
    write(folder, "abc-definition.csv", ABC_DEFINITION.encode("latin-1"))


SEEDS = {
    "status_datagram": status_seeds,
    "command_datagram": command_seeds,
    "ascbd_datagram": ascbd_seeds,
    "ascbd_frame_ring": ascbd_ring_seeds,
    "transmit_load": transmit_seeds,
    "playback_recording": playback_seeds,
    "abc_definition": abc_definition_seeds,
    "abc_frame": abc_frame_seeds,
    "biff_workbook": biff_seeds,
    "xls_workbook": xls_seeds,
    "xlsx_workbook": xlsx_seeds,
    "db_open": db_open_seeds,
    "ftp_reply": ftp_seeds,
    "param_file": param_file_seeds,
    "zeb_import": zeb_import_seeds,
    "map_import": map_import_seeds,
    "data": data,
}


def main(argv):
    if len(argv) != 3 or argv[1] not in SEEDS:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[2], exist_ok=True)
    SEEDS[argv[1]](argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
