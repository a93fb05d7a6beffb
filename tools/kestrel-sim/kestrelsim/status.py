"""The adapter's status datagram: 1,796 bytes of little-endian fields, and its advancing IRIG time."""

import struct

RECORD_SIZE = 1796

# Every field a program reads: name -> (byte offset, struct format). Text fields ("Ns") are cut to their
# width and may fill it whole, without a NUL, as an adapter's may.
FIELDS = {
    "level": (0, "<I"),
    "link_flags": (4, "<B"),
    "record_flags": (5, "<B"),
    "bus_flags": (6, "<B"),
    "mode_flags": (7, "<B"),
    "frame_count": (8, "<I"),
    "irig_word0": (12, "<I"),
    "irig_word1": (16, "<I"),
    "irig_word2": (20, "<I"),
    "irig_word3": (24, "<I"),
    "cpu_load": (28, "<I"),
    "temperature_word": (32, "<I"),
    "bus0_packets": (36, "<I"),
    "bus0_crc_errors": (40, "<I"),
    "bus0_runts": (44, "<I"),
    "bus1_packets": (52, "<I"),
    "bus1_crc_errors": (56, "<I"),
    "bus1_runts": (60, "<I"),
    "discretes": (68, "<I"),
    "analog": (76, "<4H"),
    "timing_nics": (84, "<4B"),
    "bus0_nic_mask": (92, "<I"),
    "bus1_nic_mask": (96, "<I"),
    "nic_info_3": (144, "32s"),
    "nic_info_1": (176, "32s"),
    "nic_info_2": (208, "32s"),
    "escape_info_3": (288, "32s"),
    "escape_info_1": (320, "32s"),
    "escape_info_2": (352, "32s"),
    "fpga_version": (420, "<I"),
    "cpu0_version_1": (424, "16s"),
    "cpu0_version_2": (440, "16s"),
    "cpu1_version_1": (456, "16s"),
    "cpu1_version_2": (472, "16s"),
    "file_size": (636, "<I"),
    "media_remaining_mb": (640, "<I"),
    "media_size_mb": (644, "<I"),
    "file_name": (648, "32s"),
    "file_ext": (680, "4s"),
    "media_format_level": (684, "<I"),
    "capabilities": (688, "<B"),
    "file_name_cont": (692, "36s"),
    "stream_buffer_size": (728, "<I"),
    "stream_overflows": (732, "<I"),
    "stream_occupancy": (736, "<I"),
    "stream_max_occupancy": (740, "<I"),
    "reported_stream": (748, "<I"),
    "decode_exceed": (752, "<I"),
    "encode_exceed": (756, "<I"),
    "decode_load": (760, "<I"),
    "encode_load": (764, "<I"),
    "tx_flags": (768, "<B"),
}

# Written by the simulator itself from its clocks, unless a field of the same name is given.
IRIG_FIELDS = ("irig_word0", "irig_word1", "irig_word2", "irig_word3")

# Given in whole degrees Celsius and written as the temperature word.
TEMPERATURE_C = "temperature_c"


def temperature_word(celsius):
    """The board temperature word: 1/128 degree from 0 up; below 0, bit 0x4000 and quarter degrees in ten
    bits of two's complement from bit 5."""
    if celsius >= 0:
        return int(celsius * 128) & 0x3FFF
    return 0x4000 | ((int(celsius * 4) & 0x3FF) << 5)


def field_count(name):
    """How many numbers a numeric field holds (4 for the analog counts), 0 for a text field."""
    fmt = FIELDS[name][1]
    if fmt.endswith("s"):
        return 0
    return struct.calcsize(fmt) // struct.calcsize("<" + fmt[-1])


def parse_value(name, value):
    """A field's value from a command-line text or a JSON value: an int (0x... allowed), a list of ints
    for multi-number fields, a text for text fields. Raises ValueError for a value that does not fit."""
    if name == TEMPERATURE_C:
        celsius = int(value, 0) if isinstance(value, str) else int(value)
        if not -128 <= celsius <= 127:
            raise ValueError("temperature %d C is outside -128..127" % celsius)
        return celsius
    if name not in FIELDS:
        raise ValueError("unknown status field %r" % name)
    count = field_count(name)
    if count == 0:
        return str(value)
    if isinstance(value, str):
        value = [int(part, 0) for part in value.split(",")] if count > 1 else int(value, 0)
    if count > 1:
        if not isinstance(value, list) or len(value) != count:
            raise ValueError("field %s takes %d numbers" % (name, count))
        return [int(v) for v in value]
    return int(value)


def build_record(fields):
    """The 1,796-byte datagram with the given fields; every other byte is 0."""
    record = bytearray(RECORD_SIZE)
    fields = dict(fields)
    if TEMPERATURE_C in fields:
        fields["temperature_word"] = temperature_word(fields.pop(TEMPERATURE_C))
    for name, value in fields.items():
        offset, fmt = FIELDS[name]
        if fmt.endswith("s"):
            width = struct.calcsize(fmt)
            record[offset:offset + width] = value.encode("latin-1", "replace")[:width].ljust(width, b"\0")
        elif isinstance(value, list):
            struct.pack_into(fmt, record, offset, *value)
        else:
            struct.pack_into(fmt, record, offset, value & ((1 << (8 * struct.calcsize(fmt))) - 1))
    return bytes(record)


def from_bcd(word):
    """The number of packed BCD digits; ValueError for a nibble above 9."""
    result, scale = 0, 1
    while word:
        digit = word & 0xF
        if digit > 9:
            raise ValueError("0x%X is not BCD" % word)
        result += digit * scale
        word >>= 4
        scale *= 10
    return result


def _bcd(n):
    result, shift = 0, 0
    while n:
        result |= (n % 10) << shift
        n //= 10
        shift += 4
    return result


MICROS_PER_DAY = 86400 * 1000000
DAYS_IN_IRIG_YEAR = 366


def parse_irig(text):
    """"DDD:HH:MM:SS[.ffffff]" as microseconds since day 1, 00:00:00."""
    try:
        day, hours, minutes, seconds = text.split(":")
        whole, _, fraction = seconds.partition(".")
        micros = int((fraction + "000000")[:6]) if fraction else 0
        day, hours, minutes, whole = int(day), int(hours), int(minutes), int(whole)
    except ValueError:
        raise ValueError("IRIG time %r is not DDD:HH:MM:SS[.ffffff]" % text) from None
    if not (1 <= day <= DAYS_IN_IRIG_YEAR and hours < 24 and minutes < 60 and whole < 60):
        raise ValueError("IRIG time %r is out of range" % text)
    return (((day - 1) * 24 + hours) * 60 + minutes) * 60 * 1000000 + whole * 1000000 + micros


def irig_words(micros):
    """The four IRIG words for a time of year in microseconds (day 366 wraps to day 1)."""
    micros %= DAYS_IN_IRIG_YEAR * MICROS_PER_DAY
    day, rest = divmod(micros, MICROS_PER_DAY)
    seconds, fraction = divmod(rest, 1000000)
    minutes, seconds = divmod(seconds, 60)
    hours, minutes = divmod(minutes, 60)
    word0 = _bcd(fraction % 10000)
    word1 = _bcd(seconds) << 8 | _bcd(fraction // 10000)
    word2 = _bcd(hours) << 8 | _bcd(minutes)
    word3 = _bcd(day + 1)
    return {"irig_word0": word0, "irig_word1": word1, "irig_word2": word2, "irig_word3": word3}


def irig_micros(words):
    """The time of year in microseconds of four IRIG words, as irig_words makes them; ValueError if not BCD."""
    word0, word1, word2, word3 = (word & 0xFFFF for word in words)
    fraction = from_bcd(word1 & 0xFF) * 10000 + from_bcd(word0)
    seconds, minutes, hours, day = from_bcd(word1 >> 8), from_bcd(word2 & 0xFF), from_bcd(word2 >> 8), from_bcd(word3)
    return (((day - 1) * 24 + hours) * 60 + minutes) * 60 * 1000000 + seconds * 1000000 + fraction
