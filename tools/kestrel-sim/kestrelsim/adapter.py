"""One simulated adapter: id N sends its status (and its ARINC-429 reports) from 127.0.0.N and takes commands
on 127.0.0.N:51001, and acts on them as the adapter does: receive switches, its IRIG clock, recording,
the NIC IDs it acts as and the exceed counters."""

import socket

from . import commands, media, status

RECEIVER_BITS = 0x03
# RxSwitch request -> (byte 6 bit, set): 1 and 4 ask for the primary receiver of bus 0 and bus 1, 2 and 8
# for the backup receiver.
RX_SWITCH_REQUESTS = {1: (0x01, True), 2: (0x01, False), 4: (0x02, True), 8: (0x02, False)}
RECORD_COMMANDS = ("A429RecordControl", "AscbRecordControl", "A717RecordControl", "MultiRecordControl")
TRANSMIT_BUSY = 0x01
# From level 10 the parameter engines count the frames they could not finish in time.
EXCEED_PER_S = {"decode_exceed": 0.5, "encode_exceed": 0.2}


class SimAdapter:
    def __init__(self, adapter_id, fields, streams, period_s, status_to, command_port, irig_start_us,
                 frame_rate, status_stop_after=None, a429=None, media_options=None):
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
        self.receivers = self.fields.get("bus_flags", 0) & RECEIVER_BITS
        self.media = media.Media(adapter_id, media_options or media.MediaOptions())
        self.exceed_base = {name: self.fields.get(name, 0) for name in EXCEED_PER_S}
        self.exceed_since = 0.0
        # The changes the adapter made, as JSON lines for the log ("t": seconds since the start).
        self.events = []
        # Set while the transmit queue of host playback is full (status byte 768 bit 0x01).
        self.tx_busy = False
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

    def send_now(self, elapsed_s):
        """One status datagram out of turn, for a change the host must see at once."""
        if not self.status_stopped:
            self.status_socket.sendto(self.record(elapsed_s), self.status_to)

    def record(self, elapsed_s):
        """The status datagram for a moment elapsed_s after the start."""
        values = dict(self.fields)
        values.update(self.streams[self.sent % len(self.streams)])
        level = values.get("level", 0)
        frames = int(elapsed_s * self.frame_rate)
        values["frame_count"] = values.get("frame_count", 0) + frames
        for counter in ("bus0_packets", "bus1_packets"):
            values[counter] = values.get(counter, 0) + frames
        values["bus_flags"] = (values.get("bus_flags", 0) & ~RECEIVER_BITS) | self.receivers
        if self.tx_busy:
            values["tx_flags"] = values.get("tx_flags", 0) | TRANSMIT_BUSY
        if level >= 10:
            for name, rate in EXCEED_PER_S.items():
                values[name] = self.exceed_base[name] + int((elapsed_s - self.exceed_since) * rate)
        if level >= 4:
            self.events += self.media.advance(elapsed_s)
            recorded = self.media.status_fields(elapsed_s, self.sent, level,
                                                values.get("media_size_mb", media.DEFAULT_MEDIA_MB))
            for name in ("record_flags", "link_flags"):
                values[name] = values.get(name, 0) | recorded.pop(name)
            values.update(recorded)
        for name, value in status.irig_words(self.irig_start_us + int(elapsed_s * 1000000)).items():
            values.setdefault(name, value)
        return status.build_record(values)

    def on_command(self, entry, elapsed_s):
        """What a received command changes; each change is one event."""
        name = entry.get("name")
        payload = entry.get("payload", {})
        if name == "RxSwitch":
            self._switch_receiver(payload.get("value"), elapsed_s)
        elif name == "SetTime":
            self._set_time(payload, elapsed_s)
        elif name == "NicIds":
            self._set_nic_ids(payload, elapsed_s)
        elif name == "ExceedClear":
            self.exceed_base = {counter: 0 for counter in EXCEED_PER_S}
            self.exceed_since = elapsed_s
            self.events.append({"event": "exceed-cleared", "adapter": self.id, "t": elapsed_s})
        elif name in RECORD_COMMANDS:
            self.events += self.media.command(name, payload, elapsed_s, self.fields.get("level", 0),
                                              self.fields.get("capabilities", 0))

    def take_events(self):
        events, self.events = self.events, []
        return events

    def _switch_receiver(self, value, elapsed_s):
        request = RX_SWITCH_REQUESTS.get(value)
        if request is None:
            self.events.append({"event": "rx-switch-refused", "adapter": self.id, "value": value, "t": elapsed_s})
            return
        bit, primary = request
        self.receivers = (self.receivers | bit) if primary else (self.receivers & ~bit)
        self.events.append({"event": "rx-switch", "adapter": self.id, "value": value, "bus_flags": self.receivers,
                            "t": elapsed_s})

    def _set_nic_ids(self, payload, elapsed_s):
        # The masks the adapter acts as, reported back in status bytes 92 and 96.
        self.fields["bus0_nic_mask"] = payload.get("bus0_mask", 0)
        self.fields["bus1_nic_mask"] = payload.get("bus1_mask", 0)
        self.events.append({"event": "nic-ids", "adapter": self.id, "bus0_mask": self.fields["bus0_nic_mask"],
                            "bus1_mask": self.fields["bus1_nic_mask"], "t": elapsed_s})

    def _set_time(self, payload, elapsed_s):
        try:
            hours_minutes = payload["hours_minutes"]
            hours, minutes = status.from_bcd(hours_minutes >> 8), status.from_bcd(hours_minutes & 0xFF)
            day, seconds = status.from_bcd(payload["day"]), status.from_bcd(payload["seconds"] >> 8)
            text = "%03d:%02d:%02d:%02d" % (day, hours, minutes, seconds)
            target_us = status.parse_irig(text)
        except (KeyError, ValueError) as error:
            self.events.append({"event": "time-refused", "adapter": self.id, "reason": str(error), "t": elapsed_s})
            return
        self.irig_start_us = target_us - int(elapsed_s * 1000000)
        self.events.append({"event": "time-set", "adapter": self.id, "irig": text, "t": elapsed_s})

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
