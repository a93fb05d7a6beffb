#!/usr/bin/python3
"""Writes the expected MAP files and channel-map exports of the test map, from the file layouts alone.

It shares nothing with the program's C++ code: the entries below are what the additions must compose,
written out by hand, and every file is packed at its documented offsets (the MAP records by
tools/fixtures/map_writer.py), so that a fault in the program's layouts or texts cannot hide behind the
same fault here.

    make_golden.py golden OUTPUT_FOLDER      # small.map, small_old.map, small.cfg, small_ZEB.csv,
                                             # small_ABC.cfg, small_ABC.csv, small_listing.csv
    make_golden.py fuzz-seeds OUTPUT_FOLDER  # seed corpus of the MAP-file fuzz target
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools", "fixtures"))

from map_writer import UNASSIGNED, current_record, entry, legacy_record, map_file, text  # noqa: E402


def parity(word):
    return bin(word).count("1") & 1


def word_template(label, choice):
    word = (label & 0xFFFFFCFF) | 0x60000000
    others = parity(word & 0x7FFFFFFF)
    if choice in (0, 1):
        set_bit = (others == 0) if choice == 0 else (others == 1)
        word = (word | 0x80000000) if set_bit else (word & 0x7FFFFFFF)
    return word - (1 << 32) if word & 0x80000000 else word


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


LONG_MESSAGE = "FLIGHT_CONTROL_COMPUTER_STATUS_MESSAGE_2"
ABC2_NAME = "RIGHT SIDE\\" + LONG_MESSAGE + "\\PITCH_TRIM"

# The test map in table order, as the additions of ChannelMapExportsTest build it.
ENTRIES = [
    entry(source_size=32, name="1, ALT_RATE", description="Altitude rate, filtered", offset=2.5, data_type="Float",
          units="ft/min", group="AirData", kind=2, minimum=-6000.0, maximum=6000.0, resolution=0.5, rate=25.0,
          keys=(7, 1, 1, 101), size=1, channel=0, full_name="FMS\\ADC1\\AirData\\ALT_RATE"),
    entry(source_size=8, name="1, DISC_WORDS", description="Discrete words", data_type="Bitfield", units="  ",
          group="AirData", kind=2, rate=50.0, keys=(7, 1, 1, 102), size=2, channel=1,
          full_name="FMS\\ADC1\\AirData\\DISC_WORDS"),
    entry(source_size=8, name="1, MODE_CNT", description="Mode counter", data_type="int", units="cnt",
          group="AirData", kind=1, maximum=255.0, resolution=1.0, rate=100.0, keys=(7, 1, 1, 103), size=1,
          channel=3, full_name="FMS\\ADC1\\AirData\\MODE_CNT"),
    entry(word=word_template(0o203, 0), source_size=32, name=" A429:KS005:RX0 Label: 203 ",
          description="Baro altitude", data_type="ARINC-429  HEX19MS ", group=" A429:KS005:RX0", kind=101,
          rate=50.0, keys=(-1, 5, 0, 0o203), size=1, channel=4, full_name="Kestrel-10:005 ARINC: RX0  Label: 203"),
    entry(word=word_template(0o310, 1), source_size=32, name=" A429:KS005:TX1 Label: 310 ",
          description="Test word TX", data_type="ARINC-429  HEX32 ", group=" A429:KS005:TX1", kind=102,
          rate=100.0, keys=(7, 5, 5, 0o310), size=1, channel=5, full_name="Kestrel-10:005 ARINC: TX1  Label: 310"),
    entry(source_size=32, name=" AIN:KS005: 2 Bus volts ", description="28V bus", offset=0.5, scale=2.0,
          data_type="Float", units="V", group=" AIN:KS005:2 Bus volts", kind=200, minimum=-10.0, maximum=10.0,
          resolution=0.000305, rate=50.0, keys=(-1, 5, 2, -1), size=1, channel=6,
          full_name="Kestrel-10:005 AIN2: Bus volts "),
    entry(source_size=32, name=" A717: N1_LEFT", data_type="BNR", units="%RPM", group="A717", kind=302,
          resolution=0.125, keys=(-1, 0, 0, -1), size=1, channel=7, full_name="FDR\\ENGINE\\N1_LEFT"),
    entry(source_size=32, name=" A717: N2_LEFT", group="A717", kind=302, keys=(-1, 0, 0, -1), size=1, channel=8,
          full_name="FDR\\ENGINE\\N2_LEFT"),
    entry(source_size=12, name="LEFT SIDE\\ADC_MSG\\ALT,FINE", description="ADC_MSG", offset=-3.0, data_type="BNR",
          units="ft", group="ASCB-ABC", kind=400, resolution=0.0625, keys=(17, 2, 0, 4), size=1, channel=9,
          full_name="LEFT SIDE\\ADC_MSG\\ALT,FINE", type_code=0),
    entry(source_size=16, name=ABC2_NAME[:49], description=LONG_MESSAGE, data_type="2CMP", units="", group="ASCB-ABC",
          kind=403, resolution=f32(0.1), keys=(42, 0, 1, 10), size=1, channel=10, full_name=ABC2_NAME, type_code=3),
    entry(source_size=4, name="1, FLAP_POS", description="Flap position", data_type="Enum", units="",
          group="AirData", kind=2, rate=25.0, keys=(7, 1, 1, 104), size=1, channel=UNASSIGNED,
          full_name="FMS\\ADC1\\AirData\\FLAP_POS"),
]

ABC_LENGTHS = [0] * 256
ABC_LENGTHS[17] = 12
ABC_LENGTHS[42] = 30
FRAME_NUMBER = 1234
LISTING_MASKS = (0xFFFF, 0x1005, 0x00F0)


def csv_safe(value, limit):
    head = value[:limit]
    for c in ",\r\n":
        head = head.replace(c, "_")
    return head + value[limit:]


def export_view(e):
    v = dict(e)
    v["full_name"] = csv_safe(e["full_name"], 146)
    v["description"] = csv_safe(e["description"], 100)
    v["data_type"] = csv_safe(e["data_type"], 50)
    v["units"] = csv_safe(e["units"], 16)
    return v


# Matched exactly: "int" is not "Int" here, whatever the decoder makes of it.
PTYPES = {"Float": 1, "Binary": 2, "Int": 3, "Text": 4, "Uint": 5, "FlagStatus": 6, "DiscreteStatus": 6,
          "NumericStatus": 6, "Enum": 7, "Bitfield": 8, "ARINC-429  HEX19LS ": 100, "ARINC-429  HEX19MS ": 101,
          "ARINC-429  HEX32 ": 102, "ARINC-429  BIN19LS ": 103, "ARINC-429  BIN19MS ": 104,
          "ARINC-429  BINARY32 ": 105, "ARINC-429  ENG ": 106}


def zeb_config(entries):
    out = struct.pack("<I", len(entries))
    for e in entries:
        dpadr = struct.unpack("<i", struct.pack("<I", (e["channel"] * 8) & 0xFFFFFFFF))[0]
        out += struct.pack("<8i", *e["keys"], PTYPES.get(e["data_type"], 7), int(e["rate"]), dpadr, e["size"])
        out += text(e["name"], 64)
    return out


def signed(value):
    return struct.unpack("<i", struct.pack("<I", value & 0xFFFFFFFF))[0]


def zeb_text(entries):
    lines = ["Channel ,Parameter ,Description ,Type ,Units ,Min Value ,Max Value ,Resolution ,Rate(ms) ,"
             "Size (Words) ,Function ID ,Instance ,Channel ,Parameter ID\r\n"]
    for e in map(export_view, entries):
        lines.append("%-5d,%-150s,%-70s,%-15s,%-15s,%-8.8f,%-8.8f,%-8.8f,%-4.1f,%-4d,%-6d,%-6d,%-6d,%-6d,\r\n" % (
            signed(e["channel"]), e["full_name"], e["description"], e["data_type"], e["units"], e["minimum"],
            e["maximum"], e["resolution"], e["rate"], e["size"], *e["keys"]))
    return "".join(lines).encode("cp1252")


def padded(value, width):
    data = value.encode("cp1252")[:width]
    return data + b"\0" * (width - len(data))


def abc_entries(entries):
    return [e for e in entries if 400 <= e["kind"] < 500]


def abc_config(entries):
    abc = abc_entries(entries)
    out = struct.pack("<II", 0x56455243, len(abc)) + struct.pack("<256i", *ABC_LENGTHS)
    for e in map(export_view, abc):
        record = struct.pack("<iii", e["channel"], e["keys"][2], e["keys"][0])
        record += padded(e["name"], 64) + padded(e["description"], 32) + padded(e["units"], 32)
        record += struct.pack("<iiiiifi", e["keys"][3], e["keys"][1], e["source_size"], e["type_code"], 0,
                              e["resolution"], int(e["offset"]))
        out += record + b"\0" * 128
    return out


def abc_text(entries):
    lines = ["Channel ,Bus, Message ID, Message, Parameter, Units, MSGOffset, Start Bit, Bit Count, Type, "
             "Resolution, Offset\r\n"]
    for e in map(export_view, abc_entries(entries)):
        lines.append("%-5d,%-5d,%-5d,%-20s,%-64s,%-64s,%-5d,%-5d,%-5d,%-5d,%-8.8f,%-8.8f,\r\n" % (
            e["channel"], e["keys"][2], e["keys"][0], e["description"], csv_safe(e["name"], 50), e["units"],
            e["keys"][3], e["keys"][1], e["source_size"], e["type_code"], e["resolution"], e["offset"]))
    return "".join(lines).encode("cp1252")


LISTING_COLUMNS = [
    (0x0001, "Parameter,", lambda e: "%s," % e["full_name"]),
    (0x0002, "Description,", lambda e: "%s," % e["description"]),
    (0x0004, "Type,", lambda e: "%s," % e["data_type"]),
    (0x0008, "Units,", lambda e: "%s," % e["units"]),
    (0x0010, "Min Value,", lambda e: "%f," % e["minimum"]),
    (0x0020, "Max Value,", lambda e: "%f," % e["maximum"]),
    (0x0040, "Resolution,", lambda e: "%f," % e["resolution"]),
    (0x0080, "Rate(ms),", lambda e: "%f," % e["rate"]),
    (0x0100, "Size (Words),", lambda e: "%d," % e["size"]),
    (0x0200, "Function ID,", lambda e: "%d," % e["keys"][0]),
    (0x0400, "Instance,", lambda e: "%d," % e["keys"][1]),
    (0x0800, "Channel,", lambda e: "%d," % e["keys"][2]),
    (0x1000, "Parameter ID", lambda e: "%d" % e["keys"][3]),
]


def listing(entries, mask):
    lines = ["Frame Number: %d\r\n" % FRAME_NUMBER,
             "".join(title for bit, title, _ in LISTING_COLUMNS if mask & bit) + "\r\n"]
    for e in map(export_view, entries):
        lines.append("".join(value(e) for bit, _, value in LISTING_COLUMNS if mask & bit) + "\r\n")
    return ("".join(lines) + "\r\n\r\n").encode("cp1252")


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def golden(folder):
    write(folder, "small.map", map_file(ENTRIES, current_record))
    write(folder, "small_old.map", map_file(ENTRIES, legacy_record))
    write(folder, "small.cfg", zeb_config(ENTRIES))
    write(folder, "small_ZEB.csv", zeb_text(ENTRIES))
    write(folder, "small_ABC.cfg", abc_config(ENTRIES))
    write(folder, "small_ABC.csv", abc_text(ENTRIES))
    write(folder, "small_listing.csv", b"".join(listing(ENTRIES, mask) for mask in LISTING_MASKS))


def fuzz_seeds(folder):
    write(folder, "current", map_file(ENTRIES, current_record))
    write(folder, "legacy", map_file(ENTRIES, legacy_record))
    write(folder, "empty", map_file([], current_record))
    write(folder, "one-byte-over", map_file(ENTRIES[:3], current_record) + b"\0")
    write(folder, "count-too-large", struct.pack("<Ii", 0, 16387))
    write(folder, "keys-out-of-range", map_file([dict(ENTRIES[3], keys=(-1, 300, 9, 4096)),
                                                 dict(ENTRIES[8], keys=(999, 40, 0, 100000))], current_record))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("golden", "fuzz-seeds"):
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[2], exist_ok=True)
    (golden if argv[1] == "golden" else fuzz_seeds)(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
