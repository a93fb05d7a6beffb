#!/usr/bin/python3
"""Writes an FDR spreadsheet (.xlsx) with openpyxl for the ARINC-717 branch of the data-source tree.

    fdr_sheet.py OUTPUT.xlsx SHEET_NAME

One sheet of that name; columns FQLApplicationName, GroupName, FQLParameterName, Resolution, PDDDataType,
Units; a repeated row (DISTINCT keeps one) and a row without a parameter name (no node)."""

import sys

import openpyxl

ROWS = [
    ("FDAU", "ENGINE", "N1_LEFT", 0.05, "BNR", "%RPM"),
    ("FDAU", "ENGINE", "EGT_LEFT", 1, "BNR", "deg C"),
    ("FDAU", "ENGINE", "EGT_LEFT", 1, "BNR", "deg C"),
    ("FDAU", "FLIGHT", "ALTITUDE", 4, "BCD", "ft"),
    ("FDAU", "FLIGHT", None, 1, "BNR", "ft"),
    ("DFDAU", "DISCRETES", "GEAR_DOWN", 1, "DIS", None),
]


def main(argv):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = argv[2]
    sheet.append(["FQLApplicationName", "GroupName", "FQLParameterName", "Resolution", "PDDDataType", "Units"])
    for row in ROWS:
        sheet.append(list(row))
    book.save(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
