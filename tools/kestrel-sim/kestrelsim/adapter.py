"""One simulated adapter: id N sends its status (and its ARINC-429 reports) from 127.0.0.N and takes commands
on 127.0.0.N:51001, and acts on them as the adapter does: receive switches, its IRIG clock, recording,
the NIC IDs it acts as, the exceed counters, playback from its media card and a reset, after which it is
silent for its restart time (no status, no command taken, no FTP) and comes back with recording and
playback stopped."""

import socket
import struct
import threading
import time

from . import cardplayback, commands, media, status

RECEIVER_BITS = 0x03
# RxSwitch request -> (byte 6 bit, set): 1 and 4 ask for the primary receiver of bus 0 and bus 1, 2 and 8
# for the backup receiver.
RX_SWITCH_REQUESTS = {1: (0x01, True), 2: (0x01, False), 4: (0x02, True), 8: (0x02, False)}
RECORD_COMMANDS = ("A429RecordControl", "AscbRecordControl", "A717RecordControl", "MultiRecordControl")
TRANSMIT_BUSY = 0x01
# Linux's SO_TIMESTAMPNS (also the control message's type), which Python's socket module does not name: the
# kernel stamps each datagram with the wall-clock time it reached the socket.
SO_TIMESTAMPNS = 35
TIMESPEC = struct.Struct("@qq")
# From level 10 the parameter engines count the frames they could not finish in time.
EXCEED_PER_S = {"decode_exceed": 0.5, "encode_exceed": 0.2}


class SimAdapter:
    def __init__(self, adapter_id, fields, streams, period_s, status_to, command_port, irig_start_us,
                 frame_rate, status_stop_after=None, a429=None, media_options=None, card=None, restart_s=0.0,
                 frames_to=("127.0.0.1", 51008), frames_layout="eascb"):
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
        # The media card (card.MediaCard) and its playback, or None.
        self.card = card
        self.playback = cardplayback.CardPlayback(adapter_id, card, frames_to, frames_layout) if card else None
        if restart_s < 0:
            raise ValueError("adapter %d: the restart time must not be negative" % adapter_id)
        self.restart_s = restart_s
        # Set on the FTP service's thread when it accepted a SITE Reset; taken by the main loop.
        self._restart_request = threading.Event()
        self.wake = None
        # The monotonic time until which the adapter restarts, or None.
        self.silent_until = None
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
        self.command_socket.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)

    def close(self):
        self.status_socket.close()
        self.command_socket.close()
        if self.playback is not None:
            self.playback.stop("exit", 0)

    def next_due(self, start):
        """The monotonic time of the next status datagram owed, or None once the status has stopped."""
        if self.status_stopped:
            return None
        return start + self.sent * self.period_s

    def send_owed(self, start, now):
        """Sends every datagram owed since start (paced by the schedule, not by the sleeps, so the rate
        never drifts; none while the adapter restarts); returns True when the status stopped during this
        call."""
        while not self.status_stopped and start + self.sent * self.period_s <= now:
            due_s = self.sent * self.period_s
            if self.status_stop_after is not None and due_s >= self.status_stop_after:
                self.status_stopped = True
                return True
            if not self.restarting(start + due_s):
                self.status_socket.sendto(self.record(due_s), self.status_to)
            self.sent += 1
        return False

    def send_now(self, elapsed_s):
        """One status datagram out of turn, for a change the host must see at once."""
        if not self.status_stopped and not self.restarting(time.monotonic()):
            self.status_socket.sendto(self.record(elapsed_s), self.status_to)

    # --- the reset

    def restarting(self, now):
        return self.silent_until is not None and now < self.silent_until

    def available(self):
        """Whether the adapter serves FTP now (any thread)."""
        return not self.restarting(time.monotonic())

    def request_restart(self):
        """A SITE Reset accepted by the FTP service (on its thread): the main loop restarts the adapter."""
        self._restart_request.set()
        if self.wake is not None:
            self.wake()

    def take_restart_request(self, now, elapsed_s):
        """The restart an FTP reset asked for, begun now; its JSON lines."""
        if not self._restart_request.is_set():
            return []
        self._restart_request.clear()
        return self.restart("SITE Reset", now, elapsed_s)

    def restart(self, reason, now, elapsed_s):
        """Recording and playback end, and the adapter is silent for its restart time."""
        self.silent_until = now + self.restart_s
        events = [{"event": "restarting", "adapter": self.id, "reason": reason, "seconds": self.restart_s,
                   "t": elapsed_s}]
        if self.media.files:
            events += self.media.command("MultiRecordControl", {"action": media.STOP}, elapsed_s, 255, 255)
        if self.playback is not None:
            events += self.playback.stop("restart", elapsed_s)
        return events

    def advance(self, now, elapsed_s):
        """The frames of a playback owed by now, and the end of a restart; their JSON lines."""
        events = []
        if self.silent_until is not None and now >= self.silent_until:
            self.silent_until = None
            events.append({"event": "restarted", "adapter": self.id, "t": elapsed_s})
        if self.playback is not None:
            events += self.playback.send_owed(elapsed_s)
        return events

    def next_advance(self, start):
        """The monotonic time of the next change advance() makes, or None."""
        dues = [self.silent_until] if self.silent_until is not None else []
        if self.playback is not None and self.playback.next_due() is not None:
            dues.append(start + self.playback.next_due())
        return min(dues) if dues else None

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
        if self.card is not None:
            values.update(self.card.status_fields(values))
            values.update(self.playback.status_fields(values, elapsed_s))
        for name, value in status.irig_words(self.irig_start_us + int(elapsed_s * 1000000)).items():
            values.setdefault(name, value)
        return status.build_record(values)

    def on_command(self, entry, elapsed_s):
        """What a received command changes; each change is one event. A restarting adapter takes none."""
        name = entry.get("name")
        payload = entry.get("payload", {})
        now = time.monotonic()
        if self.restarting(now):
            self.events.append({"event": "command-ignored", "adapter": self.id, "name": name, "t": elapsed_s})
        elif name == "AdapterReset":
            self.events += self.restart("AdapterReset", now, elapsed_s)
        elif name in ("PlaybackControl", "SwitchToLiveMode") and self.playback is not None:
            self.events += self.playback.command(name, payload, elapsed_s)
        elif name == "RxSwitch":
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
        """Every command datagram waiting, decoded, with its sender and, as "mono", when it reached the socket
        on the monotonic clock: a simulator that comes to its socket late still tells the times apart."""
        taken = []
        while True:
            try:
                datagram, ancillary, _, sender = self.command_socket.recvmsg(65536, socket.CMSG_SPACE(TIMESPEC.size))
            except BlockingIOError:
                return taken
            entry = {"adapter": self.id, "from": "%s:%d" % sender}
            arrived = _arrival(ancillary)
            if arrived is not None:
                entry["mono"] = arrived
            entry.update(commands.decode(datagram))
            entry["bytes"] = datagram.hex()
            taken.append(entry)


def _arrival(ancillary):
    """The kernel's wall-clock stamp of a datagram, moved onto the monotonic clock; None without one."""
    for level, kind, data in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(data) >= TIMESPEC.size:
            seconds, nanoseconds = TIMESPEC.unpack_from(data)
            return time.monotonic() - (time.time() - (seconds + nanoseconds / 1e9))
    return None
