"""Live ASCB-D transmission as the adapter plays it: triggers (a u32 frame number) from 127.0.0.N to the
host's trigger port of each bus, paced by the monotonic clock, and the 12,288-byte frames the host sends
back taken on 127.0.0.N at the adapter's frame port of that bus."""

import json
import os
import socket
import struct
import time

from . import udp

DEFAULT_TRIGGER_PORTS = (51009, 51010)
DEFAULT_FRAME_PORTS = (51004, 51005)


class TriggerError(ValueError):
    pass


def read_steps(text):
    """The trigger steps of a JSON list, given inline or as a file name. A step names its bus (0 or 1) and
    a frame "number", or a run ("first", "count"); "length" sends the number's 4 little-endian bytes cut or
    zero-padded to that many bytes, "from" sends it from another local address."""
    if not text.lstrip().startswith("["):
        with open(text, encoding="utf-8") as f:
            text = f.read()
    steps = []
    for step in json.loads(text):
        if step.get("bus") not in (0, 1):
            raise TriggerError("a trigger step needs bus 0 or 1: %r" % step)
        numbers = range(step["first"], step["first"] + step["count"]) if "first" in step else [step["number"]]
        for number in numbers:
            steps.append(dict(step, number=number & 0xFFFFFFFF))
    return steps


def trigger_datagram(step):
    data = struct.pack("<I", step["number"])
    length = step.get("length", 4)
    return (data + bytes(max(0, length - 4)))[:length]


class TransmitPeer:
    """Adapter N's side of live transmission: sends the steps at the rate (0: as fast as they go) and takes
    every frame the host sends to its frame ports, writing one JSON line each and appending its bytes to
    bus0.bin / bus1.bin of the frames folder when one is given."""

    def __init__(self, adapter_id, steps, rate, host, trigger_ports, frame_ports, frames_out=None):
        self.adapter_id = adapter_id
        self.address = "127.0.0.%d" % adapter_id
        self.steps = steps
        self.rate = rate
        self.host = host
        self.trigger_ports = trigger_ports
        self.sent = 0
        self.sent_at = {}
        self.senders = {}
        self.frames_out = frames_out
        if frames_out:
            os.makedirs(frames_out, exist_ok=True)
        self.frame_sockets = []
        for port in frame_ports:
            receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            receiver.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)
            receiver.bind((self.address, port))
            receiver.setblocking(False)
            self.frame_sockets.append(receiver)

    def close(self):
        for s in self.frame_sockets + list(self.senders.values()):
            s.close()

    @property
    def done(self):
        return self.sent >= len(self.steps)

    def next_due(self, start):
        if self.done:
            return None
        return start if self.rate <= 0 else start + self.sent / self.rate

    def sender(self, address):
        if address not in self.senders:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((address, 0))
            self.senders[address] = s
        return self.senders[address]

    def send_owed(self, start, now):
        """Sends the steps owed by now; True once the last has gone."""
        while not self.done and (self.rate <= 0 or start + self.sent / self.rate <= now):
            step = self.steps[self.sent]
            self.sent_at[(step["bus"], step["number"])] = time.monotonic()
            self.sender(step.get("from", self.address)).sendto(
                trigger_datagram(step), (self.host, self.trigger_ports[step["bus"]]))
            self.sent += 1
        return self.done

    def take_frames(self, receiver):
        """Every frame waiting on one of the frame sockets, as output records."""
        bus = self.frame_sockets.index(receiver)
        records = []
        for datagram in udp.waiting_datagrams(receiver):
            now = time.monotonic()
            word0 = struct.unpack_from("<I", datagram, 0)[0] if len(datagram) >= 4 else None
            sent = self.sent_at.get((bus, word0))
            if self.frames_out:
                with open(os.path.join(self.frames_out, "bus%d.bin" % bus), "ab") as f:
                    f.write(datagram)
            records.append({"event": "frame", "adapter": self.adapter_id, "bus": bus, "word0": word0,
                            "length": len(datagram), "mono": now,
                            "latency_us": None if sent is None else round((now - sent) * 1e6, 1)})
        return records
