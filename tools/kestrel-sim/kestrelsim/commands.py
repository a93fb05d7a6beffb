"""The command datagrams an adapter takes on UDP 51001: 100 bytes, word 0 the command code, then the
command's payload (little-endian)."""

import struct

DATAGRAM_SIZE = 100

# code -> (name, [(payload field, byte offset, struct format)])
COMMANDS = {
    0: ("KeepAlive", []),
    1: ("AdapterReset", [("value", 4, "<B")]),
    2: ("RxSwitch", [("value", 4, "<B")]),
    7: ("A429TxControl", [("channel", 4, "<I"), ("flags", 8, "<I"), ("master_rate_us", 12, "<I"),
                          ("slot_count", 16, "<I"), ("word_gap", 20, "<I")]),
    8: ("A429TxData", [("channel", 4, "<I"), ("slot", 8, "<I"), ("rate_multiple", 12, "<I"), ("word", 16, "<I")]),
    9: ("A429RxControl", [("channel", 4, "<I"), ("flags", 8, "<I"), ("poll_rate_us", 12, "<I")]),
    12: ("A717RxControl", [("value", 4, "<I"), ("action", 8, "<I"), ("words_per_subframe", 12, "<I")]),
    14: ("NicIds", [("bus0_mask", 4, "<I"), ("bus1_mask", 8, "<I")]),
    15: ("A429RecordControl", [("action", 4, "<I"), ("channel", 8, "<I"), ("label", 12, "<I")]),
    16: ("AscbRecordControl", [("action", 4, "<I"), ("kind", 8, "<I")]),
    17: ("PlaybackControl", [("mode", 4, "<I"), ("day_word", 8, "<I"), ("second_word", 12, "<I"),
                            ("name", 16, "84s")]),
    20: ("A717RecordControl", [("action", 4, "<I")]),
    21: ("MultiRecordControl", [("action", 4, "<I"), ("streams", 8, "<I")]),
    22: ("ExceedClear", []),
    23: ("SwitchToLiveMode", []),
    24: ("SetTime", [("hours_minutes", 4, "<H"), ("day", 6, "<H"), ("zero", 8, "<H"), ("seconds", 10, "<H")]),
}


def _text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def decode(datagram):
    """A dict for one received datagram: word 0 as it came, the code, the command's name and payload
    fields. A datagram of another length, or an unknown code, is reported with what could be read."""
    result = {"length": len(datagram)}
    if len(datagram) < 4:
        result["error"] = "shorter than word 0"
        return result
    word0 = struct.unpack_from("<I", datagram, 0)[0]
    result["word0"] = word0
    result["code"] = word0 & 0xFFFFFF
    if len(datagram) != DATAGRAM_SIZE:
        result["error"] = "not %d bytes" % DATAGRAM_SIZE
    known = COMMANDS.get(word0)
    if known is None:
        result["name"] = None
        result["error"] = result.get("error", "unknown command word")
        return result
    name, layout = known
    result["name"] = name
    payload = {}
    for field, offset, fmt in layout:
        if offset + struct.calcsize(fmt) > len(datagram):
            continue
        value = struct.unpack_from(fmt, datagram, offset)[0]
        payload[field] = _text(value) if fmt.endswith("s") else value
    if name == "PlaybackControl" and len(datagram) == DATAGRAM_SIZE:
        payload["name_terminated"] = datagram[99] == 0
    result["payload"] = payload
    return result
