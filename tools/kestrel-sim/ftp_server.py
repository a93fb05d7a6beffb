#!/usr/bin/python3
"""The FTP service of a simulated Kestrel-10 adapter (or MAU NIC module).

One server per adapter address (127.0.0.N, port 21 by default) over a root folder of its own. It takes
the adapter's login, the bare USER and PASS of the program's control-only client (with or without a
line end), the adapter's SITE commands, and writes one JSON line per received command to its log.
Faults on request: a refused login, delayed replies, a connection dropped in the middle of a transfer,
a download that stops moving, refused uploads (the Nth STOR, or a STOR of a name), and per-command SITE
outcomes (another reply, silence, a close or a reset of the connection).

An adapter with a CompactFlash card (--cf-root) serves it to a session once "SITE cf" has chosen it; a
format empties the card the session is on. The simulator (kestrel-sim) runs these servers itself for the
adapters it gives a media card, and is told of a SITE Reset that an adapter accepted.

With --mau-nic it is the aircraft's MAU NIC module instead (by custom at 127.0.0.20): it knows only
"kfsifaceon", "integrity 0x%08X" and the mode changes "attrib 3 DEOS" and "attrib 0 DEOS", after which it
drops the connection without a reply.

Runs on its own:
    /usr/bin/python3 tools/kestrel-sim/ftp_server.py --address 127.0.0.5 --root DIR [options]
or is imported: build an AdapterFtpConfig, call create_server(config) for each adapter, then run_servers().
"""

import argparse
import dataclasses
import json
import logging
import os
import re
import shutil
import socket
import struct
import sys
import time

from pyftpdlib.authorizers import AuthenticationFailed
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

# The adapter's own login, one character each, as the program's setting has it by default.
DEFAULT_USER = "k"
DEFAULT_PASSWORD = "p"

# The adapter's service takes a command that arrives without a line end once nothing more follows.
BARE_COMMAND_QUIET_SECONDS = 0.15

SITE_ACTIONS = ("silent", "close", "reset")


@dataclasses.dataclass
class SiteOutcome:
    """What the adapter does with one SITE command: an optional reply, then perhaps a dropped link."""

    reply: str = ""
    # "", "close" (orderly end of the connection) or "reset" (RST).
    then: str = ""


def parse_site_outcome(text):
    """'200 Done', '200 Done|close', 'silent', 'close', 'reset' -> SiteOutcome."""
    first, _, second = text.partition("|")
    first = first.strip()
    second = second.strip()
    if first in SITE_ACTIONS and not second:
        return SiteOutcome("", "" if first == "silent" else first)
    if not re.fullmatch(r"[1-5]\d\d( .*)?", first) or second not in ("", "close", "reset"):
        raise ValueError("a SITE outcome is 'CODE text[|close|reset]', 'silent', 'close' or 'reset': %r" % text)
    return SiteOutcome(first, second)


def site_key(argument):
    """The name a SITE command is known by: its words in lower case; integrity values set aside."""
    words = argument.split()
    if words and words[0].lower() == "integrity":
        return "integrity"
    return " ".join(words).lower()


def mau_nic_site_outcomes():
    return {
        "kfsifaceon": SiteOutcome("200 KFS interface on."),
        "integrity": SiteOutcome("200 Integrity value set."),
        "attrib 3 deos": SiteOutcome("", "reset"),
        "attrib 0 deos": SiteOutcome("", "reset"),
    }


def default_site_outcomes():
    return {
        "cf": SiteOutcome("200 CompactFlash selected."),
        "kfsifaceon": SiteOutcome("200 KFS interface on."),
        "integrity": SiteOutcome("200 Integrity value set."),
        # The module drops the connection as it changes mode; the adapter restarts after a reset.
        "attrib 3 deos": SiteOutcome("200 Download mode.", "reset"),
        "attrib 0 deos": SiteOutcome("200 Normal mode.", "reset"),
        "reset": SiteOutcome("200 Reset issued.", "close"),
    }


@dataclasses.dataclass
class AdapterFtpConfig:
    address: str = "127.0.0.1"
    port: int = 21
    root: str = "."
    user: str = DEFAULT_USER
    password: str = DEFAULT_PASSWORD
    refuse_login: bool = False
    # Replies to these commands (upper-case names, "BANNER" for the greeting; empty = every reply) wait
    # this long. A delay longer than a client's time-out is a server that never answers.
    delay_ms: int = 0
    delay_commands: frozenset = frozenset()
    # During a transfer, once this many bytes have passed, both connections are reset.
    drop_after_bytes: int = -1
    # During a download, once this many bytes have gone, no more are sent; the connections stay open.
    stall_after_bytes: int = -1
    format_delay_ms: int = 500
    # A reply sent as soon as a format starts, before its completion ("150 Formatting."); empty: none.
    format_preliminary: str = ""
    # The CompactFlash card's folder, which "SITE cf" chooses for the session; empty: the adapter has none.
    cf_root: str = ""
    # Called (on the server's thread) once a SITE Reset was accepted and its reply has gone.
    on_reset: object = None
    # Called for each new connection: False while the adapter restarts, and the connection is closed.
    available: object = None
    banner: str = "Kestrel-10 FTP service ready."
    site_outcomes: dict = dataclasses.field(default_factory=dict)
    # Uploads answered 550: "3" refuses the third STOR the server receives, "NIC.REG" every STOR of that name.
    refuse_stor: frozenset = frozenset()
    mau_nic: bool = False
    log_path: str = ""


class JsonLog:
    """One JSON object per line, flushed at once so that a test reads what happened so far."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8") if path else sys.stdout

    def write(self, **fields):
        fields = {"time": round(time.time(), 3), **fields}
        self._file.write(json.dumps(fields) + "\n")
        self._file.flush()


class AdapterAuthorizer:
    """The adapter knows one account, and takes the bare USER and PASS of the control-only client."""

    def __init__(self, config):
        self._config = config

    def validate_authentication(self, username, password, handler):
        if self._config.refuse_login:
            raise AuthenticationFailed("Login incorrect.")
        bare = username == "" and password == ""
        if not bare and (username, password) != (self._config.user, self._config.password):
            raise AuthenticationFailed("Login incorrect.")

    def get_home_dir(self, username):
        return os.path.abspath(self._config.root)

    def has_perm(self, username, perm, path=None):
        return True

    def get_perms(self, username):
        return "elradfmwMT"

    def get_msg_login(self, username):
        return "User logged in."

    def get_msg_quit(self, username):
        return "Goodbye."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


def reset_socket(sock):
    """Makes the next close send RST rather than an orderly end."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass


class AdapterDTPHandler(DTPHandler):
    """The data connection, which can be made to break off or to stop moving after a number of bytes."""

    def send(self, data):
        adapter = self.cmd_channel.adapter
        limits = [n for n in (adapter.drop_after_bytes, adapter.stall_after_bytes) if n >= 0]
        if not limits:
            return super().send(data)
        room = min(limits) - self.tot_bytes_sent
        if room > 0:
            return super().send(data[:room])
        if adapter.drop_after_bytes >= 0 and self.tot_bytes_sent >= adapter.drop_after_bytes:
            self.cmd_channel.drop_connection("mid-transfer")
        else:
            # Nothing more is written; waiting for reads only keeps the loop from spinning.
            self.modify_ioloop_events(self.ioloop.READ)
        return 0

    def handle_read(self):
        super().handle_read()
        limit = self.cmd_channel.adapter.drop_after_bytes
        if 0 <= limit <= self.tot_bytes_received and not self._closed:
            self.cmd_channel.drop_connection("mid-transfer")

    handle_read_event = handle_read


class AdapterFtpHandler(FTPHandler):
    """The command connection of one client. The class attributes are set per adapter by create_server."""

    adapter = AdapterFtpConfig()
    journal = None
    dtp_handler = AdapterDTPHandler
    # Transfers go through send() so that a drop can cut them at a byte count.
    use_sendfile = False
    auth_failed_timeout = 0
    proto_cmds = dict(FTPHandler.proto_cmds)
    proto_cmds["USER"] = dict(FTPHandler.proto_cmds["USER"], arg=None)

    # What the server has received so far, shared by its connections: {"stor": count}.
    received = None

    def __init__(self, conn, server, ioloop=None):
        self._command_name = "BANNER"
        self._bare_flush = None
        self._user_sent = False
        super().__init__(conn, server, ioloop=ioloop)

    def handle(self):
        available = self.adapter.available
        if available is not None and not available():
            self.journal.write(event="refused", adapter=self.adapter.address, client=self.remote_port,
                               why="restarting")
            self.close()
            return
        super().handle()

    # --- what was received

    def _log_command(self, command, argument, bare):
        if command == "PASS" and argument:
            argument = "*"
        self.journal.write(event="command", adapter=self.adapter.address, client=self.remote_port,
                           command=command, argument=argument, bare=bare)

    def collect_incoming_data(self, data):
        super().collect_incoming_data(data)
        if self._bare_flush is not None and not self._bare_flush.cancelled:
            self._bare_flush.cancel()
        self._bare_flush = self.ioloop.call_later(BARE_COMMAND_QUIET_SECONDS, self._take_bare_command,
                                                  _errback=self.handle_error)

    def _take_bare_command(self):
        """A command without CR LF, as the control-only client may send it."""
        self._bare_flush = None
        if self._closed or not self._in_buffer:
            return
        pending = b"".join(self._in_buffer).replace(b"\r", b"")
        self._in_buffer = []
        self._in_buffer_len = 0
        for line in pending.split(b"\n"):
            if line:
                self._run_line(line, bare=True)

    def found_terminator(self):
        if self._bare_flush is not None and not self._bare_flush.cancelled:
            self._bare_flush.cancel()
        self._bare_flush = None
        line = b"".join(self._in_buffer)
        self._in_buffer = []
        self._in_buffer_len = 0
        self._run_line(line, bare=False)

    def _run_line(self, raw, bare):
        if self._idler is not None and not self._idler.cancelled:
            self._idler.reset()
        line = raw.decode("utf-8", "replace")
        command = line.split(" ")[0].upper()
        argument = line[len(command) + 1:]
        self._command_name = command
        self._log_command(command, argument, bare)
        if command == "SITE" and argument:
            if self.authenticated:
                self._site(argument)
            else:
                self.respond("530 Log in with USER and PASS first.")
            return
        self.pre_process_command(line, command, argument)

    # --- replies

    def respond(self, resp, logfun=None):
        delay = self.adapter.delay_ms / 1000.0
        commands = self.adapter.delay_commands
        if delay > 0 and (not commands or self._command_name in commands):
            self._last_response = resp
            self.ioloop.call_later(delay, self._respond_now, resp, _errback=self.handle_error)
        else:
            self._respond_now(resp)

    def _respond_now(self, resp):
        if not self._closed:
            FTPHandler.respond(self, resp)

    def drop_connection(self, why):
        if self._closed:
            return
        self.journal.write(event="drop", adapter=self.adapter.address, client=self.remote_port, why=why)
        if self.data_channel is not None:
            reset_socket(self.data_channel.socket)
        reset_socket(self.socket)
        self.close()

    # --- login

    def ftp_USER(self, line):
        self._user_sent = True
        super().ftp_USER(line)

    def ftp_PASS(self, line):
        if not self.authenticated and self._user_sent and not self.username:
            # The bare USER left the name empty; pyftpdlib would ask for USER again.
            try:
                self.authorizer.validate_authentication("", line, self)
            except AuthenticationFailed as err:
                self.handle_auth_failed(str(err), line)
            else:
                self.handle_auth_success(self.authorizer.get_home_dir(""), line, "User logged in.")
            return
        super().ftp_PASS(line)

    # --- the adapter's SITE commands

    def _site(self, argument):
        key = site_key(argument)
        outcome = self.adapter.site_outcomes.get(key)
        defaults = mau_nic_site_outcomes() if self.adapter.mau_nic else default_site_outcomes()
        if key in ("format", "full format") and not self.adapter.mau_nic:
            if outcome is None:
                self._start_format(key)
                return
        elif key == "cf" and outcome is None and self.adapter.cf_root and not self.adapter.mau_nic:
            self.fs = self.abstracted_fs(os.path.abspath(self.adapter.cf_root), self)
            self.journal.write(event="card", adapter=self.adapter.address, client=self.remote_port,
                               card="compactflash")
        elif key == "integrity" and outcome is None:
            if not re.fullmatch(r"integrity 0x[0-9A-F]{8}", " ".join(argument.split()), re.IGNORECASE):
                outcome = SiteOutcome("501 Integrity value must be 0x followed by eight hexadecimal digits.")
        if outcome is None:
            outcome = defaults.get(key, SiteOutcome("500 SITE %s not understood." % argument))
        self._apply_site_outcome(outcome)
        if key == "reset" and self.adapter.on_reset is not None and not outcome.reply.startswith(("4", "5")):
            # The reply first; then the adapter goes quiet as it restarts.
            self.ioloop.call_later(0.05, self.adapter.on_reset, _errback=self.handle_error)

    def _apply_site_outcome(self, outcome):
        if outcome.reply:
            self.respond(outcome.reply)
        if outcome.then == "close":
            self.close_when_done()
        elif outcome.then == "reset":
            if outcome.reply:
                # Let the reply go out first, then break the connection.
                self.ioloop.call_later(0.05, self.drop_connection, "site", _errback=self.handle_error)
            else:
                self.drop_connection("site")

    def _start_format(self, kind):
        if self.adapter.format_preliminary:
            self.respond(self.adapter.format_preliminary)
        self.ioloop.call_later(self.adapter.format_delay_ms / 1000.0, self._finish_format, kind, self.fs.root,
                               _errback=self.handle_error)

    def _finish_format(self, kind, card):
        if self._closed:
            return
        clear_folder(card)
        self.journal.write(event="formatted", adapter=self.adapter.address, kind=kind, card=card)
        self.respond("200 %s complete." % ("Full format" if kind == "full format" else "Format"))

    # --- transfers

    def ftp_STOR(self, file, mode="w"):
        self.received["stor"] += 1
        name = os.path.basename(file)
        refused = self.adapter.refuse_stor
        if str(self.received["stor"]) in refused or name in refused:
            self.journal.write(event="stor_refused", adapter=self.adapter.address, client=self.remote_port, name=name)
            self.respond("550 Cannot store %s." % name)
            return None
        return super().ftp_STOR(file, mode)

    def on_file_received(self, file):
        self._log_transfer("received", file, True)

    def on_incomplete_file_received(self, file):
        self._log_transfer("received", file, False)

    def on_file_sent(self, file):
        self._log_transfer("sent", file, True)

    def on_incomplete_file_sent(self, file):
        self._log_transfer("sent", file, False)

    def _log_transfer(self, direction, file, complete):
        self.journal.write(event="file_" + direction, adapter=self.adapter.address, client=self.remote_port,
                           name=os.path.basename(file), complete=complete)

    def log_cmd(self, cmd, arg, respcode, respstr):
        pass


def clear_folder(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def create_server(config, ioloop=None, journal=None):
    """An FTP server for one adapter, listening at once; it runs in run_servers() (or its ioloop). journal
    (an object with write(**fields)) takes the log lines instead of the config's log file."""
    os.makedirs(config.root, exist_ok=True)
    if config.cf_root:
        os.makedirs(config.cf_root, exist_ok=True)
    journal = journal or JsonLog(config.log_path)
    handler = type("AdapterFtpHandler_" + config.address.replace(".", "_"), (AdapterFtpHandler,), {
        "adapter": config,
        "journal": journal,
        "authorizer": AdapterAuthorizer(config),
        "banner": config.banner,
        "received": {"stor": 0},
    })
    server = FTPServer((config.address, config.port), handler, ioloop=ioloop)
    journal.write(event="listening", adapter=config.address, port=server.address[1], root=config.root)
    return server


def run_servers():
    IOLoop.instance().loop()


def parse_args(argv):
    parser = argparse.ArgumentParser(description="FTP service of a simulated Kestrel-10 adapter.")
    parser.add_argument("--address", default="127.0.0.1", help="IPv4 address to serve on (127.0.0.N)")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True, help="the adapter's media folder")
    parser.add_argument("--user", default=DEFAULT_USER)
    parser.add_argument("--password", default=DEFAULT_PASSWORD)
    parser.add_argument("--refuse-login", action="store_true", help="answer every login with 530")
    parser.add_argument("--delay-ms", type=int, default=0, help="delay replies by this many ms")
    parser.add_argument("--delay-commands", default="",
                        help="comma-separated commands whose replies are delayed (BANNER for the greeting); "
                             "empty for every reply")
    parser.add_argument("--drop-after-bytes", type=int, default=-1,
                        help="reset both connections once a transfer has passed this many bytes")
    parser.add_argument("--stall-after-bytes", type=int, default=-1,
                        help="stop sending a download once this many bytes have gone, keeping the connections")
    parser.add_argument("--format-delay-ms", type=int, default=500, help="time a media format takes")
    parser.add_argument("--format-preliminary", default="", metavar="REPLY",
                        help="a reply sent as soon as a format starts, before its completion (\"150 Formatting.\")")
    parser.add_argument("--cf-root", default="", help="the CompactFlash card's folder, chosen by SITE cf")
    parser.add_argument("--banner", default=AdapterFtpConfig.banner,
                        help="greeting text (above 75 characters it becomes a multi-line reply)")
    parser.add_argument("--site", action="append", default=[], metavar="COMMAND=OUTCOME",
                        help="outcome of a SITE command: 'CODE text[|close|reset]', 'silent', 'close', 'reset'")
    parser.add_argument("--refuse-stor", action="append", default=[], metavar="N|NAME",
                        help="answer 550 to the Nth upload the server receives, or to every upload of NAME")
    parser.add_argument("--mau-nic", action="store_true",
                        help="serve as the MAU NIC module: its SITE commands only, mode changes drop the link")
    parser.add_argument("--log", default="", help="JSON-lines log file (default: standard output)")
    return parser.parse_args(argv)


def config_from_args(args):
    outcomes = {}
    for item in args.site:
        command, sep, outcome = item.partition("=")
        if not sep:
            raise ValueError("--site takes COMMAND=OUTCOME: %r" % item)
        outcomes[site_key(command)] = parse_site_outcome(outcome)
    delayed = frozenset(c.strip().upper() for c in args.delay_commands.split(",") if c.strip())
    banner = args.banner
    if args.mau_nic and banner == AdapterFtpConfig.banner:
        banner = "MAU NIC FTP service ready."
    return AdapterFtpConfig(address=args.address, port=args.port, root=args.root, user=args.user,
                            password=args.password, refuse_login=args.refuse_login, delay_ms=args.delay_ms,
                            delay_commands=delayed, drop_after_bytes=args.drop_after_bytes,
                            stall_after_bytes=args.stall_after_bytes,
                            format_delay_ms=args.format_delay_ms, format_preliminary=args.format_preliminary,
                            cf_root=args.cf_root, banner=banner, site_outcomes=outcomes,
                            refuse_stor=frozenset(args.refuse_stor), mau_nic=args.mau_nic, log_path=args.log)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        config = config_from_args(args)
    except ValueError as err:
        print("ftp_server: %s" % err, file=sys.stderr)
        return 2
    # The library's own session log goes to standard error only for what went wrong.
    logging.basicConfig(level=logging.WARNING, format="ftp_server: %(message)s")
    create_server(config)
    try:
        run_servers()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
