"""ARINC-429 of one adapter: the receive channels' label reports sent to UDP 51012 + n each poll period of
a channel that A429RxControl activates, and the transmit channels that A429TxControl and A429TxData
define, looped back onto receive channels where asked."""

import struct

BASE_PORT = 51012
RX_CHANNELS = 4
TX_CHANNELS = 2
MAX_PAIRS = 383
MAX_DATAGRAM = 3072
FIELD_MASK = 0x7FFFF
# A high-speed bus: 100 kbit/s, 32 bits a word and a gap of 4.
FULL_BUS_WORDS_PER_S = 2778

# Reports are made at the poll period's own times, so a period equal to it is due at every one of them.
DUE_SLACK_S = 1e-6

FLAG_ACTIVE = 0x01
FLAG_CHANNEL_CONFIG = 0x10
FLAG_SLOT_COUNT = 0x20

BAD_DATAGRAMS = {
    # under 4 bytes, without any pair
    "short": b"\x01\x00\x00",
    "empty": b"",
    # over the receiver's 3,072 bytes
    "long": struct.pack("<I", MAX_PAIRS) + bytes(MAX_DATAGRAM - 3),
    # N claims 1,000 pairs where one came: label 377 (octal), word 0xFF
    "overclaim": struct.pack("<III", 1000, 0xFF, 0),
}


def label_number(value):
    """A label as JSON gives it: an octal text ("132") or a number."""
    number = int(value, 8) if isinstance(value, str) else int(value)
    if not 0 <= number <= 0xFF:
        raise ValueError("label %r is not 000..377 octal" % value)
    return number


def parity_bit(word, parity):
    """Bit 31 for "odd" (the whole word has an odd number of ones) or "even"; None leaves it 0."""
    ones = bin(word & 0x7FFFFFFF).count("1")
    if parity == "odd":
        return 0 if ones % 2 else 1 << 31
    if parity == "even":
        return 1 << 31 if ones % 2 else 0
    return 0


class Label:
    """One label an adapter reports on a receive channel: its word (label, SDI, data field, SSM, parity),
    the data fixed or ramping by a step at each report, its period, and when it falls silent."""

    def __init__(self, spec):
        self.label = label_number(spec["label"])
        self.sdi = int(spec.get("sdi", 0)) & 3
        self.ssm = int(spec.get("ssm", 0)) & 3
        self.field = int(spec.get("data", 0)) & FIELD_MASK
        self.ramp = int(spec.get("ramp", 0))
        self.parity = spec.get("parity")
        self.period_us = int(float(spec.get("period_ms", 50)) * 1000)
        self.stop_after = spec.get("stop_after")
        self.next_due = 0.0

    def word(self):
        word = self.label | self.sdi << 8 | self.field << 10 | self.ssm << 29
        return word | parity_bit(word, self.parity)

    def pairs_due(self, now, active_for):
        """The (word, period) pairs this label owes by now: none once it has fallen silent."""
        if self.stop_after is not None and active_for >= float(self.stop_after):
            return []
        if now + DUE_SLACK_S < self.next_due:
            return []
        self.next_due = now + self.period_us / 1e6
        pair = (self.word(), self.period_us)
        self.field = (self.field + self.ramp) & FIELD_MASK
        return [pair]


class RxChannel:
    def __init__(self, spec):
        self.labels = [Label(entry) for entry in spec.get("labels", [])]
        self.full_bus = float(spec.get("full_bus", 0))
        self.burst = int(spec.get("burst", 0))
        self.bad = list(spec.get("bad", []))
        for kind in self.bad:
            if kind not in BAD_DATAGRAMS:
                raise ValueError("bad datagram %r is not one of %s" % (kind, ", ".join(BAD_DATAGRAMS)))
        self.poll_s = None
        self.active_since = None
        self.polls = 0
        self.bus_words = 0
        if "poll_ms" in spec:
            self.poll_s = float(spec["poll_ms"]) / 1000.0

    def activate(self, poll_us, now):
        # A poll rate below 1 ms (0 from a rate under a microsecond) is taken as 1 ms.
        self.poll_s = max(poll_us, 1000) / 1e6
        if self.active_since is None:
            self.active_since = now
            self.polls = 0
            self.bus_words = 0

    def deactivate(self):
        self.active_since = None

    def next_due(self):
        if self.active_since is None:
            return None
        return self.active_since + self.polls * self.poll_s

    def full_bus_pairs(self, elapsed):
        """Words of a bus loaded full_bus times over a full high-speed bus, owed by elapsed seconds."""
        owed = int(elapsed * FULL_BUS_WORDS_PER_S * self.full_bus) - self.bus_words
        # Each of the 256 labels comes round once every 256 words.
        period_us = int(256 * 1e6 / (FULL_BUS_WORDS_PER_S * self.full_bus))
        pairs = [((k & 0xFF) | ((k >> 8) & FIELD_MASK) << 10, period_us)
                 for k in range(self.bus_words, self.bus_words + owed)]
        self.bus_words += owed
        return pairs


def datagrams_of(pairs):
    """The pairs in datagrams of at most 383 pairs each (one datagram with N = 0 when there are none)."""
    chunks = [pairs[i:i + MAX_PAIRS] for i in range(0, len(pairs), MAX_PAIRS)] or [[]]
    datagrams = []
    for chunk in chunks:
        body = b"".join(struct.pack("<II", word & 0xFFFFFFFF, period & 0xFFFFFFFF) for word, period in chunk)
        datagrams.append(struct.pack("<I", len(chunk)) + body)
    return datagrams


class TxChannel:
    def __init__(self):
        self.active = False
        self.speed_low = False
        self.master_rate_us = 0
        self.word_gap = 0
        self.slot_count = 0
        self.slots = {}
        self.next_due = {}

    def record(self):
        return {"active": self.active, "low_speed": self.speed_low, "master_rate_us": self.master_rate_us,
                "word_gap": self.word_gap, "slot_count": self.slot_count,
                "slots": {str(slot): {"word": word, "rate_multiple": multiple}
                          for slot, (word, multiple) in sorted(self.slots.items())}}

    def words_due(self, now):
        """The (word, period) of each transmitting slot whose period has come round. A rate multiple of 0
        is taken as 1."""
        if not self.active:
            return []
        due = []
        for slot in range(self.slot_count):
            if slot not in self.slots:
                continue
            word, multiple = self.slots[slot]
            period_us = max(multiple, 1) * max(self.master_rate_us, 1)
            if now + DUE_SLACK_S >= self.next_due.get(slot, 0.0):
                self.next_due[slot] = now + period_us / 1e6
                due.append((word, period_us))
        return due


class A429Adapter:
    """The adapter's four receive and two transmit channels; it sends from the adapter's own address."""

    def __init__(self, adapter_id, spec, to_host, base_port):
        self.id = adapter_id
        self.to_host = to_host
        self.base_port = base_port
        rx = spec.get("rx", {})
        self.rx = [RxChannel(rx.get(str(n), {})) for n in range(RX_CHANNELS)]
        self.tx = [TxChannel() for _ in range(TX_CHANNELS)]
        self.loops = {}
        for t, n in spec.get("loop", {}).items():
            if int(t) not in range(TX_CHANNELS) or int(n) not in range(RX_CHANNELS):
                raise ValueError("adapter %d: loop TX%s to RX%s is not TX0..1 to RX0..3" % (adapter_id, t, n))
            self.loops[int(n)] = int(t)
        self.sent = 0

    def start(self, now):
        """Channels given a poll period in the JSON file report from the start."""
        for channel in self.rx:
            if channel.poll_s is not None:
                channel.activate(int(channel.poll_s * 1e6), now)

    def handle(self, entry, now):
        """Takes one decoded command; the events it gives, as JSON records."""
        name, payload = entry.get("name"), entry.get("payload", {})
        if name == "A429RxControl" and payload.get("channel", 99) < RX_CHANNELS:
            channel = self.rx[payload["channel"]]
            if payload["flags"] & FLAG_CHANNEL_CONFIG:
                if payload["flags"] & FLAG_ACTIVE:
                    channel.activate(payload["poll_rate_us"], now)
                else:
                    channel.deactivate()
            return []
        if name == "A429TxControl" and payload.get("channel", 99) < TX_CHANNELS:
            channel = self.tx[payload["channel"]]
            flags = payload["flags"]
            if flags & FLAG_CHANNEL_CONFIG:
                channel.active = bool(flags & FLAG_ACTIVE)
                channel.speed_low = bool(flags & 0x08)
                channel.master_rate_us = payload["master_rate_us"]
                channel.word_gap = payload["word_gap"]
            # The slot count is taken only with its own flag: a configuration leaves the words defined.
            if flags & FLAG_SLOT_COUNT:
                channel.slot_count = payload["slot_count"]
            return [self._tx_event(payload["channel"], "control", now)]
        if name == "A429TxData" and payload.get("channel", 99) < TX_CHANNELS:
            channel = self.tx[payload["channel"]]
            channel.slots[payload["slot"]] = (payload["word"], payload["rate_multiple"])
            channel.next_due.pop(payload["slot"], None)
            return [self._tx_event(payload["channel"], "data", now)]
        return []

    def _tx_event(self, t, change, now):
        record = {"event": "a429-tx", "mono": now, "adapter": self.id, "channel": t, "change": change}
        record.update(self.tx[t].record())
        return record

    def next_due(self):
        dues = [d for d in (channel.next_due() for channel in self.rx) if d is not None]
        return min(dues) if dues else None

    def send_owed(self, sock, now):
        """Sends every report owed by now on each active receive channel, each made at its own poll time."""
        for n, channel in enumerate(self.rx):
            destination = (self.to_host, self.base_port + n)
            while channel.active_since is not None and channel.next_due() <= now:
                first = channel.polls == 0
                tick = channel.next_due()
                channel.polls += 1
                for datagram in self._report(n, channel, tick):
                    sock.sendto(datagram, destination)
                    self.sent += 1
                if first:
                    for datagram in [BAD_DATAGRAMS[kind] for kind in channel.bad]:
                        sock.sendto(datagram, destination)
                    for _ in range(channel.burst):
                        for datagram in self._report(n, channel, tick, fresh=False):
                            sock.sendto(datagram, destination)
                            self.sent += 1

    def _report(self, n, channel, now, fresh=True):
        elapsed = now - channel.active_since
        pairs = []
        for label in channel.labels:
            if fresh:
                pairs += label.pairs_due(now, elapsed)
            else:
                pairs.append((label.word(), label.period_us))
        if fresh and channel.full_bus > 0:
            pairs += channel.full_bus_pairs(elapsed)
        if fresh and n in self.loops:
            pairs += self.tx[self.loops[n]].words_due(now)
        return datagrams_of(pairs)
