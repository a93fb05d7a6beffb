#!/usr/bin/python3
"""ASCB-D frame records of a registry description with every value moving, in which one group's sequence word
stands still for most of the time, so a decoder sees that group, and only it, stale.

    stale_frames.py DESCRIPTION.json FRAMES.bin VALUES.json FIRST COUNT GROUP EVERY SPAN PARAMETER

Frames FIRST .. FIRST + COUNT - 1 (tools/fixtures/registry_builder.py's moving_values); in the frames
numbered n with n mod EVERY below SPAN, every block of GROUP completed there carries the number of the
frame that began the span as its sequence, so each such block after the first is stale. The group stays
stale for nearly the whole span: a check that samples the statuses now and then, however late its samples
come on a loaded machine, meets it. VALUES.json maps each frame number to the raw field of PARAMETER that
frame carries."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools", "fixtures"))

import registry_builder  # noqa: E402


def main(argv):
    description, frames_path, values_path, first, count, group, every, span, parameter = argv
    first, count, every, span = int(first), int(count), int(every), int(span)
    with open(description, encoding="utf-8") as f:
        model = registry_builder.Model(json.load(f))
    raw = {}
    with open(frames_path, "wb") as out:
        for number in range(first, first + count):
            values = registry_builder.moving_values(model, number)
            frozen = {group: number - number % every} if number % every < span else {}
            out.write(registry_builder.build_frame(model, number, values, sequences=frozen))
            raw[str(number)] = values[parameter]["raw"]
    with open(values_path, "w", encoding="utf-8") as f:
        json.dump(raw, f)


if __name__ == "__main__":
    main(sys.argv[1:])
