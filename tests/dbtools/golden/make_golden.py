#!/usr/bin/python3
"""Writes the verifier's golden cases from the ZEB record layout and the report layouts alone.

It shares nothing with the program's C++ code: the database rows are added to the demo of
tests/fixtures/escape_db.py, the ZEB records are packed at their documented offsets, and the reports are
composed with the layouts' own printf formats, so that a fault in the program's texts cannot hide behind
the same fault here.

    make_golden.py OUTPUT_FOLDER   # verify_db.json, verify.cfg/.rpt/.csv, verify_clean.cfg/.rpt/.csv

The reports name the configuration file and the database as @CFG@ and @DB@; the test puts its paths in.
"""
import json
import os
import struct
import sys

TIME = "Tue Nov 14 22:13:20 2023"  # 1700000000 in UTC
CONFIGURATION = "Demo Baseline"
# The rows the verifier's query returns for configuration 1 of the demo with the members added below:
# ADS_PRIMARY's 6 members scheduled for 2 application instances, EMS_ENGINE_DATA's 10 + 4 for one.
ROWS = 6 * 2 + 10 + 4

LONG_NAME = "ENGINE_VIBRATION_MONITOR_CHANNEL_A_BROADBAND_LEVEL"  # 50 characters

# Members added to EMS_ENGINE_DATA (configured group 2 of the demo): name, id, type, size.
ADDED = [("FAULT_BLOCK", 3020, "Binary", 5), ("OIL_TEMP_FINE", 3021, "Float", 32),
         ("OIL_TEMP_WIDE", 3022, "Float", 33), (LONG_NAME, 3023, "Float", 16)]

TYPE_TEXTS = {1: "Float", 2: "Binary", 3: "Int", 4: "Text", 5: "Unsigned Int", 6: "Status", 7: "Enumerated"}


def type_text(code):
    return TYPE_TEXTS.get(code, "Unknown")


def record(name, func, inst, chan, param, ptype, rate, channel, size):
    raw = name.encode("latin-1")
    return dict(name=name, func=func, inst=inst, chan=chan, param=param, ptype=ptype, rate=rate,
                dpadr=channel * 8, size=size, bytes=struct.pack("<8i64s", func, inst, chan, param, ptype, rate,
                                                                 channel * 8, size, raw))


# (record, differences or None for not found): each difference is (kind, database value).
CASES = [
    (record("1, ALTITUDE_BARO", 10, 1, 1, 1001, 1, 25, 0, 1), []),
    (record("1, N1_SPEED", 34, 1, 2, 3001, 1, 100, 1, 1), [("rate", 50)]),
    (record("1, ENG_STATUS", 34, 1, 2, 3007, 3, 50, 2, 1), [("type", 7), ("name", "ENG_STATE")]),
    (record("1, GHOST_PARAMETER", 34, 1, 2, 9999, 1, 50, 3, 1), None),
    (record("1, FAULT_BLOCK", 34, 1, 2, 3020, 2, 50, 4, 2), []),
    (record("1, FAULT_BLOCK", 34, 1, 2, 3020, 2, 50, 6, 1), [("size", 2)]),
    (record("1, OIL_TEMP_FINE", 34, 1, 2, 3021, 1, 50, 7, 1), []),
    (record("1, OIL_TEMP_WIDE", 34, 1, 2, 3022, 1, 50, 8, 1), [("size", 2)]),
    (record("1, " + LONG_NAME[:47] + "XYZ", 34, 1, 2, 3023, 1, 50, 9, 1), []),
    (record("34, 1, 2, 3005 : ENG_OIL_TEMP", 34, 1, 2, 3005, 1, 50, 10, 1), []),
    (record("1, " + LONG_NAME[:46], 34, 1, 2, 3023, 1, 50, 11, 1), []),
    (record(" A429:KS005:RX0 Label: 203 ", -1, 5, 0, 0o203, 101, 50, 12, 1), "skip"),
    (record(" AIN:KS005: 2 Bus volts ", -1, 5, 2, -1, 1, 50, 13, 1), "skip"),
]
CLEAN = [c for c in CASES if c[1] == []]


def name_part(name):
    for prefix in ("34, 1, 2, 3005 : ", "1, "):
        if name.startswith(prefix):
            return name[len(prefix):]
    return name


def differences_text(diffs):
    text = ""
    for kind, value in diffs:
        if kind == "type":
            text += "Types Differ: %ld  %-15s  " % (value, type_text(value))
        elif kind == "rate":
            text += "Rates Differ: Database Rate: %ld  " % value
        elif kind == "size":
            text += "Sizes Differ: Database Size: %ld  " % value
        else:
            text += "Names Differ: Database Name: %-65s  " % value
    return text


def reports(cases):
    rpt = "\r\n\n" + "NVB Configuration File Checker Report           Generated: " + "%-25s" % TIME
    rpt += "\r\n\n\nZEB Configuration File: %s\r\n" % "@CFG@"
    rpt += "Read %ld ZEB Configuration records\r\n" % len(cases)
    rpt += "\nESCAPE %s\r\n" % "@DB@"
    rpt += "Selected ESCAPE Configuration: %s\r\n" % CONFIGURATION
    rpt += "Queried %ld Unique ESCAPE Configuration Parameters\r\n" % ROWS
    rpt += "\n\nDiscrepency List\r\n" + "_" * 177 + "\r\n"
    rpt += ("Parameter Name (47 significant characters from .CFG file)          ZEB   FUNC   INST   CHAN   PARAM     "
            "TYPE                  RATE  PARAM       Discrepency\r\n")
    rpt += ("Format n, Name where n = Escape instance                           CHAN   ID                   ID     "
            "                         ms   SIZE        DATA\r\n")
    rpt += "_" * 177 + "\r\n"
    csv = "NVB Configuration File Checker CSV Report Generated: " + "%-25s\n" % TIME
    csv += "ZEB Configuration File: %s\n" % "@CFG@"
    csv += "Read %ld ZEB Configuration records\n" % len(cases)
    csv += "ESCAPE %s\n" % "@DB@"
    csv += "Selected ESCAPE Configuration: %s\n" % CONFIGURATION
    csv += "Queried %ld Unique ESCAPE Configuration Parameters\n" % ROWS
    csv += " \n" + "ZEB .CFG PARAMETER NAME, ZEB CHAN, DISCREPENCY DATA\n"
    discrepancies = 0
    for r, diffs in cases:
        if diffs == [] or diffs == "skip":
            continue
        head = "%-65s  %-06ld %-06ld %-06ld %-06ld %-06ld    %-05ld %-15s %-06ld %-06ld    " % (
            r["name"], r["dpadr"] >> 3, r["func"], r["inst"], r["chan"], r["param"], r["ptype"],
            type_text(r["ptype"]), r["rate"], r["size"])
        csv_head = "%-65s,%-06ld," % (name_part(r["name"]), r["dpadr"] >> 3)
        if diffs is None:
            rpt += head + "Not Found in Database\r\n"
            csv += csv_head + " Not Found in Database\n"
            discrepancies += 1
        else:
            rpt += head + differences_text(diffs) + "\r\n"
            csv += csv_head + differences_text(diffs) + "\n"
            discrepancies += len(diffs)
    if discrepancies == 0:
        rpt += "\r\n\nNO Differences Detected, CFG file is still valid for this load." + "\r\n\n\n\nEND OF REPORT\r\n\n"
        csv += "\nNO Differences Detected - CFG file is still valid for this load." + "\nEND OF REPORT"
    return rpt, csv


def database_description():
    members = [{"id": 200 + i, "ConfiguredParameterGroup_id": 2, "FunctionParameterId": fpid, "Name": name,
                "Description": "Added for the verifier", "Datatype": datatype, "Units": "deg C", "Size": size,
                "StartingBit": 96 + 32 * i}
               for i, (name, fpid, datatype, size) in enumerate(ADDED)]
    return {"base": "demo", "append": {"ScheduledParameterGroupMembers": members}}


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    write(folder, "verify_db.json", (json.dumps(database_description(), indent=1) + "\n").encode())
    for stem, cases in (("verify", CASES), ("verify_clean", CLEAN)):
        write(folder, stem + ".cfg", struct.pack("<I", len(cases)) + b"".join(r["bytes"] for r, _ in cases))
        rpt, csv = reports(cases)
        write(folder, stem + ".rpt", rpt.encode("latin-1"))
        write(folder, stem + ".csv", csv.encode("latin-1"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
