"""Parameter blocks as an adapter's own transmit engine takes them: adapter N listens on 127.0.0.N at each
bus's base port + b for blocks 0..31 and decodes every datagram by this module's table of the block."""

import socket
import struct
import time

from . import udp

DEFAULT_BASE_PORTS = (51100, 51200)
BLOCKS = 32
SLOTS = 256

# The 1,292-byte block, little-endian: (field, offset, struct format).
BLOCK_LAYOUT = (
    ("length", 0, "<I"),       # always 1292
    ("reserved4", 4, "<I"),    # always 0
    ("values", 8, "<256I"),    # value word of channel 256 b + s
    ("statuses", 1032, "256B"),  # status byte of channel 256 b + s
    ("reserved1288", 1288, "<I"),
)
BLOCK_BYTES = 1292


def decode_block(datagram):
    """The fields of a block, or None when the datagram is not 1,292 bytes."""
    if len(datagram) != BLOCK_BYTES:
        return None
    fields = {}
    for name, offset, layout in BLOCK_LAYOUT:
        values = struct.unpack_from(layout, datagram, offset)
        fields[name] = values if len(values) > 1 else values[0]
    return fields


def block_record(adapter_id, bus, block, port, datagram, now):
    """The output line of one datagram: the slots in use (value or status not 0) as [value, status], or
    the error that keeps it from being a block ("length": not 1,292 bytes or its length word not 1292;
    "header": a reserved word not 0)."""
    record = {"event": "param-block", "adapter": adapter_id, "bus": bus, "block": block, "port": port,
              "length": len(datagram), "mono": now}
    fields = decode_block(datagram)
    if fields is None or fields["length"] != BLOCK_BYTES:
        record["error"] = "length"
        return record
    if fields["reserved4"] != 0 or fields["reserved1288"] != 0:
        record["error"] = "header"
    record["slots"] = {str(s): [fields["values"][s], fields["statuses"][s]] for s in range(SLOTS)
                       if fields["values"][s] or fields["statuses"][s]}
    return record


class ParamBlockSink:
    """Adapter N's block ports: every datagram taken is one output record; the counts go into the exit
    record."""

    def __init__(self, adapter_id, base_ports):
        self.adapter_id = adapter_id
        self.address = "127.0.0.%d" % adapter_id
        self.taken = 0
        self.length_errors = 0
        self.sockets = {}
        try:
            for bus, base in enumerate(base_ports):
                for block in range(BLOCKS):
                    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    receiver.bind((self.address, base + block))
                    receiver.setblocking(False)
                    self.sockets[receiver] = (bus, block, base + block)
        except OSError:
            self.close()
            raise

    def close(self):
        for receiver in self.sockets:
            receiver.close()
        self.sockets = {}

    def take(self, receiver):
        bus, block, port = self.sockets[receiver]
        records = []
        for datagram in udp.waiting_datagrams(receiver):
            record = block_record(self.adapter_id, bus, block, port, datagram, time.monotonic())
            self.taken += 1
            if record.get("error") == "length":
                self.length_errors += 1
            records.append(record)
        return records
