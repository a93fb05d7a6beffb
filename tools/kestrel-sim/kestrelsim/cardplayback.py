"""Raw playback from the adapter's media card: a PlaybackControl command (17) with mode 1 (receive) or 16
(transmit) plays the named recording of the selected card as the adapter's own ASCB-D frames to the frame
port, from its first frame at or after the command's start time, at the bus rate. For a moment it seeks
(status byte 6 bit 0x80 beside the playback bit), then plays (bit 0x04 receive, 0x08 transmit), the
recording's name, extension and size in the status; mode 4, SwitchToLiveMode (23), the recording's end
or a restart stop it."""

import os

from . import frames, status

RX_MODE, TX_MODE, STOP_MODE = 1, 16, 4
RX_BIT, TX_BIT, SEEK_BIT = 0x04, 0x08, 0x80
SEEK_S = 0.3
NAME_WIDTH, CONTINUATION_WIDTH, EXTENSION_WIDTH = 32, 36, 4


def start_time_us(day_word, second_word):
    """The start point of the command's two BCD words as microseconds of the year; ValueError if not BCD."""
    day, hours, minutes = status.from_bcd(day_word >> 16), status.from_bcd((day_word >> 8) & 0xFF), \
        status.from_bcd(day_word & 0xFF)
    seconds, micros = status.from_bcd(second_word >> 24), status.from_bcd(second_word & 0xFFFFFF)
    return status.parse_irig("%03d:%02d:%02d:%02d" % (day, hours, minutes, seconds)) + micros


class CardPlayback:
    def __init__(self, adapter_id, card, to, layout, rate=80.0):
        self.id = adapter_id
        self.card = card
        self.to = to
        self.layout = layout
        self.rate = rate
        self.playing = None

    def _event(self, event, elapsed, **fields):
        return dict({"event": event, "adapter": self.id, "t": elapsed}, **fields)

    def command(self, name, payload, elapsed):
        """What a PlaybackControl or SwitchToLiveMode command does; the JSON lines of the change."""
        mode = payload.get("mode") if name == "PlaybackControl" else STOP_MODE
        if mode == STOP_MODE:
            return self.stop("command" if name == "PlaybackControl" else "live mode", elapsed)
        if mode not in (RX_MODE, TX_MODE):
            return []
        events = self.stop("replaced", elapsed)
        recording = payload.get("name", "")
        path = os.path.join(self.card.selected_folder(), os.path.basename(recording))
        if not os.path.isfile(path):
            return events + [self._event("playback-refused", elapsed, name=recording, reason="no such recording")]
        try:
            start_us = start_time_us(payload.get("day_word", 0), payload.get("second_word", 0))
            source = frames.read_recording(path)
            first = next((k for k, f in enumerate(source) if status.irig_micros(f.header[4:8]) >= start_us), None)
        except (ValueError, OSError) as error:
            return events + [self._event("playback-refused", elapsed, name=recording, reason=str(error))]
        if first is None:
            return events + [self._event("playback-refused", elapsed, name=recording, reason="starts after its end")]
        stem, dot, extension = recording.rpartition(".")
        self.playing = {
            "bit": RX_BIT if mode == RX_MODE else TX_BIT,
            "from": elapsed + SEEK_S,
            "streamer": frames.FrameStreamer(self.id, source[first:], self.layout, None, self.rate,
                                             len(source) - first, self.to, 0),
            "fields": {"file_name": (stem if dot else recording)[:NAME_WIDTH],
                       "file_name_cont": (stem if dot else recording)[NAME_WIDTH:NAME_WIDTH + CONTINUATION_WIDTH],
                       "file_ext": extension[:EXTENSION_WIDTH] if dot else "",
                       "file_size": os.path.getsize(path)},
        }
        return events + [self._event("playback", elapsed, mode=mode, name=recording, first_frame=source[first].number,
                                     frames=len(source) - first)]

    def stop(self, reason, elapsed):
        if self.playing is None:
            return []
        streamer = self.playing["streamer"]
        streamer.close()
        self.playing = None
        return [self._event("playback-stopped", elapsed, reason=reason, sent=streamer.sent)]

    def status_fields(self, values, elapsed):
        """The playback's part of a status datagram, laid over the values so far."""
        if self.playing is None:
            return {}
        seeking = SEEK_BIT if elapsed < self.playing["from"] else 0
        return dict(self.playing["fields"], bus_flags=values.get("bus_flags", 0) | self.playing["bit"] | seeking)

    def next_due(self):
        """Elapsed seconds of the next frame owed, or None."""
        if self.playing is None:
            return None
        return self.playing["streamer"].next_due(self.playing["from"])

    def send_owed(self, elapsed):
        """The frames owed by now; the JSON lines of an end."""
        if self.playing is None or elapsed < self.playing["from"]:
            return []
        if self.playing["streamer"].send_owed(self.playing["from"], elapsed):
            return self.stop("end", elapsed)
        return []
