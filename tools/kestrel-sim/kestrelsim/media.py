"""The adapter's recording onto its media card, as its record commands (codes 15, 16, 20, 21) start and
stop it: a short pending phase, then per stream a file that grows, a buffer that fills and empties, and
the status fields that report it (byte 4's stream bits, byte 5's state, the media size and what is left,
one stream's file and buffer figures a datagram, named by word 748 from level 10)."""

START, STOP = 1, 2

# stream -> (byte 4 bit, name in the file name, extension, bytes a second, word 748 index)
STREAMS = {
    "ascb_raw": (0x10, "ASCB", "RAW", 2000000, 0),
    "ascb_decoded": (0x20, "ASCB", "DEC", 200000, 0),
    "a429": (0x40, "A429", "429", 25000, 1),
    "a717": (0x08, "A717", "717", 8000, 2),
}
ASCB_STREAMS = ("ascb_raw", "ascb_decoded")
# MultiRecordControl's stream mask.
MASK_STREAMS = ((0x1, "ascb_raw"), (0x2, "ascb_decoded"), (0x4, "a429"), (0x8, "a717"))

MEDIA_PRESENT = 0x80
RECORD_PENDING = 0x08
MEDIA_FULL = 0x20
RECORD_ERROR = 0x40

CAPABILITY_A717 = 0x08
CAPABILITY_MULTI_STREAM = 0x20

BUFFER_SIZE = 4194304
DEFAULT_MEDIA_MB = 7600


class MediaOptions:
    def __init__(self, pending_s=0.5, full_after=None, error_after=None):
        """full_after and error_after: seconds of recording after which the media fills or fails (None:
        never)."""
        if pending_s < 0 or (full_after is not None and full_after < 0) or (error_after is not None and error_after < 0):
            raise ValueError("recording times must not be negative")
        self.pending_s = pending_s
        self.full_after = full_after
        self.error_after = error_after


class StreamFile:
    def __init__(self, kind, adapter_id, number, since):
        bit, label, self.extension, self.rate, self.reported = STREAMS[kind]
        self.bit = bit
        self.name = "K%03d_%s_%04d" % (adapter_id, label, number)
        self.recording_from = since
        self.announced = False
        self.max_occupancy = 0

    def size(self, elapsed):
        return max(0, int((elapsed - self.recording_from) * self.rate))

    def occupancy(self, elapsed):
        """A buffer that fills and drains again every 8 s, between 10 % and 60 %."""
        phase = max(0.0, elapsed - self.recording_from) % 8.0
        share = 0.10 + 0.5 * (phase / 4.0 if phase < 4.0 else (8.0 - phase) / 4.0)
        return int(BUFFER_SIZE * share)


class Media:
    def __init__(self, adapter_id, options):
        self.id = adapter_id
        self.options = options
        self.files = {}
        self.file_number = 0
        self.state = 0
        self.written = 0
        self.recording_since = None

    def _event(self, state, elapsed, **extra):
        event = {"event": "recording", "adapter": self.id, "state": state, "streams": sorted(self.files), "t": elapsed}
        event.update(extra)
        return event

    def command(self, name, payload, elapsed, level, capabilities):
        """What a record command does; the JSON lines of the change."""
        streams, action = self._streams_of(name, payload)
        refusal = self._refusal(name, level, capabilities)
        if refusal:
            return [self._event("refused", elapsed, command=name, reason=refusal)]
        if action == START and streams:
            return self._start(streams, elapsed)
        if action == STOP:
            return self._stop(streams, elapsed)
        return [self._event("refused", elapsed, command=name, reason="action %r" % payload.get("action"))]

    @staticmethod
    def _streams_of(name, payload):
        action = payload.get("action")
        if name == "A429RecordControl":
            return ["a429"], action
        if name == "A717RecordControl":
            return ["a717"], action
        if name == "AscbRecordControl":
            if action == STOP:
                return list(ASCB_STREAMS), action
            return {1: ["ascb_raw"], 2: ["ascb_decoded"]}.get(payload.get("kind"), []), action
        if action == STOP:
            return list(STREAMS), action
        mask = payload.get("streams", 0)
        return [kind for bit, kind in MASK_STREAMS if mask & bit], action

    @staticmethod
    def _refusal(name, level, capabilities):
        if level < 4:
            return "level %d records nothing" % level
        capable = lambda bit: level >= 6 and capabilities & bit
        if name == "MultiRecordControl" and not capable(CAPABILITY_MULTI_STREAM):
            return "no multi-stream recording"
        if name == "A717RecordControl" and level >= 6 and not capable(CAPABILITY_A717):
            return "no ARINC-717 recording"
        return None

    def _start(self, streams, elapsed):
        self.state = 0
        if self.recording_since is None:
            self.recording_since = elapsed
        for kind in streams:
            # One ASCB stream at a time: raw or decoded.
            if kind in ASCB_STREAMS:
                for other in ASCB_STREAMS:
                    if other != kind:
                        self._close(other, elapsed)
            if kind not in self.files:
                self.file_number += 1
                self.files[kind] = StreamFile(kind, self.id, self.file_number, elapsed + self.options.pending_s)
        return [self._event("pending", elapsed)]

    def _close(self, kind, elapsed):
        stream = self.files.pop(kind, None)
        if stream is not None:
            self.written += stream.size(elapsed)

    def _stop(self, streams, elapsed):
        for kind in streams:
            self._close(kind, elapsed)
        if not self.files:
            self.recording_since = None
        return [self._event("stopped", elapsed)]

    def advance(self, elapsed):
        """The changes that time brings: pending streams begin, and the media fills or fails."""
        events = []
        starting = [s for s in self.files.values() if s.recording_from <= elapsed and not s.announced]
        for stream in starting:
            stream.announced = True
        if starting:
            events.append(self._event("recording", elapsed))
        if self.recording_since is not None:
            for limit, bit, state in ((self.options.full_after, MEDIA_FULL, "full"),
                                      (self.options.error_after, RECORD_ERROR, "error")):
                if limit is not None and elapsed - self.recording_since >= limit:
                    for kind in list(self.files):
                        self._close(kind, elapsed)
                    self.recording_since = None
                    self.state = bit
                    events.append(self._event(state, elapsed))
                    break
        return events

    def status_fields(self, elapsed, index, level, media_mb):
        """The fields of one status datagram: index counts the datagrams, so a level-10 adapter reports
        its recorded streams in turn."""
        pending = any(stream.recording_from > elapsed for stream in self.files.values())
        recording = sorted((s for s in self.files.values() if s.recording_from <= elapsed), key=lambda s: s.reported)
        written = self.written + sum(stream.size(elapsed) for stream in recording)
        fields = {
            "record_flags": MEDIA_PRESENT | (RECORD_PENDING if pending else 0) | self.state,
            "link_flags": sum(stream.bit for stream in recording),
            "media_size_mb": media_mb,
            "media_remaining_mb": max(0, media_mb - written // 1000000),
        }
        if not recording:
            return fields
        stream = recording[index % len(recording)] if level >= 10 else recording[0]
        occupancy = stream.occupancy(elapsed)
        stream.max_occupancy = max(stream.max_occupancy, occupancy)
        fields.update({
            "reported_stream": stream.reported,
            "file_name": stream.name,
            "file_ext": stream.extension,
            "file_size": stream.size(elapsed),
            "stream_buffer_size": BUFFER_SIZE,
            "stream_occupancy": occupancy,
            "stream_max_occupancy": stream.max_occupancy,
            "stream_overflows": 0,
        })
        return fields
