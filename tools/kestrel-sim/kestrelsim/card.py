"""The adapter's removable media card as a folder on this machine: a microSD card, and a CompactFlash
card when the adapter has one. The card the adapter records to and plays from (its selected media) is
shown in the status: media present, the size and what its files leave of it, the card's format level
(word 684), and for CompactFlash status byte 6 bits 0x10 and 0x20. Its FTP service at 127.0.0.N:21
(ftp_server.py) serves the microSD card, or the CompactFlash card to a session once "SITE cf" has chosen
it; a SITE Reset it accepts restarts the adapter."""

import logging
import os
import threading
import time

COMPACT_FLASH_BITS = 0x30
DEFAULT_SIZE_MB = 7600
# What the card's FTP service takes from the JSON file, as ftp_server.AdapterFtpConfig names it.
FTP_OPTIONS = ("refuse_login", "refuse_stor", "site", "format_delay_ms", "format_preliminary")


class CardError(ValueError):
    pass


class MediaCard:
    """{"microsd": FOLDER, "compactflash": FOLDER, "media": "microsd" | "compactflash", "format_level": N,
    "size_mb": N, "ftp": {...}}: every key but "microsd" optional; "media" names the selected card."""

    def __init__(self, adapter_id, spec):
        if not isinstance(spec, dict) or "microsd" not in spec:
            raise CardError("adapter %d card: a folder for \"microsd\" is needed" % adapter_id)
        self.microsd = os.path.abspath(spec["microsd"])
        self.compactflash = os.path.abspath(spec["compactflash"]) if spec.get("compactflash") else ""
        media = spec.get("media", "microsd")
        if media not in ("microsd", "compactflash") or (media == "compactflash" and not self.compactflash):
            raise CardError("adapter %d card: media %r needs its folder" % (adapter_id, media))
        self.is_compact_flash = media == "compactflash"
        self.format_level = int(spec.get("format_level", 0))
        self.size_mb = int(spec.get("size_mb", DEFAULT_SIZE_MB))
        self.ftp = dict(spec.get("ftp", {}))
        unknown = set(self.ftp) - set(FTP_OPTIONS)
        if unknown:
            raise CardError("adapter %d card: unknown ftp options %s" % (adapter_id, sorted(unknown)))
        for folder in (self.microsd, self.compactflash):
            if folder:
                os.makedirs(folder, exist_ok=True)

    def selected_folder(self):
        return self.compactflash if self.is_compact_flash else self.microsd

    def used_bytes(self):
        total = 0
        for entry in os.scandir(self.selected_folder()):
            if entry.is_file(follow_symlinks=False):
                total += entry.stat().st_size
        return total

    def status_fields(self, values):
        """The card's part of a status datagram, laid over the values so far."""
        used_mb = self.used_bytes() // 1000000
        fields = {"media_size_mb": self.size_mb,
                  "media_remaining_mb": max(0, values.get("media_remaining_mb", self.size_mb) - used_mb),
                  "media_format_level": self.format_level}
        if self.is_compact_flash:
            fields["bus_flags"] = values.get("bus_flags", 0) | COMPACT_FLASH_BITS
        return fields


class JournalToOutput:
    """The FTP service's log lines into the simulator's own, each event named "ftp-..."."""

    def __init__(self, write):
        self._write = write

    def write(self, **fields):
        fields["event"] = "ftp-" + fields.get("event", "")
        self._write(dict(fields, mono=time.monotonic()))


class CardServers:
    """The FTP services of the adapters that have a card, on one I/O loop of their own thread."""

    def __init__(self, adapters, write):
        self.thread = None
        carded = [a for a in adapters if a.card is not None]
        if not carded:
            return
        # Only a simulator that serves cards needs the FTP library.
        import ftp_server
        from pyftpdlib.ioloop import IOLoop
        # The library's own session log only for what went wrong.
        logging.basicConfig(level=logging.WARNING, format="kestrel-sim ftp: %(message)s")
        self.ioloop = IOLoop()
        journal = JournalToOutput(write)
        for adapter in carded:
            card = adapter.card
            options = dict(card.ftp)
            outcomes = {ftp_server.site_key(command): ftp_server.parse_site_outcome(outcome)
                        for command, outcome in options.pop("site", {}).items()}
            options["refuse_stor"] = frozenset(str(item) for item in options.get("refuse_stor", ()))
            config = ftp_server.AdapterFtpConfig(address=adapter.address, root=card.microsd, cf_root=card.compactflash,
                                                 site_outcomes=outcomes, on_reset=adapter.request_restart,
                                                 available=adapter.available, **options)
            ftp_server.create_server(config, ioloop=self.ioloop, journal=journal)

    def start(self):
        if hasattr(self, "ioloop"):
            # A daemon: the services end with the simulator.
            self.thread = threading.Thread(target=self.ioloop.loop, name="card-ftp", daemon=True)
            self.thread.start()
