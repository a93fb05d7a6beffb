#!/usr/bin/python3
"""ASCB-D frame records of a registry description with every value moving, one group's block sent with the
sequence word of its previous block now and then, so a decoder sees that group, and only it, stale.

    stale_frames.py DESCRIPTION.json FRAMES.bin VALUES.json FIRST COUNT GROUP EVERY HARMONIC PARAMETER

Frames FIRST .. FIRST + COUNT - 1 (tools/fixtures/registry_builder.py's moving_values); in the frames
numbered n with n mod EVERY below HARMONIC, the group's refresh period in frames, the one block of GROUP
completed there repeats its sequence. VALUES.json maps each frame number to the raw field of PARAMETER
that frame carries."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools", "fixtures"))

import registry_builder  # noqa: E402


def main(argv):
    description, frames_path, values_path, first, count, group, every, harmonic, parameter = argv
    first, count, every, harmonic = int(first), int(count), int(every), int(harmonic)
    with open(description, encoding="utf-8") as f:
        model = registry_builder.Model(json.load(f))
    raw = {}
    with open(frames_path, "wb") as out:
        for number in range(first, first + count):
            values = registry_builder.moving_values(model, number)
            repeat = (group,) if number % every < harmonic else ()
            out.write(registry_builder.build_frame(model, number, values, repeat_sequence=repeat))
            raw[str(number)] = values[parameter]["raw"]
    with open(values_path, "w", encoding="utf-8") as f:
        json.dump(raw, f)


if __name__ == "__main__":
    main(sys.argv[1:])
