#!/usr/bin/env python3
"""The station's cadences and its answers to the operator, measured from outside.

Called by bench/station_cadence.sh (which finds the programs and checks the tools); the
figures, their meaning and the set-up are described there.
"""

import argparse
import json
import random
import os
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

POLL_SECONDS = 1.0          # the tracker's poll interval ([Config] Dde_period)
WINDOW_TARGET = 0.3         # a window opens within this while tracking
POLL_TOLERANCE = 1.05       # the poll interval within 5 % of the configured one
SERVICE, TOPIC, ITEM = "Orbitron", "Tracking", "TrackingData"

# ---- the tracking program ----------------------------------------------------------------


def link_dir(runtime):
    return os.path.join(runtime, "vexodde-dde")


class Tracker:
    """Serves the tracking item on the link protocol (docs/link-protocol.md) over the local
    socket, as a tracking program does. Its value changes on every whole second: the angles
    move 1.5 degree and the Doppler shifts the downlink by 150 Hz and the uplink by 450 Hz, so
    a station that keeps up sends one rotor command per rotor pause and retunes both radios
    every second. Every REQUEST is noted with its time."""

    def __init__(self, runtime):
        self.requests = []
        self.silent = False  # takes requests and answers none (a hung tracking program)
        self.start = time.time()
        d = link_dir(runtime)
        os.makedirs(d, mode=0o700, exist_ok=True)
        os.chmod(d, 0o700)
        self.path = os.path.join(d, SERVICE.lower())
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(self.path)
        self.sock.listen(8)
        threading.Thread(target=self.accept, daemon=True).start()

    def value(self):
        k = int(time.time() - self.start)
        az = (100.0 + 1.5 * k) % 360.0
        el = 10.0 + (0.5 * k) % 70.0
        down = 145950000 + 150 * k
        up = 432150000 - 450 * k
        return "SNAO-7 AZ%.1f EL%.1f UP%d UMLSB DN%d DMUSB" % (az, el, up, down)

    def accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    @staticmethod
    def read(conn, n):
        b = b""
        while len(b) < n:
            chunk = conn.recv(n - len(b))
            if not chunk:
                raise EOFError
            b += chunk
        return b

    @staticmethod
    def send(conn, verb, payload=b""):
        body = bytes([verb]) + payload
        conn.sendall(struct.pack(">I", len(body)) + body)

    def serve(self, conn):
        ack = lambda: self.send(conn, 0x81)  # noqa: E731
        nack = lambda n: self.send(conn, 0x82, struct.pack(">I", n))  # noqa: E731
        try:
            while True:
                (n,) = struct.unpack(">I", self.read(conn, 4))
                body = self.read(conn, n)
                verb, rest, fields = body[0], body[1:], []
                while len(rest) >= 4:
                    (k,) = struct.unpack(">I", rest[:4])
                    fields.append(rest[4:4 + k].decode("latin-1"))
                    rest = rest[4 + k:]
                if verb == 0x01:  # INITIATE
                    if [f.lower() for f in fields] != [SERVICE.lower(), TOPIC.lower()]:
                        nack(282)
                        break
                    ack()
                elif verb == 0x02:  # REQUEST
                    self.requests.append(time.time())
                    if self.silent:
                        continue
                    v = self.value().encode("latin-1")
                    self.send(conn, 0x83, struct.pack(">I", len(v)) + v)
                elif verb in (0x05, 0x06):  # ADVISE, UNADVISE
                    ack()
                elif verb == 0x07:  # TERMINATE
                    break
                else:
                    nack(285)
        except (EOFError, OSError, struct.error):
            pass
        finally:
            conn.close()

    def close(self):
        self.sock.close()


# ---- X: the server, its map events, the keyboard and mouse -------------------------------


class XServer:
    """Xvfb on a free display, with xev watching every top-level window's map and unmap."""

    def __init__(self, work, procs):
        self.fb = os.path.join(work, "fb")
        os.makedirs(self.fb)
        rfd, wfd = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x900x24",
                              "-fbdir", self.fb, "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, pass_fds=(wfd,), start_new_session=True)
        os.close(wfd)
        procs.append(p)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(rfd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(rfd)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.events = []  # (time, "map" | "unmap", window id, override-redirect)
        self.cond = threading.Condition()
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                    env=self.env, stdout=subprocess.PIPE, text=True,
                                    start_new_session=True)
        procs.append(self.xev)
        threading.Thread(target=self.watch, daemon=True).start()
        time.sleep(0.3)

    def watch(self):
        kind, t = None, 0.0
        for line in self.xev.stdout:
            if line.startswith("MapNotify"):
                kind, t = "map", time.time()
            elif line.startswith("UnmapNotify"):
                kind, t = "unmap", time.time()
            elif kind and "window 0x" in line:
                m = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)(?:, override (\w+))?",
                              line)
                if m:
                    with self.cond:
                        self.events.append((t, kind, int(m.group(1), 16), m.group(2) == "YES"))
                        self.cond.notify_all()
                kind = None

    def wait_event(self, since, match, seconds):
        """The first event after index `since` for which match(event) holds, or None."""
        end = time.time() + seconds
        i = since
        while True:
            with self.cond:
                while i >= len(self.events):
                    left = end - time.time()
                    if left <= 0:
                        return None
                    self.cond.wait(left)
                e = self.events[i]
            # Outside the lock: a match may ask X for the window's name, and the watcher
            # must go on taking events meanwhile.
            if match(e):
                return e
            i += 1

    def mark(self):
        with self.cond:
            return len(self.events)

    def xdo(self, *args):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                           capture_output=True, text=True, timeout=20)
        return r.stdout.strip()

    def name(self, window):
        return self.xdo("getwindowname", window)


# ---- one run of the station --------------------------------------------------------------


def settings_text(ports, rotor_timeout, uplink_rigctld=None):
    """Two radios with the radio window's defaults and a GS-232 with the given time-out; with
    `uplink_rigctld` ("host:port") the uplink radio is Hamlib's network model behind it."""
    lines = ["[Config]", "Dde_format=%s" % SERVICE, "Dde_source=%s" % SERVICE,
             "Dde_topic=%s" % TOPIC, "Dde_item=%s" % ITEM, "Dde_period=%g" % POLL_SECONDS,
             "Decimal_Separator=.", "Radio_log=1", "Radio_log_commands=1",
             "Rotor_mode=GS-232", "Rotor_com=COM3", "Rotor_baud=9600", "Rotor_Auto=1",
             "Rotor_step=1", "Rotor_flip=0", "Rotor_bidir=0", "Rotor_stop=0", "Rotor_AzOf=0",
             "Rotor_ElOf=0", "Rotor_AzPark=0", "Rotor_ElPark=0", "Rotor_450Deg=0",
             "Rotor_PaceDelay=0", "Rotor_TimeOutDelay=%g" % rotor_timeout, "[Ports]"]
    lines += ["COM%d=%s" % (i + 1, p) for i, p in enumerate(ports)]
    radios = [("IC-910", "9600", "60", 1, 0), ("FT-847", "57600", "0", 0, 1)]
    for i, (model, baud, address, down, up) in enumerate(radios):
        port = "COM%d" % (i + 1)
        if up and uplink_rigctld:
            model, port = "Hamlib", uplink_rigctld
            lines += ["[Rig%d]" % (i + 1), "Radio_hamlib_model=2"]
        else:
            lines += ["[Rig%d]" % (i + 1)]
        lines += ["Radio_enable=1", "Radio_model=%s" % model,
                  "Radio_port=%s" % port, "Radio_baud=%s" % baud,
                  "Radio_address=%s" % address, "Radio_bidir=1", "Radio_delay=500",
                  "Radio_Control_delay=200", "Radio_Reply_Timeout=1000", "Radio_Split=0",
                  "Radio_AutoSelDownlink=%d" % down, "Radio_AutoSelUplink=%d" % up,
                  "Radio_AutoSelSats=ALL", "Radio_AutoSelModes=ALL", "Radio_AutoSelFreqs=ALL",
                  "Radio_AutoSelAccPortEnable=0"]
    return "\n".join(lines) + "\n"


def read_trace(path):
    """(time, direction, rest of the line) of every frame in a vexodde-sim trace."""
    out = []
    if not os.path.exists(path):
        return out
    with open(path, errors="replace") as f:
        for row in f:
            parts = row.rstrip("\n").split(" ", 3)
            if len(parts) == 4 and parts[2] in ("<", ">"):
                try:
                    out.append((float(parts[0]), parts[2], parts[3]))
                except ValueError:
                    pass
    return out


SET_RE = re.compile(r"set (?:main |sat RX |sat TX )?([\d.]+) MHz")


def spread(values):
    """mean, min, max of a list (None where empty)."""
    if not values:
        return None
    return dict(mean=statistics.mean(values), min=min(values), max=max(values), n=len(values))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Run:
    def __init__(self, args, case):
        self.args, self.case = args, case
        self.procs = []
        self.work = tempfile.mkdtemp(prefix="vexo-cadence-")
        self.out = os.path.join(args.out, case)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.sims = {}

    def log(self, text):
        if self.args.verbose:
            print("  [%s] %s" % (self.case, text), flush=True)

    def sim(self, key, model, fault=None):
        argv = [self.args.sim, model, "--trace", os.path.join(self.out, "wire-%s.txt" % key)]
        if fault:
            argv += ["--fault", fault]
        p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        self.procs.append(p)
        path = p.stdout.readline().decode().strip()
        if not path.startswith("/dev/"):
            raise RuntimeError("vexodde-sim %s did not start" % model)
        self.sims[key] = p
        return path

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for name in ("Radio_Log.txt", "DDELink_Log.txt", "settings.ini"):
            src = os.path.join(self.work, name)
            if os.path.exists(src):
                shutil.copy(src, os.path.join(self.out, name))
        shutil.rmtree(self.work, ignore_errors=True)

    # -- GUI actions --
    def focus(self, window):
        self.x.xdo("windowfocus", "--sync", window)

    def new_window(self, since, seconds, name=None, exclude=()):
        """The next top-level (not a menu) that maps after event `since`, whose name is
        `name` when given: (time, window id), or None."""
        def match(e):
            if e[1] != "map" or e[3] or e[2] in exclude:
                return False
            return name is None or self.x.name(e[2]) == name
        e = self.x.wait_event(since, match, seconds)
        return (e[0], e[2]) if e else None

    def unmapped(self, since, window, seconds):
        e = self.x.wait_event(since, lambda e: e[1] == "unmap" and e[2] == window, seconds)
        return e[0] if e else None

    def open_menu(self, x):
        """Clicks the menu bar at x; True when a menu popped up."""
        mark = self.x.mark()
        self.focus(self.main)
        self.x.xdo("mousemove", "--window", self.main, x, 10, "click", "1")
        return self.x.wait_event(mark, lambda e: e[1] == "map" and e[3], 2) is not None

    def open_radio_window(self):
        """Settings > Radio through the menu: seconds from the key that chooses it to the
        window's map, and from Escape to its unmap."""
        if not self.open_menu(self.menu_x):
            return None, None
        self.x.xdo("key", "Down", "Down")
        time.sleep(0.1)
        mark = self.x.mark()
        t0 = time.time()
        self.x.xdo("key", "Return")
        got = self.new_window(mark, self.args.wait, name="Radio Settings")
        if not got:
            return None, None
        opened = got[0] - t0
        time.sleep(0.3)
        mark = self.x.mark()
        self.focus(got[1])
        t1 = time.time()
        self.x.xdo("key", "Escape")
        gone = self.unmapped(mark, got[1], self.args.wait)
        return opened, (gone - t1 if gone else None)

    def find_settings_menu(self):
        """The menu bar's "Settings" entry: the x (window pixels) whose click pops up a menu
        whose second entry opens the radio window. Tried before tracking starts."""
        for x in (80, 70, 95, 110, 60, 125):
            if not self.open_menu(x):
                self.x.xdo("key", "Escape")
                continue
            self.x.xdo("key", "Down", "Down")
            mark = self.x.mark()
            self.x.xdo("key", "Return")
            mark_end = self.new_window(mark, 3, exclude=(self.main,))
            self.menu_x = x
            if mark_end and self.x.name(mark_end[1]) == "Radio Settings":
                self.focus(mark_end[1])
                self.x.xdo("key", "Escape")
                time.sleep(1)
                return True
            self.x.xdo("key", "Escape")
            time.sleep(0.5)
        return False

    def quit_question(self):
        """Ctrl+Q: seconds to the question's map; the question is then answered No."""
        mark = self.x.mark()
        self.focus(self.main)
        t0 = time.time()
        self.x.xdo("key", "ctrl+q")
        got = self.new_window(mark, self.args.wait, name=self.title, exclude=(self.main,))
        if not got:
            return None
        time.sleep(0.3)
        mark = self.x.mark()
        self.focus(got[1])
        self.x.xdo("key", "Escape")
        self.unmapped(mark, got[1], self.args.wait)
        return got[0] - t0

    def after_rotor_command(self, seconds):
        """Returns as soon as the next rotor command is on the wire (or after `seconds`)."""
        path = os.path.join(self.out, "wire-gs232.txt")
        start = time.time()
        while time.time() < start + seconds:
            if any(t >= start and d == ">" and re.match(r"^W\d+ \d+", rest)
                   for t, d, rest in read_trace(path)):
                return
            time.sleep(0.02)

    # -- the whole run --
    def run(self):
        a = self.args
        try:
            runtime = os.path.join(self.work, "run")
            home = os.path.join(self.work, "home")
            os.makedirs(runtime, mode=0o700)
            os.makedirs(home)
            ports = [self.sim("ic910", "IC-910"),
                     self.sim("ft847", "FT-847", "silent" if self.case == "silent" else None),
                     self.sim("gs232", "GS-232")]
            rigctld = None
            if self.case == "hamlib-silent":
                # A rigctld that takes the connection and never answers.
                self.silent_rigctld = socket.socket()
                self.silent_rigctld.bind(("127.0.0.1", 0))
                self.silent_rigctld.listen(16)
                rigctld = "127.0.0.1:%d" % self.silent_rigctld.getsockname()[1]
            settings = os.path.join(self.work, "settings.ini")
            with open(settings, "w") as f:
                f.write(settings_text(ports, a.rotor_timeout, rigctld))
            self.x = XServer(self.work, self.procs)
            env = dict(self.x.env, HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
            env.pop("XDG_CONFIG_HOME", None)
            err = open(os.path.join(self.out, "vexodde.log"), "w")
            mark = self.x.mark()
            self.vexodde = subprocess.Popen([a.vexodde, "--config", settings], env=env,
                                            cwd=self.work, stdout=err, stderr=err,
                                            start_new_session=True)
            self.procs.append(self.vexodde)
            got = self.new_window(mark, 30)
            if not got:
                raise RuntimeError("no main window within 30 s")
            self.main = got[1]
            time.sleep(1)
            self.title = self.x.name(self.main)  # the quit question's title too
            if not self.find_settings_menu():
                raise RuntimeError("no Settings > Radio entry found in the menu bar")
            self.log("menu found at x=%d; tracker on" % self.menu_x)

            # The tracker comes up: the station activates its radios and starts tracking.
            if self.case != "idle":
                self.tracker = Tracker(runtime)
            time.sleep(a.warmup)
            if self.case == "tracker-silent":
                self.log("the tracking program stops answering")
                self.tracker.silent = True
            if self.case == "unplugged":
                self.log("unplugging the uplink radio")
                p = self.sims.pop("ft847")
                p.send_signal(signal.SIGTERM)
                p.wait(5)
                time.sleep(3)

            # Tracking, untouched.
            self.log("measuring %g s of tracking" % a.seconds)
            t0, c0 = time.time(), cpu_seconds(self.vexodde.pid)
            time.sleep(a.seconds)
            t1, c1 = time.time(), cpu_seconds(self.vexodde.pid)
            r = dict(case=self.case, seconds=t1 - t0, cpu_percent=100 * (c1 - c0) / (t1 - t0))
            requests = self.tracker.requests if hasattr(self, "tracker") else []
            polls = [t for t in requests if t0 <= t <= t1]
            self.log("%d polls, %d in the span" % (len(requests), len(polls)))
            r["poll"] = spread([b - a_ for a_, b in zip(polls, polls[1:])])
            rotor = [t for t, d, rest in read_trace(os.path.join(self.out, "wire-gs232.txt"))
                     if t0 <= t <= t1 and d == ">" and re.match(r"^W\d+ \d+", rest)]
            r["rotor"] = spread([b - a_ for a_, b in zip(rotor, rotor[1:])])
            for key in ("ic910", "ft847"):
                sets = [t for t, d, rest in read_trace(os.path.join(self.out, "wire-%s.txt" % key))
                        if t0 <= t <= t1 and d == ">" and SET_RE.search(rest)]
                r["retunes_%s" % key] = len(sets) * 20.0 / (t1 - t0)

            # The operator, while tracking goes on.
            opens, closes, quits = [], [], []
            phase = random.Random(self.case)
            for i in range(a.repeat):
                o, c = self.open_radio_window()
                self.log("radio window: opened %s, closed %s" % (o, c))
                if o is not None:
                    opens.append(o)
                if c is not None:
                    closes.append(c)
                time.sleep(phase.uniform(0.2, 3.5))  # another phase of the cycle each time
            # Without tracking no device is open, and Ctrl+Q quits without a question.
            for i in range(a.repeat if self.case != "idle" else 0):
                q = self.quit_question()
                self.log("quit question: %s" % q)
                if q is not None:
                    quits.append(q)
                time.sleep(phase.uniform(0.2, 3.5))
            r["window_open"] = spread(opens)
            r["window_close"] = spread(closes)
            r["quit_question"] = spread(quits)
            r["window_misses"] = a.repeat - len(opens)
            r["quit_misses"] = a.repeat - len(quits) if self.case != "idle" else 0

            # SIGTERM: parks and exits. Sent just after a rotor command reaches the wire, the
            # same moment of the cycle in every run (the rotor's pause has just begun).
            if self.case != "idle":
                self.after_rotor_command(10)
            t0 = time.time()
            self.vexodde.send_signal(signal.SIGTERM)
            try:
                self.vexodde.wait(a.wait * 4)
                r["sigterm_exit"] = time.time() - t0
                r["exit_status"] = self.vexodde.returncode
            except subprocess.TimeoutExpired:
                r["sigterm_exit"] = None
            # Each port's own shut-down sequence: its first to its last command after SIGTERM.
            spans = {}
            for key in ("ic910", "ft847", "gs232"):
                sent = [t for t, d, _ in read_trace(os.path.join(self.out, "wire-%s.txt" % key))
                        if d == ">" and t >= t0]
                if sent:
                    spans[key] = sent[-1] - sent[0]
            r["park_spans"] = spans
            return r
        finally:
            if hasattr(self, "tracker"):
                self.tracker.close()
            self.stop()


# ---- the report --------------------------------------------------------------------------


def fmt(s, scale=1.0, digits=2):
    if not s:
        return "-"
    f = "%%.%df" % digits
    return (f + " (" + f + "-" + f + ")") % (s["mean"] * scale, s["min"] * scale,
                                           s["max"] * scale)


def report(results, rotor_timeout):
    print()
    print("%-10s %-18s %-18s %-8s %-6s %-18s %-18s %-18s %-8s" % (
        "radio", "poll s", "rotor cmd s", "dl/20 s", "cpu %", "window open s", "window close s",
        "Ctrl+Q question s", "SIGTERM s"))
    for r in results:
        print("%-10s %-18s %-18s %-8s %-6.2f %-18s %-18s %-18s %-8s" % (
            r["case"], fmt(r["poll"]), fmt(r["rotor"]), "%.1f" % r["retunes_ic910"],
            r["cpu_percent"], fmt(r["window_open"]), fmt(r["window_close"]),
            fmt(r["quit_question"]),
            "%.2f" % r["sigterm_exit"] if r["sigterm_exit"] is not None else "-"))
    print()
    # The figures against the operator's targets, as ratios (1 or less meets it).
    for r in results:
        c = r["case"]
        ratios = []
        if r["poll"]:
            ratios.append("poll_ratio=%.2f" % (r["poll"]["mean"] / POLL_SECONDS))
            ratios.append("poll_max_ratio=%.2f" % (r["poll"]["max"] / (POLL_SECONDS *
                                                                      POLL_TOLERANCE)))
        if r["rotor"]:
            # The rotor is commanded once a poll, and no sooner than its own pause allows.
            floor = max(POLL_SECONDS, rotor_timeout)
            ratios.append("rotor_ratio=%.2f" % (r["rotor"]["mean"] / floor))
        ratios.append("downlink_retunes_share=%.2f" % (r["retunes_ic910"] / 20.0))
        if r["window_open"]:
            ratios.append("window_open_ratio=%.2f" % (r["window_open"]["max"] / WINDOW_TARGET))
        if r["quit_question"]:
            ratios.append("quit_question_ratio=%.2f" % (r["quit_question"]["max"] /
                                                        WINDOW_TARGET))
        if r["sigterm_exit"] is not None:
            longest = max(r["park_spans"].values(), default=0.0)
            ratios.append("sigterm_ratio=%.2f" % (r["sigterm_exit"] / (longest + 0.5)))
        misses = r["window_misses"] + r["quit_misses"]
        if misses:
            ratios.append("missed_windows=%d" % misses)
        print("%-10s %s" % (c, " ".join(ratios)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--vexodde", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--case", action="append",
                    choices=("healthy", "silent", "unplugged", "idle", "hamlib-silent",
                             "tracker-silent"))
    ap.add_argument("--seconds", type=float, default=20, help="tracking measured (20)")
    ap.add_argument("--warmup", type=float, default=15, help="tracking before it (15)")
    ap.add_argument("--repeat", type=int, default=5, help="window opens and questions (5)")
    ap.add_argument("--wait", type=float, default=15, help="longest wait for a window (15)")
    ap.add_argument("--rotor-timeout", type=float, default=3,
                    help="the GS-232's time-out, seconds (3)")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    args.vexodde, args.sim = os.path.abspath(args.vexodde), os.path.abspath(args.sim)
    cases = args.case or ["healthy", "silent", "unplugged"]
    os.makedirs(args.out, exist_ok=True)
    results = []
    for case in cases:
        print("station_cadence: %s ..." % case, flush=True)
        try:
            results.append(Run(args, case).run())
        except RuntimeError as e:
            print("station_cadence: %s: %s" % (case, e), file=sys.stderr)
            return 1
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    report(results, args.rotor_timeout)
    print("\nTraces, logs and results.json: %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
