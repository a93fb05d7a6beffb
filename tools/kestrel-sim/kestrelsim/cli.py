"""Command line of the simulator: which adapters to play, what their status says, where it goes."""

import argparse
import json
import selectors
import signal
import socket
import sys
import textwrap
import time

import threading

from . import a429, a717, abc, card, described, frames, media, paramtx, status, transmit, txplayback
from .adapter import SimAdapter

DESCRIPTION = """\
Plays one or more Kestrel-10 adapters on loopback. Adapter id N sends its status datagram from
127.0.0.N to the status port at a fixed period (paced by the monotonic clock, so it never drifts) and
takes commands on 127.0.0.N:51001; every command received is written as one JSON line. With --frames,
--recording or --description it also streams ASCB-D frames from 127.0.0.N to the frame port in any of the
adapter's datagram layouts; with --abc, ASCB version A/B/C frames of both buses built from a definition file;
with --triggers, transmit triggers to the host, taking the frames it sends back; with --param-blocks, the
parameter blocks a parameter transmitter sends it; with --tx-playback-out, the frames of host transmit
playback.
An adapter told to start ARINC-717 reception streams FDR sub-frames until told to stop.
An adapter given "a429" in the JSON file also reports ARINC-429 labels to the receive-channel ports and
keeps the transmit words it is told to define (see below). An adapter given a "card" serves its media card
over FTP at 127.0.0.N:21 and plays recordings from it (see below).
The adapters act on their commands as Kestrel-10s do (see "commands acted on" below); every change is one
JSON line.
Stops on SIGTERM or SIGINT, or after --duration.
"""

EPILOG = """\
status fields (--field NAME=VALUE, or "fields" in the JSON file; numbers may be 0x...; analog and
timing_nics take four numbers separated by commas):
  %s

JSON file (every key optional; per-adapter values override the top-level ones):
  {"status_to": "127.0.0.1:51000", "period_ms": 100, "frame_rate": 80, "irig_start": "001:00:00:00",
   "fields": {"level": 12, "capabilities": 255},
   "record_pending": 0.5, "record_full_after": null, "record_error_after": null,
   "adapters": [{"id": 17, "fields": {"file_name": "REC0001"}, "streams": [{"reported_stream": 0},
                 {"reported_stream": 1}], "status_stop_after": 5.0}, {"id": 254}], "restart_s": 2.0}

Media card (per adapter, "card" in the JSON file):
  {"microsd": "/tmp/k7/sd", "compactflash": "/tmp/k7/cf", "media": "compactflash", "format_level": 6,
   "size_mb": 7600, "ftp": {"refuse_stor": ["3", "nic.reg"], "site": {"format": "silent"},
                            "format_delay_ms": 500, "format_preliminary": "150 Formatting.", "refuse_login": false}}
  The folders are the cards ("compactflash" optional unless it is the selected "media"). The status shows
  the selected card: present, its size and what its files leave (bytes 644, 640), "format_level" at word
  684, and for CompactFlash byte 6 bits 0x10 and 0x20. FTP (ftp_server.py, in this process) serves the
  microSD card, the CompactFlash card to a session after "SITE cf"; "SITE format" and "SITE full format"
  empty the session's card after "format_delay_ms"; "ftp" takes ftp_server.py's faults ("site" maps a
  command to 'CODE text[|close|reset]', 'silent', 'close' or 'reset'). A PlaybackControl command (17) with
  mode 1 (receive) or 16 (transmit raw) plays the named recording of the selected card (any kind
  --recording takes) as ASCB-D frames in --frames-layout to --frames-to, at 80 a second, from its first
  frame at or after the command's BCD start time: 0.3 s seeking (byte 6 bit 0x80 with 0x04 or 0x08), then
  playing (0x04 receive, 0x08 transmit), its name, extension and size at bytes 648, 692, 680 and 636; mode
  4, SwitchToLiveMode (23) and the recording's end stop it.
  A reset (AdapterReset, code 1, or a SITE Reset the card's FTP accepted) makes the adapter silent for
  "restart_s" seconds (--restart-seconds; default 0): no status, no command taken, FTP connections closed;
  it comes back with recording and playback stopped.

ASCB-D frames (--frames FILE of 0xC000-byte frame records, as tools/fixtures writes them, or --recording
FILE, a recording segment of any kind): frame k is source frame k mod n, numbered on past the last one when
the source repeats (their blocks keep the sequence words they were built with, so a decoder sees the
repeated blocks as stale); frames built from records get an IRIG time advancing 12.5 ms a frame from
--frames-irig-start and header word 2 from --frames-word2; recorded frames keep their own.
With --description FILE (a registry description, as tools/fixtures/registry_builder.py reads it) each frame
is built as it is sent, numbered on from --frames-first, every parameter's value moving from frame to frame
and every block with its own sequence and check words; it streams until the simulator stops unless
--frames-count says otherwise. Layouts:
  eascb           "eASCB   " at 32, 512-byte header, NIC data 0x6000 bytes (the record's 0x3000..0x9000)
  eascb-prefixed  the same behind a 32-byte prefix
  max             "eASCBMAX" at 32, NIC data 0x8000 bytes from the PDD offset of header word 2
                  (its high 16 bits when 1..0x4000, else 0x1800)
  max-prefixed    the same behind a 32-byte prefix
  untagged        no tag; bus 0 (0x2F00 bytes from 0x3000) at 512, bus 1 (from 0x6000) at 0x3200

Live transmission (--triggers STEPS, a JSON list inline or in a file): the first adapter sends each step
as a trigger datagram from 127.0.0.N (or the step's "from" address) to --triggers-to and the bus's port of
--trigger-ports, paced at --triggers-rate a second (default 80; 0 as fast as they go), and takes the
frames the host sends on 127.0.0.N at the bus's port of --tx-frame-ports. Steps:
  {"bus": 0, "number": 5}           the u32 little-endian frame number
  {"bus": 1, "first": 0, "count": 80}
  {"bus": 0, "number": 7, "length": 2}    cut or zero-padded to that many bytes (short, over-long)
  {"bus": 0, "number": 7, "from": "127.0.0.8"}

Host transmit playback (--tx-playback-out FOLDER): the first adapter takes datagrams on 127.0.0.N:51004;
once a PlaybackControl command (17) with mode 0x20 has put it into host playback, each of 0x6200 or 0x8200
bytes joins its transmit queue and is appended to FOLDER/playback.bin; others are refused ("not in host
playback", "length"). The queue puts one frame onto the bus every 12.5 ms; at its high mark status byte 768
bit 0x01 (transmit busy) is set, at its low mark cleared (--tx-playback-marks HIGH,LOW, default 8,2), and
each change sends a status datagram at once. --tx-playback-hold SECONDS keeps the adapter busy from the
start until that long after the mode command. Not with --triggers, which takes frames on the same port.

NIC IDs (command 14): the adapter acts as the NICs of its two masks and reports them in status bytes 92
and 96.

Parameter blocks (--param-blocks): the first adapter takes datagrams on 127.0.0.N at each bus's base port
of --param-block-ports + b, b = 0..31, and writes one line each: its port and block, the slots in use (value
word or status byte not 0) as [value word, status byte] by slot, or an error: "length" (not 1,292 bytes, or
its length word not 1292) or "header" (a reserved word not 0). The exit line counts them.

ASCB-A/B/C frames (--abc FILE, a definition CSV of BUS, MESSAGE, FRAME and VAR lines): frame k of each
bus goes, as a 2,048-byte datagram, to --abc-to and the bus's port of --abc-ports (bus 0, the left side,
first); --frames-rate is frames a second of each bus (default 40), --frames-count frames of each bus
(default: until the simulator stops). A frame holds the IRIG time (four words, BCD in their low 16 bits,
advancing one frame period a frame from --frames-irig-start) in bytes 0..15, then from byte 16 the bus's
MESSAGE lines in file order, each 0x7E, its id, length - 1 bytes and 0x7E (the length counts the id byte),
then zeros; messages without a length, or that do not fit, are left out. Each VAR of a sent message whose
16-bit little-endian word (at its offset from the id byte) lies inside the message carries, from its
start bit and at most up to bit 15, the value
  (k x (i + 1) + i) mod 2^bit count      i = the VAR line's place among the file's VAR lines, from 0
and the low 3 bits of byte 23 (inside the first message) hold the ring slot k mod 8.

ARINC-717 sub-frames: an A717RxControl command (code 12) with action 1 and W words per sub-frame (1..8192)
makes its adapter N send, from 127.0.0.N to --a717-to, one datagram a sub-frame at --a717-rate: a 16-byte
header (the sub-frame's index k from 0 and W, two little-endian 32-bit words; the host does not read it)
and W 16-bit little-endian words. Word 1 is the sync word of sub-frame (k mod 4) + 1 (0x247, 0x5B8, 0xA47,
0xDB8), or 0xFFF (octal 7777, none of them) for the indexes of --a717-lost-sync. Word n (2..W) is
  (37 x n + 101 x k) mod 4096
unless --a717-words names it: a JSON file {"all" | "1".."4": {"<word>": value | [values, ...]}} (a sub-frame's
own entry before "all"; a list is taken in turn, item (k div 4) mod length). Action 2, or another action 1,
stops the stream. --a717-noise sends, after each sub-frame, --a717-noise-count datagrams of each kind named:
  short    the sub-frame one byte short, from the adapter
  random   random bytes of random length below a whole sub-frame, from the adapter
  foreign  a whole sub-frame from 127.0.0.M (--a717-foreign-from)
the noise sub-frames carry the sub-frame's sync word and every other word 0xFFF.

ARINC-429 (per adapter, "a429" in the JSON file):
  {"rx": {"2": {"labels": [{"label": "132", "data": 3, "ssm": 3, "period_ms": 50},
                           {"label": "012", "ramp": 1, "sdi": 1, "parity": "odd", "stop_after": 2.0}],
                "full_bus": 10, "burst": 20, "bad": ["short", "empty", "long", "overclaim"], "poll_ms": 50}},
   "loop": {"0": 2}}
  Receive channel n reports from 127.0.0.N to --a429-to and port --a429-base-port + n, each poll period
  (A429RxControl's, or "poll_ms" to report from the start): one datagram of N and (word, period in us)
  pairs, at most 383 a datagram, N = 0 when nothing is due. A label's word is its number (octal text),
  SDI, data field (fixed "data", or stepping by "ramp" at each report), SSM and parity ("odd", "even",
  or bit 31 clear); it is reported once every "period_ms" (default 50) until "stop_after" seconds after
  the channel was activated. "full_bus" adds words of all 256 labels at that many times a full
  high-speed bus (2,778 words a second); at the first report "bad" sends those broken datagrams and
  "burst" as many extra copies of the report at once. Transmit: A429TxControl sets a channel's state,
  master rate and word gap, and its slot count only with flag 0x20 (so a configuration, which carries
  slot count 0, leaves the words transmitting); A429TxData defines a slot's word and rate multiple. An
  active transmit channel sends the words of its slots below the slot count, each every rate multiple x
  master rate (a multiple of 0 as 1), and "loop" receives them back on the receive channel named.

commands acted on:
  RxSwitch (2)         1 / 4 make bus 0 / bus 1 primary (status byte 6 bit 0x01 / 0x02 set), 2 / 8 backup
  SetTime (24)         the IRIG clock goes on from the BCD day, hours, minutes and seconds it carries
  ExceedClear (22)     the frame exceed counters (bytes 752, 756), which grow by 0.5 and 0.2 a second from
                       level 10, start again from 0
  A429RecordControl (15), AscbRecordControl (16, kind 1 raw, 2 decoded), A717RecordControl (20),
  MultiRecordControl (21, mask 0x1 raw, 0x2 decoded, 0x4 ARINC-429, 0x8 ARINC-717): action 1 starts, 2
                       stops the streams on the media card. From level 4; 21 needs level 6 and capability
                       0x20; 20 at level 6 or more needs capability 0x08. A start is pending (byte 5 bit
                       0x08) for --record-pending seconds, then byte 4 holds the stream bits (0x10 raw, 0x20
                       decoded, 0x40 ARINC-429, 0x08 ARINC-717), and each stream's file K<id>_<ASCB|A429|
                       A717>_<nnnn>.<RAW|DEC|429|717> grows while its buffer (4,194,304 bytes) fills and
                       drains; the datagrams report the recorded streams in turn (word 748) from level 10,
                       the first of them below. Byte 5 bit 0x80 (media present) and the media size (field
                       media_size_mb, default 7600) and what is left are always sent from level 4.
                       --record-full-after / --record-error-after end the recording with byte 5 bit 0x20
                       (media full) / 0x40 (error) after that many seconds.
  The bus packet counters (bytes 36, 52) grow with --frame-rate; errors, loads and the temperature are
  fields (temperature_c takes whole degrees Celsius).

output lines (JSON, one object a line, "mono" is the monotonic clock in seconds; a command's is when it
reached the adapter's socket):
  {"event": "ready", "adapters": [...]}
  {"event": "frames-done", "adapter": N, "sent": count, "mono": ...}
  {"event": "command", "mono": ..., "t": ..., "adapter": N, "from": "ip:port", "length": 100,
   "word0": ..., "code": ..., "name": "...", "payload": {...}, "bytes": "hex"}
  {"event": "a429-tx", "mono": ..., "adapter": N, "channel": t, "change": "control" or "data", "active": ...,
   "low_speed": ..., "master_rate_us": ..., "word_gap": ..., "slot_count": ...,
   "slots": {"0": {"word": ..., "rate_multiple": ...}, ...}}        (at each transmit command)
  {"event": "status-stopped", "adapter": N, "mono": ...}
  {"event": "a717-started", "adapter": N, "words": W, "to": "host:port", "mono": ...}
  {"event": "a717-refused", "adapter": N, "words": W, "mono": ...}
  {"event": "a717-subframe", "adapter": N, "index": k, "sync": s, "lost_sync": false, "words": W, "mono": ...}
  {"event": "a717-noise", "adapter": N, "index": k, "kind": "short", "count": n, "from": "ip"}
  {"event": "a717-stopped", "adapter": N, "reason": "command" | "restart" | "count" | "exit", "sent": k}
  {"event": "frame", "adapter": N, "bus": 0, "word0": n, "length": 12288, "mono": ..., "latency_us": ...}
  {"event": "triggers-done", "adapter": N, "sent": count, "mono": ...}
  {"event": "param-block", "adapter": N, "bus": 0, "block": b, "port": p, "length": 1292, "mono": ...,
   "slots": {"44": [value, status], ...}}        (or "error": "length" / "header")
  {"event": "tx-playback-mode", "adapter": N, "mono": ...}
  {"event": "tx-playback-frame", "adapter": N, "length": 25088, "word0": n, "busy": false, "queue": q,
   "mono": ...}                   (or "error": "not in host playback" / "length")
  {"event": "tx-busy", "adapter": N, "busy": true, "queue": q, "mono": ...}
  {"event": "nic-ids", "adapter": N, "bus0_mask": m0, "bus1_mask": m1, "mono": ..., "t": ...}
  {"event": "rx-switch", "adapter": N, "value": v, "bus_flags": b, "mono": ..., "t": ...}
  {"event": "time-set", "adapter": N, "irig": "DDD:HH:MM:SS", "mono": ..., "t": ...}
  {"event": "exceed-cleared", "adapter": N, "mono": ..., "t": ...}
  {"event": "recording", "adapter": N, "state": "pending" | "recording" | "stopped" | "full" | "error" |
   "refused", "streams": [...], "mono": ..., "t": ...}
  {"event": "playback", "adapter": N, "mode": 1, "name": "...", "first_frame": n, "frames": count, ...}
  {"event": "playback-stopped", "adapter": N, "reason": "command" | "live mode" | "end" | "restart" | ...,
   "sent": count, ...}                  (or "playback-refused" with a "reason")
  {"event": "restarting", "adapter": N, "reason": "AdapterReset" | "SITE Reset", "seconds": s, ...}
  {"event": "restarted", "adapter": N, ...}     {"event": "command-ignored", "adapter": N, "name": ...}
  {"event": "ftp-command", "adapter": "127.0.0.N", "command": "SITE", "argument": "cf", ...}, and the other
   lines of ftp_server.py's log, each event named "ftp-..."
  {"event": "exit", "status_sent": {"N": count, ...}, "param_blocks": {"taken": n, "length_errors": m},
   "tx_playback": {"taken": n, "refused": m}}
""" % textwrap.fill(", ".join(status.FIELDS), width=100, subsequent_indent="  ")


def _host_port(text):
    host, _, port = text.rpartition(":")
    try:
        return host, int(port)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not HOST:PORT" % text) from None


def _port_pair(text):
    try:
        ports = tuple(int(part) for part in text.split(","))
    except ValueError:
        ports = ()
    if len(ports) != 2 or not all(0 < port < 65536 for port in ports):
        raise argparse.ArgumentTypeError("%r is not PORT0,PORT1" % text)
    return ports


def _marks(text):
    try:
        high, low = (int(part) for part in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not HIGH,LOW" % text) from None
    return high, low


def _index_list(text):
    try:
        return tuple(int(part) for part in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not K[,K...]" % text) from None


def _kind_list(text):
    return tuple(part for part in text.split(",") if part)


def _assignment(text):
    name, sep, value = text.partition("=")
    if not sep:
        raise argparse.ArgumentTypeError("%r is not NAME=VALUE" % text)
    return name, value


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="kestrel-sim", description=DESCRIPTION, epilog=EPILOG,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--adapter", type=int, action="append", default=[], metavar="N",
                        help="play adapter id N (1..254); repeat for more")
    parser.add_argument("--config", metavar="FILE", help="JSON file of adapters and fields (see below)")
    parser.add_argument("--field", type=_assignment, action="append", default=[], metavar="NAME=VALUE",
                        help="a status field for every adapter; repeat for more")
    parser.add_argument("--status-to", type=_host_port, metavar="HOST:PORT",
                        help="where the status datagrams go (default 127.0.0.1:51000)")
    parser.add_argument("--period-ms", type=float, help="status period in ms (default 100)")
    parser.add_argument("--frame-rate", type=float, help="frame count advance per second (default 80)")
    parser.add_argument("--irig-start", metavar="DDD:HH:MM:SS[.ffffff]",
                        help="IRIG time of the first datagram; it advances with the clock (default 001:00:00:00)")
    parser.add_argument("--command-port", type=int, default=51001, help="command port (default 51001)")
    parser.add_argument("--silence", type=_assignment, action="append", default=[], metavar="N=SECONDS",
                        help="adapter N stops sending status after SECONDS and keeps taking commands")
    parser.add_argument("--restart-seconds", type=float, metavar="SECONDS",
                        help="how long an adapter is silent after a reset (default 0)")
    parser.add_argument("--record-pending", type=float, metavar="SECONDS",
                        help="how long a recording start stays pending (default 0.5)")
    parser.add_argument("--record-full-after", type=float, metavar="SECONDS",
                        help="the media fills after this long of recording")
    parser.add_argument("--record-error-after", type=float, metavar="SECONDS",
                        help="the recording fails after this long")
    parser.add_argument("--duration", type=float, metavar="SECONDS", help="stop after this long")
    parser.add_argument("--log", metavar="FILE", help="write the JSON lines here instead of standard output")
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--frames", metavar="FILE", help="stream ASCB-D frames built from this frames file")
    source.add_argument("--recording", metavar="FILE", help="stream the ASCB-D frames of this recording segment")
    source.add_argument("--description", metavar="FILE",
                        help="stream ASCB-D frames built one by one from this registry description, values moving")
    source.add_argument("--abc", metavar="FILE", help="stream ASCB-A/B/C frames of both buses built from this "
                                                      "definition file")
    parser.add_argument("--frames-layout", choices=frames.LAYOUTS, default="eascb",
                        help="datagram layout of the frames (default eascb)")
    parser.add_argument("--frames-word2", type=lambda text: int(text, 0), metavar="N",
                        help="header word 2 of the frames (eASCB-MAX PDD offset in its high 16 bits; default 0, "
                             "recorded frames keep theirs)")
    parser.add_argument("--frames-rate", type=float, metavar="FPS",
                        help="frames a second (default 80; A/B/C: of each bus, default 40); 0 sends them as fast "
                             "as loopback takes them")
    parser.add_argument("--frames-max-burst", type=int, metavar="N",
                        help="frames sent back to back at the most when the stream has fallen behind its clock; "
                             "the others come later, never faster than the rate (default: all that are owed)")
    parser.add_argument("--frames-count", type=int, metavar="N",
                        help="frames to send (default: each once; --description: until stopped)")
    parser.add_argument("--frames-first", type=int, default=1000, metavar="N",
                        help="frame number of the first frame built from a description (default 1000)")
    parser.add_argument("--frames-from", type=int, metavar="N", help="adapter id that sends them (default: the first)")
    parser.add_argument("--frames-to", type=_host_port, default=("127.0.0.1", 51008), metavar="HOST:PORT",
                        help="where the frames go (default 127.0.0.1:51008)")
    parser.add_argument("--frames-irig-start", metavar="DDD:HH:MM:SS[.ffffff]",
                        help="IRIG time of the first frame built from records (default --irig-start)")
    parser.add_argument("--frames-delay", type=float, default=0.0, metavar="SECONDS",
                        help="start streaming this long after the start")
    parser.add_argument("--abc-to", default="127.0.0.1", metavar="HOST",
                        help="where the A/B/C frames go (default 127.0.0.1)")
    parser.add_argument("--abc-ports", type=_port_pair, default=abc.DEFAULT_PORTS, metavar="PORT0,PORT1",
                        help="the ports of bus 0 and bus 1 (default 51028,51029)")
    parser.add_argument("--a717-to", type=_host_port, default=a717.DEFAULT_TO, metavar="HOST:PORT",
                        help="where the ARINC-717 sub-frames go (default 127.0.0.1:51016)")
    parser.add_argument("--a717-rate", type=float, default=1.0, metavar="N",
                        help="ARINC-717 sub-frames a second (default 1); 0 sends them as fast as loopback takes them")
    parser.add_argument("--a717-count", type=int, metavar="N", help="sub-frames to send (default: until stopped)")
    parser.add_argument("--a717-words", metavar="FILE", help="JSON file of ARINC-717 word values (see below)")
    parser.add_argument("--a717-lost-sync", type=_index_list, default=(), metavar="K[,K...]",
                        help="sub-frame indexes sent with a sync word that is none of the four")
    parser.add_argument("--a717-noise", type=_kind_list, default=(), metavar="KIND[,KIND...]",
                        help="noise after each sub-frame: short, random, foreign")
    parser.add_argument("--a717-noise-count", type=int, default=1, metavar="N",
                        help="datagrams of each noise kind after each sub-frame (default 1)")
    parser.add_argument("--a717-foreign-from", type=int, default=a717.DEFAULT_FOREIGN_FROM, metavar="M",
                        help="adapter id whose address sends the foreign noise (default 200)")
    parser.add_argument("--a429-to", default="127.0.0.1", metavar="HOST",
                        help="where the ARINC-429 reports go (default 127.0.0.1)")
    parser.add_argument("--a429-base-port", type=int, default=a429.BASE_PORT, metavar="PORT",
                        help="receive channel n reports to PORT + n (default 51012)")
    parser.add_argument("--triggers", metavar="STEPS", help="send these transmit triggers (see below)")
    parser.add_argument("--triggers-rate", type=float, default=80.0, metavar="HZ",
                        help="triggers a second (default 80; 0 as fast as they go)")
    parser.add_argument("--triggers-to", default="127.0.0.1", metavar="HOST", help="the host (default 127.0.0.1)")
    parser.add_argument("--trigger-ports", type=_port_pair, default=transmit.DEFAULT_TRIGGER_PORTS,
                        metavar="PORT0,PORT1", help="the host's trigger ports of bus 0 and 1 (default 51009,51010)")
    parser.add_argument("--tx-frame-ports", type=_port_pair, default=transmit.DEFAULT_FRAME_PORTS,
                        metavar="PORT0,PORT1", help="the adapter's frame ports of bus 0 and 1 (default 51004,51005)")
    parser.add_argument("--param-blocks", action="store_true",
                        help="take parameter blocks on the first adapter's address (see below)")
    parser.add_argument("--param-block-ports", type=_port_pair, default=paramtx.DEFAULT_BASE_PORTS,
                        metavar="PORT0,PORT1", help="the base ports of bus 0 and 1 (default 51100,51200)")
    parser.add_argument("--tx-frames-out", metavar="FOLDER",
                        help="append the frames taken to FOLDER/bus0.bin and FOLDER/bus1.bin")
    parser.add_argument("--tx-playback-out", metavar="FOLDER",
                        help="take host transmit playback frames, appended to FOLDER/playback.bin (see below)")
    parser.add_argument("--tx-playback-marks", type=_marks, default=txplayback.DEFAULT_MARKS,
                        metavar="HIGH,LOW", help="the transmit queue's busy marks (default 8,2)")
    parser.add_argument("--tx-playback-hold", type=float, metavar="SECONDS",
                        help="busy from the start until this long after the host playback mode command")
    return parser.parse_args(argv)


def _fields(raw, where):
    try:
        return {name: status.parse_value(name, value) for name, value in raw.items()}
    except ValueError as error:
        raise ValueError("%s: %s" % (where, error)) from None


def build_adapters(args):
    """The adapters of the command line and the JSON file, with their settings resolved."""
    config = {}
    if args.config:
        with open(args.config, encoding="utf-8") as f:
            config = json.load(f)
    common = _fields(config.get("fields", {}), "fields")
    common.update(_fields(dict(args.field), "--field"))
    silences = {int(n): float(s) for n, s in args.silence}
    status_to = args.status_to or _host_port(config.get("status_to", "127.0.0.1:51000"))
    entries = list(config.get("adapters", [])) + [{"id": n} for n in args.adapter]
    if not entries:
        raise ValueError("no adapter to play: give --adapter N or adapters in --config")
    adapters = []
    for entry in entries:
        adapter_id = int(entry["id"])

        def setting(key, flag, default, entry=entry):
            if flag is not None:
                return flag
            return entry.get(key, config.get(key, default))

        fields = dict(common)
        fields.update(_fields(entry.get("fields", {}), "adapter %d fields" % adapter_id))
        streams = [_fields(s, "adapter %d streams" % adapter_id) for s in entry.get("streams", [])]
        adapters.append(SimAdapter(
            adapter_id, fields, streams,
            period_s=float(setting("period_ms", args.period_ms, 100)) / 1000.0,
            status_to=status_to,
            command_port=args.command_port,
            irig_start_us=status.parse_irig(setting("irig_start", args.irig_start, "001:00:00:00")),
            frame_rate=float(setting("frame_rate", args.frame_rate, 80)),
            status_stop_after=silences.get(adapter_id, entry.get("status_stop_after")),
            a429=a429.A429Adapter(adapter_id, entry["a429"], args.a429_to, args.a429_base_port)
            if "a429" in entry else None,
            media_options=media.MediaOptions(float(setting("record_pending", args.record_pending, 0.5)),
                                             setting("record_full_after", args.record_full_after, None),
                                             setting("record_error_after", args.record_error_after, None)),
            card=card.MediaCard(adapter_id, entry["card"]) if "card" in entry else None,
            restart_s=float(setting("restart_s", args.restart_seconds, 0.0)),
            frames_to=args.frames_to, frames_layout=args.frames_layout))
    return adapters


def build_streamer(args, adapters):
    """The frame streamer of the command line, or None without --frames, --recording, --description and --abc."""
    if not args.frames and not args.recording and not args.description and not args.abc:
        return None
    adapter_id = args.frames_from if args.frames_from is not None else adapters[0].id
    if not 1 <= adapter_id <= 254:
        raise ValueError("adapter id %d is not 1..254" % adapter_id)
    if args.frames_count is not None and args.frames_count < 0:
        raise ValueError("--frames-count must not be negative")
    if args.frames_max_burst is not None and args.frames_max_burst < 1:
        raise ValueError("--frames-max-burst must be 1 or more")
    irig = status.parse_irig(args.frames_irig_start or args.irig_start or "001:00:00:00")
    streamer = build_source_streamer(args, adapter_id, irig)
    streamer.max_burst = args.frames_max_burst
    return streamer


def build_source_streamer(args, adapter_id, irig):
    """The streamer of the frame source the command line names."""
    if args.abc:
        return abc.AbcStreamer(adapter_id, args.abc, args.frames_rate, args.frames_count, args.abc_to,
                               args.abc_ports, irig)
    rate = 80.0 if args.frames_rate is None else args.frames_rate
    if args.description:
        return described.DescribedStreamer(adapter_id, described.read_description(args.description), args.frames_layout,
                                           args.frames_word2, rate, args.frames_count, args.frames_to, irig,
                                           args.frames_first)
    source = frames.read_frames_file(args.frames) if args.frames else frames.read_recording(args.recording)
    return frames.FrameStreamer(adapter_id, source, args.frames_layout, args.frames_word2, rate,
                                args.frames_count, args.frames_to, irig)


def build_a717_options(args):
    """What the adapters do when told to start ARINC-717 reception."""
    words = a717.read_words(args.a717_words) if args.a717_words else None
    return a717.A717Options(args.a717_to, args.a717_rate, args.a717_count, words, args.a717_lost_sync,
                            args.a717_noise, args.a717_noise_count, args.a717_foreign_from)


def build_transmit_peer(args, adapters):
    """The transmission peer of the command line, or None without --triggers."""
    if not args.triggers:
        return None
    return transmit.TransmitPeer(adapters[0].id, transmit.read_steps(args.triggers), args.triggers_rate,
                                 args.triggers_to, args.trigger_ports, args.tx_frame_ports, args.tx_frames_out)


def build_playback_sink(args, adapters):
    """The host transmit playback queue of the command line, or None without --tx-playback-out."""
    if not args.tx_playback_out:
        return None
    if args.triggers:
        raise ValueError("--tx-playback-out and --triggers both take frames on the adapter's port 51004")
    return txplayback.PlaybackSink(adapters[0], args.tx_playback_out, args.tx_playback_marks, args.tx_playback_hold)


def build_param_sink(args, adapters):
    """The parameter block ports of the command line, or None without --param-blocks."""
    if not args.param_blocks:
        return None
    if any(base + paramtx.BLOCKS - 1 > 65535 for base in args.param_block_ports):
        raise ValueError("--param-block-ports: a base port leaves no room for 32 blocks")
    return paramtx.ParamBlockSink(adapters[0].id, args.param_block_ports)


class Output:
    def __init__(self, path):
        self.stream = open(path, "w", encoding="utf-8") if path else sys.stdout
        # The card services write from their own thread.
        self.lock = threading.Lock()

    def write(self, record):
        with self.lock:
            self.stream.write(json.dumps(record) + "\n")
            self.stream.flush()


def run(adapters, output, duration, streamer=None, frames_delay=0.0, a717_control=None, peer=None, sink=None,
        playback=None):
    stop = []
    wake_reader, wake_writer = socket.socketpair()
    wake_writer.setblocking(False)
    signal.set_wakeup_fd(wake_writer.fileno())
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.append(True))
    try:
        def wake():
            try:
                wake_writer.send(b"w")
            except OSError:
                pass

        run_until_stopped(adapters, output, duration, streamer, frames_delay, stop, wake_reader, a717_control, peer,
                          sink, playback, wake)
    finally:
        # A signal after the loop must not be written to a wake-up socket that is gone.
        signal.set_wakeup_fd(-1)
        wake_reader.close()
        wake_writer.close()


def run_until_stopped(adapters, output, duration, streamer, frames_delay, stop, wake_reader, a717_control, peer,
                      sink=None, playback=None, wake=None):
    selector = selectors.DefaultSelector()
    selector.register(wake_reader, selectors.EVENT_READ, None)
    for adapter in adapters:
        adapter.wake = wake
    servers = card.CardServers(adapters, output.write)
    servers.start()
    for adapter in adapters:
        selector.register(adapter.command_socket, selectors.EVENT_READ, adapter)
    for receiver in peer.frame_sockets if peer is not None else []:
        selector.register(receiver, selectors.EVENT_READ, peer)
    for receiver in sink.sockets if sink is not None else []:
        selector.register(receiver, selectors.EVENT_READ, sink)
    for receiver in playback.sockets if playback is not None else []:
        selector.register(receiver, selectors.EVENT_READ, playback)
    output.write({"event": "ready", "adapters": [a.id for a in adapters]})
    start = time.monotonic()
    a429_adapters = [a for a in adapters if a.a429 is not None]
    for adapter in a429_adapters:
        adapter.a429.start(start)
    frames_start = start + frames_delay
    deadline = start + duration if duration is not None else None
    while not stop:
        now = time.monotonic()
        if deadline is not None and now >= deadline:
            break
        for adapter in adapters:
            for event in adapter.take_restart_request(now, now - start) + adapter.advance(now, now - start):
                output.write(dict(event, mono=start + event["t"]))
            if adapter.send_owed(start, now):
                output.write({"event": "status-stopped", "adapter": adapter.id, "mono": now})
        for adapter in a429_adapters:
            adapter.a429.send_owed(adapter.status_socket, now)
        if streamer is not None and not streamer.done and now >= frames_start:
            if streamer.send_owed(frames_start, now):
                output.write({"event": "frames-done", "adapter": streamer.adapter_id, "sent": streamer.sent,
                              "mono": time.monotonic()})
        if a717_control is not None:
            a717_control.send_owed(now)
        if peer is not None and not peer.done and peer.send_owed(start, now):
            output.write({"event": "triggers-done", "adapter": peer.adapter_id, "sent": peer.sent,
                          "mono": time.monotonic()})
        if playback is not None:
            for record in playback.advance(now, now - start):
                output.write(record)
        dues = [d for d in (a.next_due(start) for a in adapters) if d is not None]
        dues += [d for d in (a.next_advance(start) for a in adapters) if d is not None]
        if peer is not None and not peer.done:
            dues.append(peer.next_due(start))
        if a717_control is not None and a717_control.next_due() is not None:
            dues.append(a717_control.next_due())
        dues += [d for d in (a.a429.next_due() for a in a429_adapters) if d is not None]
        if streamer is not None and not streamer.done:
            dues.append(max(frames_start, streamer.next_due(frames_start)))
        if playback is not None and playback.next_due() is not None:
            dues.append(playback.next_due())
        if deadline is not None:
            dues.append(deadline)
        timeout = max(0.0, min(dues) - time.monotonic()) if dues else None
        for key, _ in selector.select(timeout):
            if key.data is None:
                wake_reader.recv(64)
                continue
            if key.data is peer:
                for record in peer.take_frames(key.fileobj):
                    output.write(record)
                continue
            if key.data is sink:
                for record in sink.take(key.fileobj):
                    output.write(record)
                continue
            if key.data is playback:
                taken_at = time.monotonic()
                for record in playback.take(key.fileobj, taken_at, taken_at - start):
                    output.write(record)
                continue
            received = time.monotonic()
            for entry in key.data.take_commands():
                arrived = entry.get("mono", received)
                output.write(dict({"event": "command", "mono": arrived, "t": arrived - start}, **entry))
                key.data.on_command(entry, received - start)
                if playback is not None:
                    for event in playback.on_command(entry, received, received - start):
                        output.write(event)
                if a717_control is not None:
                    a717_control.on_command(entry, received)
                if key.data.a429 is not None:
                    for event in key.data.a429.handle(entry, received):
                        output.write(event)
        for adapter in adapters:
            for event in adapter.take_events():
                output.write(dict(event, mono=start + event["t"]))
    exit_record = {"event": "exit", "status_sent": {str(a.id): a.sent for a in adapters}}
    if a429_adapters:
        exit_record["a429_sent"] = {str(a.id): a.a429.sent for a in a429_adapters}
    if streamer is not None:
        exit_record["frames_sent"] = streamer.sent
    if sink is not None:
        exit_record["param_blocks"] = {"taken": sink.taken, "length_errors": sink.length_errors}
    if playback is not None:
        exit_record["tx_playback"] = {"taken": playback.taken, "refused": playback.refused}
    output.write(exit_record)


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    adapters, streamer, peer, sink, playback = [], None, None, None, None
    try:
        adapters = build_adapters(args)
        streamer = build_streamer(args, adapters)
        a717_options = build_a717_options(args)
        peer = build_transmit_peer(args, adapters)
        sink = build_param_sink(args, adapters)
        playback = build_playback_sink(args, adapters)
    except (OSError, ValueError, KeyError, TypeError) as error:
        for adapter in adapters:
            adapter.close()
        for source in (streamer, peer, sink):
            if source is not None:
                source.close()
        print("kestrel-sim: %s" % error, file=sys.stderr)
        return 2
    output = Output(args.log)
    a717_control = a717.A717Control(a717_options, output.write)
    try:
        run(adapters, output, args.duration, streamer, args.frames_delay, a717_control, peer, sink, playback)
    finally:
        a717_control.close()
        for adapter in adapters:
            adapter.close()
        for source in (streamer, peer, sink, playback):
            if source is not None:
                source.close()
    return 0
