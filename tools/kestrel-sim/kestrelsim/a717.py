"""ARINC-717 sub-frames as an adapter sends them once told to by an A717RxControl command: one datagram
a sub-frame, a 16-byte header and then the sub-frame's words (16-bit little-endian, word 1 the sync
word), from 127.0.0.N to the host's receive port; lost sync and noise on demand."""

import json
import random
import socket
import struct
import time

from .stream import Streamer

HEADER_BYTES = 16
MAX_WORDS = 8192
SYNC_WORDS = (0x247, 0x5B8, 0xA47, 0xDB8)
LOST_SYNC_WORD = 0xFFF  # octal 7777: none of the four
NOISE_WORD = 0xFFF
NOISE_KINDS = ("short", "random", "foreign")
DEFAULT_TO = ("127.0.0.1", 51016)
DEFAULT_FOREIGN_FROM = 200
START, STOP = 1, 2


class A717Error(ValueError):
    pass


def pattern_word(k, n):
    """Word n of the k-th sub-frame sent (both counted as the help says) when no words file names it."""
    return (37 * n + 101 * k) % 4096


def read_words(path):
    """The words file: {"all" | "1".."4": {"<word>": value | [values]}} as {0..4: {word: [values]}}."""
    with open(path, encoding="utf-8") as f:
        raw = json.load(f)
    if not isinstance(raw, dict):
        raise A717Error("%s: an object of sub-frames" % path)
    table = {}
    for key, words in raw.items():
        sub_frame = 0 if key == "all" else int(key) if key in ("1", "2", "3", "4") else None
        if sub_frame is None or not isinstance(words, dict):
            raise A717Error("%s: %r is not \"all\" or 1..4 with an object of words" % (path, key))
        entry = table.setdefault(sub_frame, {})
        for word, value in words.items():
            values = value if isinstance(value, list) else [value]
            if not word.isdigit() or not 2 <= int(word) <= MAX_WORDS or not values or not all(
                    isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 0xFFFF for v in values):
                raise A717Error("%s: word %r of %r: words 2..%d take 16-bit values" % (path, word, key, MAX_WORDS))
            entry[int(word)] = values
    return table


class A717Options:
    def __init__(self, to=DEFAULT_TO, rate=1.0, count=None, words=None, lost_sync=(), noise=(), noise_count=1,
                 foreign_from=DEFAULT_FOREIGN_FROM):
        unknown = [kind for kind in noise if kind not in NOISE_KINDS]
        if unknown:
            raise A717Error("unknown noise %s (one of %s)" % (", ".join(unknown), ", ".join(NOISE_KINDS)))
        if (count is not None and count < 0) or noise_count < 0:
            raise A717Error("sub-frame and noise counts must not be negative")
        if not 1 <= foreign_from <= 254:
            raise A717Error("foreign sender id %d is not 1..254" % foreign_from)
        self.to, self.rate, self.count = to, rate, count
        self.words = words or {}
        self.lost_sync = set(lost_sync)
        self.noise, self.noise_count, self.foreign_from = tuple(noise), noise_count, foreign_from


class A717Streamer(Streamer):
    """The sub-frames of one adapter from the moment its start command came, paced from then."""

    def __init__(self, adapter_id, words_per_subframe, options, write, start):
        super().__init__(adapter_id, options.rate, options.count)
        self.words_per_subframe = words_per_subframe
        self.options = options
        self.write = write
        self.start = start
        self.random = random.Random(adapter_id)
        self.foreign = None
        if "foreign" in options.noise:
            self.foreign = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.foreign.bind(("127.0.0.%d" % options.foreign_from, 0))

    def close(self):
        super().close()
        if self.foreign is not None:
            self.foreign.close()

    def sync_word(self, k):
        return LOST_SYNC_WORD if k in self.options.lost_sync else SYNC_WORDS[k % 4]

    def word(self, k, n):
        for sub_frame in (k % 4 + 1, 0):
            values = self.options.words.get(sub_frame, {}).get(n)
            if values is not None:
                return values[(k // 4) % len(values)]
        return pattern_word(k, n)

    def subframe(self, k, sync, word):
        header = struct.pack("<2I", k & 0xFFFFFFFF, self.words_per_subframe).ljust(HEADER_BYTES, b"\0")
        words = [sync] + [word(k, n) for n in range(2, self.words_per_subframe + 1)]
        return header + struct.pack("<%dH" % len(words), *words)

    def send_frame(self, k):
        sync = self.sync_word(k)
        self.socket.sendto(self.subframe(k, sync, self.word), self.options.to)
        self.write({"event": "a717-subframe", "adapter": self.adapter_id, "index": k, "sync": sync,
                    "lost_sync": k in self.options.lost_sync, "words": self.words_per_subframe,
                    "mono": time.monotonic()})
        for kind in self.options.noise:
            sender = self.send_noise(kind, k, sync)
            self.write({"event": "a717-noise", "adapter": self.adapter_id, "index": k, "kind": kind,
                        "count": self.options.noise_count, "from": sender})

    def send_noise(self, kind, k, sync):
        """Datagrams the host must not take: each would change every value if it were taken."""
        full = HEADER_BYTES + 2 * self.words_per_subframe
        noisy = self.subframe(k, sync, lambda _k, _n: NOISE_WORD)
        source, address = self.socket, "127.0.0.%d" % self.adapter_id
        if kind == "foreign":
            source, address = self.foreign, "127.0.0.%d" % self.options.foreign_from
        for _ in range(self.options.noise_count):
            if kind == "short":
                datagram = noisy[:full - 1]
            elif kind == "random":
                datagram = bytes(self.random.randrange(256) for _ in range(self.random.randrange(1, full)))
            else:
                datagram = noisy
            source.sendto(datagram, self.options.to)
        return address


class A717Control:
    """The adapters' ARINC-717 streams: started and stopped by A717RxControl commands."""

    def __init__(self, options, write):
        self.options = options
        self.write = write
        self.streamers = {}

    def on_command(self, entry, now):
        payload = entry.get("payload", {})
        if entry.get("name") != "A717RxControl" or "error" in entry or "action" not in payload:
            return
        adapter_id, action, words = entry["adapter"], payload["action"], payload.get("words_per_subframe", 0)
        if action == START:
            self.stop(adapter_id, "restart")
            if not 1 <= words <= MAX_WORDS:
                self.write({"event": "a717-refused", "adapter": adapter_id, "words": words, "mono": now})
                return
            self.streamers[adapter_id] = A717Streamer(adapter_id, words, self.options, self.write, now)
            self.write({"event": "a717-started", "adapter": adapter_id, "words": words,
                        "to": "%s:%d" % self.options.to, "mono": now})
        elif action == STOP:
            self.stop(adapter_id, "command")

    def stop(self, adapter_id, reason):
        streamer = self.streamers.pop(adapter_id, None)
        if streamer is not None:
            streamer.close()
            self.write({"event": "a717-stopped", "adapter": adapter_id, "reason": reason, "sent": streamer.sent,
                        "mono": time.monotonic()})

    def send_owed(self, now):
        for adapter_id, streamer in list(self.streamers.items()):
            if streamer.send_owed(streamer.start, now):
                self.stop(adapter_id, "count")

    def next_due(self):
        dues = [s.next_due(s.start) for s in self.streamers.values()]
        dues = [d for d in dues if d is not None]
        return min(dues) if dues else None

    def close(self):
        for adapter_id in list(self.streamers):
            self.stop(adapter_id, "exit")
