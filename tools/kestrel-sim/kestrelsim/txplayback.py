"""Host transmit playback as the adapter takes it: once a PlaybackControl command (17) with mode 0x20 has
put adapter N into host playback, the frames the host sends to 127.0.0.N:51004 (0x6200 or 0x8200 bytes)
join its transmit queue, which puts one frame a bus period (12.5 ms) onto the bus. At the queue's high
mark the adapter reports itself busy (status byte 768 bit 0x01), at its low mark no longer, and each change
goes out as a status datagram at once. A hold keeps it busy from the start until that long after the mode
command."""

import os
import socket
import struct

from . import udp

PLAYBACK_PORT = 51004
HOST_PLAYBACK_MODE = 0x20
FRAME_LENGTHS = (0x6200, 0x8200)
BUSY_FLAG = 0x01
BUS_PERIOD_S = 0.0125
DEFAULT_MARKS = (8, 2)


class PlaybackSink:
    """Adapter N's transmit queue. Every datagram on the port is one output line; the frames taken are
    appended to playback.bin in the frames folder."""

    def __init__(self, adapter, frames_out, marks=DEFAULT_MARKS, hold_s=None, port=PLAYBACK_PORT):
        self.adapter = adapter
        self.path = os.path.join(frames_out, "playback.bin")
        os.makedirs(frames_out, exist_ok=True)
        self.high, self.low = marks
        if not 0 <= self.low < self.high:
            raise ValueError("the low mark %d is not below the high mark %d" % (self.low, self.high))
        self.hold_s = hold_s
        self.hold_until = None
        self.host_playback = False
        self.queue = 0
        self.next_drain = None
        self.full = False
        self.taken = 0
        self.refused = 0
        receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        receiver.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)
        receiver.bind((adapter.address, port))
        receiver.setblocking(False)
        self.sockets = [receiver]
        # Busy before the first status goes out, so that the host never sees it free during the hold.
        adapter.tx_busy = hold_s is not None

    def close(self):
        for s in self.sockets:
            s.close()

    def on_command(self, entry, now, elapsed):
        """The mode command starts host playback (and the hold's clock); returns the output lines."""
        if entry.get("adapter") != self.adapter.id or entry.get("name") != "PlaybackControl":
            return []
        if entry.get("payload", {}).get("mode") != HOST_PLAYBACK_MODE:
            return []
        self.host_playback = True
        if self.hold_s is not None:
            self.hold_until = now + self.hold_s
        return [{"event": "tx-playback-mode", "adapter": self.adapter.id, "mono": now}] + self.advance(now, elapsed)

    def take(self, receiver, now, elapsed):
        """Every datagram waiting, as output lines."""
        records = self.advance(now, elapsed)
        for datagram in udp.waiting_datagrams(receiver):
            record = {"event": "tx-playback-frame", "adapter": self.adapter.id, "length": len(datagram),
                      "word0": struct.unpack_from("<I", datagram, 0)[0] if len(datagram) >= 4 else None,
                      "busy": self.adapter.tx_busy, "queue": self.queue, "mono": now}
            if not self.host_playback:
                record["error"] = "not in host playback"
            elif len(datagram) not in FRAME_LENGTHS:
                record["error"] = "length"
            if "error" in record:
                self.refused += 1
            else:
                self.taken += 1
                self.queue += 1
                if self.next_drain is None:
                    self.next_drain = now + BUS_PERIOD_S
                with open(self.path, "ab") as f:
                    f.write(datagram)
            records.append(record)
        return records + self.advance(now, elapsed)

    def advance(self, now, elapsed):
        """Puts onto the bus the frames owed by now and applies the marks and the hold; a change of the busy
        bit sends the status at once and is one output line."""
        while self.queue and self.next_drain is not None and self.next_drain <= now:
            self.queue -= 1
            self.next_drain = self.next_drain + BUS_PERIOD_S if self.queue else None
        if self.queue >= self.high:
            self.full = True
        elif self.queue <= self.low:
            self.full = False
        if self.hold_until is not None and now >= self.hold_until:
            self.hold_s = self.hold_until = None
        busy = self.full or self.hold_s is not None
        if busy == self.adapter.tx_busy:
            return []
        self.adapter.tx_busy = busy
        self.adapter.send_now(elapsed)
        return [{"event": "tx-busy", "adapter": self.adapter.id, "busy": busy, "queue": self.queue, "mono": now}]

    def next_due(self):
        """When the queue or the hold changes next, or None."""
        dues = [d for d in (self.next_drain, self.hold_until) if d is not None]
        return min(dues) if dues else None
