"""One simulated adapter: id N sends its status (and its ARINC-429 reports) from 127.0.0.N and takes commands
on 127.0.0.N:51001."""

import socket

from . import commands, status


class SimAdapter:
    def __init__(self, adapter_id, fields, streams, period_s, status_to, command_port, irig_start_us,
                 frame_rate, status_stop_after=None, a429=None):
        if not 1 <= adapter_id <= 254:
            raise ValueError("adapter id %d is not 1..254" % adapter_id)
        self.id = adapter_id
        self.address = "127.0.0.%d" % adapter_id
        self.fields = dict(fields)
        # Status datagrams report these in turn, each overlaid on the fields (a level-10 adapter reports
        # its recording streams one after another).
        self.streams = [dict(s) for s in streams] or [{}]
        self.period_s = period_s
        self.status_to = status_to
        self.irig_start_us = irig_start_us
        self.frame_rate = frame_rate
        self.status_stop_after = status_stop_after
        # The adapter's ARINC-429 channels (a429.A429Adapter), or None.
        self.a429 = a429
        self.sent = 0
        self.status_stopped = False
        self.status_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.status_socket.bind((self.address, 0))
        self.command_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.command_socket.bind((self.address, command_port))
        self.command_socket.setblocking(False)

    def close(self):
        self.status_socket.close()
        self.command_socket.close()

    def next_due(self, start):
        """The monotonic time of the next status datagram owed, or None once the status has stopped."""
        if self.status_stopped:
            return None
        return start + self.sent * self.period_s

    def send_owed(self, start, now):
        """Sends every datagram owed since start (paced by the schedule, not by the sleeps, so the rate
        never drifts); returns True when the status stopped during this call."""
        while not self.status_stopped and start + self.sent * self.period_s <= now:
            due_s = self.sent * self.period_s
            if self.status_stop_after is not None and due_s >= self.status_stop_after:
                self.status_stopped = True
                return True
            self.status_socket.sendto(self.record(due_s), self.status_to)
            self.sent += 1
        return False

    def record(self, elapsed_s):
        """The status datagram for a moment elapsed_s after the start."""
        values = dict(self.fields)
        values.update(self.streams[self.sent % len(self.streams)])
        values["frame_count"] = values.get("frame_count", 0) + int(elapsed_s * self.frame_rate)
        for name, value in status.irig_words(self.irig_start_us + int(elapsed_s * 1000000)).items():
            values.setdefault(name, value)
        return status.build_record(values)

    def take_commands(self):
        """Every command datagram waiting, decoded, with its sender."""
        taken = []
        while True:
            try:
                datagram, sender = self.command_socket.recvfrom(65536)
            except BlockingIOError:
                return taken
            entry = {"adapter": self.id, "from": "%s:%d" % sender}
            entry.update(commands.decode(datagram))
            entry["bytes"] = datagram.hex()
            taken.append(entry)
