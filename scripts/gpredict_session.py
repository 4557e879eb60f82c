#!/usr/bin/env python3
"""A real Gpredict against the station, with simulated devices whose wires are traced.

Called by scripts/gpredict-session.sh (which checks that the programs are there). In a
temporary HOME it starts the simulated radios and rotor (vexodde-sim --trace on
pseudo-terminals), the station (vexodde, "Hamlib NET") with a settings file written here,
a logging TCP relay between Gpredict and the station's two ports, and Gpredict under Xvfb
with plain configuration files: two satellites crafted to be overhead now (AO-7 and SO-50
elements with an epoch of a minute from now), their transponders, a radio and a rotator.
xdotool then drives Gpredict's Radio Control and Antenna Control; at the end the lines
Gpredict sent are printed beside the frames that reached the simulated wires.
"""

import argparse
import asyncio
import datetime as dt
import math
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# ---- satellites overhead now -------------------------------------------------------------

SATS = {
    # catnum: name, international designator, inclination, eccentricity, mean motion (rev/day)
    7530: ("AO-7", "74089B", 101.6660, 0.0011799, 12.53630761),
    27607: ("SO-50", "02058C", 64.5541, 0.0047321, 14.75413283),
}

TRSP = {
    7530: (
        "[Mode B]\nUP_LOW=432125000\nUP_HIGH=432175000\nDOWN_LOW=145925000\n"
        "DOWN_HIGH=145975000\nINVERT=true\nMODE=USB\n\n"
        "[Mode A]\nUP_LOW=145850000\nUP_HIGH=145950000\nDOWN_LOW=29400000\n"
        "DOWN_HIGH=29500000\nINVERT=false\nMODE=USB\n"
    ),
    27607: (
        "[FM]\nUP_LOW=145850000\nUP_HIGH=145850000\nDOWN_LOW=436795000\n"
        "DOWN_HIGH=436795000\nINVERT=false\nMODE=FM\n"
    ),
}


def tle_checksum(line):
    return sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68]) % 10


def gmst_deg(t):
    """Greenwich mean sidereal time of a UTC datetime, degrees."""
    jd = t.timestamp() / 86400.0 + 2440587.5
    d = jd - 2451545.0
    return (280.46061837 + 360.98564736629 * d) % 360.0


def craft_tle(catnum, epoch, raan):
    """Elements with the satellite at its ascending node (argument of latitude 0) at epoch."""
    name, intl, incl, ecc, mm = SATS[catnum]
    year = epoch.year % 100
    start = dt.datetime(epoch.year, 1, 1, tzinfo=dt.timezone.utc)
    doy = (epoch - start).total_seconds() / 86400.0 + 1.0
    l1 = "1 %05dU %-8s %02d%012.8f -.00000031  00000-0  83259-4 0  999" % (catnum, intl, year, doy)
    l2 = "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d" % (
        catnum, incl, raan % 360, round(ecc * 1e7), 0.0, 0.0, mm, 1000)
    return l1 + str(tle_checksum(l1)), l2 + str(tle_checksum(l2))


# ---- Gpredict's files --------------------------------------------------------------------

# Gpredict's radio types (Type=) and VFOs (VFO_UP / VFO_DOWN) as its radio-conf.h numbers them.
RIG_RX, RIG_TX, RIG_TRX, RIG_DUPLEX, RIG_TOGGLE_AUTO, RIG_TOGGLE_MAN = range(6)
VFO_NONE, VFO_A, VFO_B, VFO_MAIN, VFO_SUB = range(5)


def write_gpredict_config(home, rigs, rot_port, lead_seconds, qth_offset):
    """Gpredict's configuration for a pass in progress: returns the .qth's (lat, lon)."""
    cfg = os.path.join(home, ".config", "Gpredict")
    for sub in ("modules", "satdata", "trsp", "hwconf"):
        os.makedirs(os.path.join(cfg, sub), exist_ok=True)
    epoch = dt.datetime.now(dt.timezone.utc) + dt.timedelta(seconds=lead_seconds)
    raan = 40.0
    sub_lon = (raan - gmst_deg(epoch) + 540.0) % 360.0 - 180.0
    lat, lon = qth_offset[0], (sub_lon + qth_offset[1] + 540.0) % 360.0 - 180.0
    for catnum in SATS:
        l1, l2 = craft_tle(catnum, epoch, raan)
        name = SATS[catnum][0]
        with open(os.path.join(cfg, "satdata", "%d.sat" % catnum), "w") as f:
            f.write("[Satellite]\nVERSION=1.1\nNAME=%s\nNICKNAME=%s\nTLE1=%s\nTLE2=%s\n"
                    "STATUS=0\n" % (name, name, l1, l2))
        with open(os.path.join(cfg, "trsp", "%d.trsp" % catnum), "w") as f:
            f.write(TRSP[catnum])
    with open(os.path.join(cfg, "satdata", "vexo.cat"), "w") as f:
        f.write("Vexo session\n" + "\n".join(str(c) for c in SATS) + "\n")
    with open(os.path.join(cfg, "vexo.qth"), "w") as f:
        f.write("[QTH]\nDESCRIPTION=Under the pass\nLOCATION=Test\nLAT=%.4f\nLON=%.4f\n"
                "ALT=10\nWX=\nQTH_TYPE=0\n" % (lat, lon))
    with open(os.path.join(cfg, "modules", "Vexo.mod"), "w") as f:
        f.write("[GLOBAL]\nSATELLITES=%s;\nQTHFILE=vexo.qth\n" % ";".join(str(c) for c in SATS))
    now = int(time.time())
    with open(os.path.join(cfg, "gpredict.cfg"), "w") as f:
        f.write("[GLOBAL]\nDEFAULT_QTH=vexo.qth\nOPEN_MODULES=Vexo\nMAIN_WIN_POS=false\n"
                "[TLE]\nAUTO_UPDATE_FREQ=0\nLAST_UPDATE=%d\n" % now)
    for name, rig in rigs.items():
        with open(os.path.join(cfg, "hwconf", name + ".rig"), "w") as f:
            f.write("[Radio]\nHost=localhost\nPort=%d\nLO=0\nLO_UP=0\nType=%d\nPTT=%d\n"
                    "VFO_UP=%d\nVFO_DOWN=%d\nSIGNAL_AOS=false\nSIGNAL_LOS=false\n"
                    % (rig["port"], rig["type"], rig.get("ptt", 0),
                       rig.get("vfo_up", VFO_NONE), rig.get("vfo_down", VFO_NONE)))
    with open(os.path.join(cfg, "hwconf", "vexorot.rot"), "w") as f:
        f.write("[Rotator]\nHost=localhost\nPort=%d\nAzType=0\nMinAz=0\nMaxAz=360\nMinEl=0\n"
                "MaxEl=90\nAzStopPos=0\n" % rot_port)
    return lat, lon


# ---- screenshots -------------------------------------------------------------------------

def xwd_to_png(xwd_path, png_path):
    """Xvfb's frame buffer file (XWD, 24/32-bit TrueColor) as a PNG."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bpp, bpl, ncolors = fields[11], fields[12], fields[19]
    if bpp != 32:
        raise ValueError("XWD with %d bits per pixel" % bpp)
    byte_order = fields[7]  # 0 LSBFirst
    off = header_size + ncolors * 12
    rows = []
    for y in range(height):
        row = data[off + y * bpl: off + y * bpl + width * 4]
        if byte_order == 0:  # B G R x
            rgb = bytearray(width * 3)
            rgb[0::3] = row[2::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[0::4]
        else:  # x R G B
            rgb = bytearray(width * 3)
            rgb[0::3] = row[1::4]
            rgb[1::3] = row[2::4]
            rgb[2::3] = row[3::4]
        rows.append(b"\0" + bytes(rgb))
    raw = zlib.compress(b"".join(rows), 6)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", raw))
        f.write(chunk(b"IEND", b""))


# ---- the logging relay -------------------------------------------------------------------

class Relay:
    """Listens on `listen`, joins each client to the station's `target` port, and notes every
    line both ways: "TIME NAME#N > LINE" (client to station), "< LINE" (answers), "open",
    "close"."""

    def __init__(self, name, listen, target, log, transmitting=False):
        self.name, self.listen, self.target, self.log = name, listen, target, log
        self.count = 0
        # Answers "t" (transmit state) with 1 itself, as a radio that transmits would, to see
        # what Gpredict sends while transmitting.
        self.transmitting = transmitting

    def note(self, conn, text):
        self.log.write("%.6f %s#%d %s\n" % (time.time(), self.name, conn, text))
        self.log.flush()

    async def pipe(self, reader, writer, conn, mark, back=None):
        pending = b""
        try:
            while True:
                data = await reader.read(4096)
                if not data:
                    break
                pending += data
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    text = line.decode("latin-1").rstrip("\r")
                    self.note(conn, "%s %s" % (mark, text))
                    if back is not None and self.transmitting and text.strip() == "t":
                        back.write(b"1\n")
                        self.note(conn, "< 1 (answered by the relay: transmitting)")
                    else:
                        writer.write(line + b"\n")
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            if pending:
                self.note(conn, "%s %s" % (mark, pending.decode("latin-1")))
            try:
                writer.close()
            except OSError:
                pass

    async def client(self, creader, cwriter):
        self.count += 1
        conn = self.count
        self.note(conn, "open")
        try:
            sreader, swriter = await asyncio.open_connection("127.0.0.1", self.target)
        except OSError as e:
            self.note(conn, "station refused: %s" % e)
            cwriter.close()
            return
        await asyncio.gather(self.pipe(creader, swriter, conn, ">", cwriter),
                             self.pipe(sreader, cwriter, conn, "<"))
        self.note(conn, "close")

    async def start(self):
        return await asyncio.start_server(self.client, "127.0.0.1", self.listen)


def run_relays(relays):
    loop = asyncio.new_event_loop()

    async def main():
        for r in relays:
            await r.start()
        await asyncio.Event().wait()

    t = threading.Thread(target=lambda: loop.run_until_complete(main()), daemon=True)
    t.start()
    return t


# ---- processes ---------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds):
    end = time.time() + seconds
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


class Session:
    def __init__(self, args):
        self.args = args
        self.procs = []
        self.work = tempfile.mkdtemp(prefix="vexo-gpredict-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.out = args.out
        os.makedirs(self.out, exist_ok=True)
        self.display = None
        self.shots = 0

    def start(self, argv, name, env=None, cwd=None):
        log = open(os.path.join(self.out, name + ".log"), "w")
        p = subprocess.Popen(argv, stdout=subprocess.PIPE if name.startswith("sim-") else log,
                             stderr=log, env=env, cwd=cwd or self.work, start_new_session=True)
        self.procs.append((name, p))
        return p

    def stop_all(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for name, p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def sim(self, model, key):
        trace = os.path.join(self.out, "wire-%s.txt" % key)
        p = self.start([self.args.sim, model, "--trace", trace], "sim-" + key)
        path = p.stdout.readline().decode().strip()
        if not path.startswith("/dev/"):
            raise RuntimeError("vexodde-sim %s did not start" % model)
        return path

    # -- X and Gpredict --
    def xvfb(self):
        """Xvfb on a free display it picks itself (-displayfd), its frame buffer in a file."""
        self.fb = os.path.join(self.work, "fb")
        os.makedirs(self.fb)
        rfd, wfd = os.pipe()
        log = open(os.path.join(self.out, "xvfb.log"), "w")
        p = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1800x1150x24",
                              "-fbdir", self.fb, "-nolisten", "tcp"], stdout=log, stderr=log,
                             pass_fds=(wfd,), start_new_session=True)
        os.close(wfd)
        self.procs.append(("xvfb", p))
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(rfd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start (see xvfb.log)")
            number += chunk
        os.close(rfd)
        self.display = ":" + number.decode().strip()

    def xdo(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, capture_output=True,
                           text=True, timeout=20)
        return r.stdout.strip()

    def window(self, title, seconds=15):
        end = time.time() + seconds
        while time.time() < end:
            ids = self.xdo("search", "--name", title).split()
            if ids:
                return ids[-1]
            time.sleep(0.3)
        raise RuntimeError("no window %r" % title)

    def click(self, win, x, y):
        self.xdo("mousemove", "--window", win, x, y, "click", "1")
        time.sleep(0.6)

    def screenshot(self, what):
        self.shots += 1
        png = os.path.join(self.out, "%02d-%s.png" % (self.shots, what))
        try:
            xwd_to_png(os.path.join(self.fb, "Xvfb_screen0"), png)
        except (OSError, ValueError) as e:
            print("screenshot failed: %s" % e)
        return png

    def module_menu(self, downs):
        """The module's menu button (top right of the module), then the item `downs` down."""
        main = self.window("Gpredict: Vexo")
        self.click(main, 680, 44)
        self.xdo("key", *(["Down"] * downs), "Return")
        time.sleep(1.5)


# ---- scenarios ---------------------------------------------------------------------------

# Station radios per scenario: (simulated model, directions). Gpredict's radios: name ->
# (Type, VFO_UP, VFO_DOWN, PTT); names sort in the order Gpredict lists them, so the first is
# "1. Device" by default.
ONE = [("IC-910", "both")]
TWO = [("IC-910", "down"), ("FT-847", "up")]
DUPLEX = {"a-duplex": (RIG_DUPLEX, VFO_SUB, VFO_MAIN, 0)}

SCENARIOS = {
    "one-radio": dict(radios=ONE, gp=DUPLEX),
    "two-radios": dict(radios=TWO, gp=DUPLEX),
    "rotator-first": dict(radios=ONE, gp=DUPLEX, rotator_first=True),
    "two-devices": dict(radios=TWO, gp={"a-rx": (RIG_RX, VFO_NONE, VFO_NONE, 0),
                                        "b-tx": (RIG_TX, VFO_NONE, VFO_NONE, 0)},
                        device2=1),
    "band-switch": dict(radios=ONE, gp=DUPLEX, switch=True),
    # Line traces of Gpredict's other radio types (one IC-910 behind them).
    "simplex": dict(radios=ONE, gp={"a-trx": (RIG_TRX, VFO_NONE, VFO_NONE, 1)}),
    "rx-only": dict(radios=ONE, gp={"a-rx": (RIG_RX, VFO_NONE, VFO_NONE, 0)}),
    "tx-only": dict(radios=ONE, gp={"a-tx": (RIG_TX, VFO_NONE, VFO_NONE, 0)}),
    "toggle": dict(radios=ONE, gp={"a-toggle": (RIG_TOGGLE_AUTO, VFO_B, VFO_A, 1)}),
    # The same two while the radio transmits ("t" answered 1 by the relay).
    "simplex-tx": dict(radios=ONE, gp={"a-trx": (RIG_TRX, VFO_NONE, VFO_NONE, 1)},
                       transmitting=True),
    "toggle-tx": dict(radios=ONE, gp={"a-toggle": (RIG_TOGGLE_AUTO, VFO_B, VFO_A, 1)},
                      transmitting=True),
}

KEYS = {"IC-910": "ic910", "FT-847": "ft847", "GS-232": "gs232"}


def station_settings(path, radios, ports, rig_port, rot_port, extra=()):
    lines = ["[Config]", "Dde_format=Hamlib NET", "Hamlib_address=127.0.0.1",
             "Hamlib_rig_port=%d" % rig_port, "Hamlib_rot_port=%d" % rot_port, *extra,
             "Decimal_Separator=.", "Radio_log=1", "Radio_log_commands=1",
             "Rotor_mode=GS-232", "Rotor_com=COM%d" % (len(radios) + 1), "Rotor_baud=9600",
             "Rotor_Auto=1", "Rotor_step=1", "Rotor_flip=0", "Rotor_bidir=0", "Rotor_stop=0",
             "Rotor_AzOf=0", "Rotor_ElOf=0", "Rotor_AzPark=0", "Rotor_ElPark=0",
             "Rotor_450Deg=0", "Rotor_PaceDelay=0", "Rotor_TimeOutDelay=0.1", "[Ports]"]
    for i, p in enumerate(ports):
        lines.append("COM%d=%s" % (i + 1, p))
    addresses = {"IC-910": "60", "FT-847": "0"}
    for i, (model, dirs) in enumerate(radios):
        lines += ["[Rig%d]" % (i + 1), "Radio_enable=1", "Radio_model=%s" % model,
                  "Radio_port=COM%d" % (i + 1),
                  "Radio_baud=%s" % ("9600" if model == "IC-910" else "57600"),
                  "Radio_address=%s" % addresses[model], "Radio_bidir=1", "Radio_delay=1000",
                  "Radio_Control_delay=20", "Radio_Reply_Timeout=300", "Radio_Split=0",
                  "Radio_AutoSelDownlink=%d" % (dirs in ("both", "down")),
                  "Radio_AutoSelUplink=%d" % (dirs in ("both", "up")),
                  "Radio_AutoSelSats=ALL", "Radio_AutoSelModes=ALL", "Radio_AutoSelFreqs=ALL",
                  "Radio_AutoSelAccPortEnable=0"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# Places in Gpredict 2.3's windows (pixels from the window's corner, default theme, 96 dpi).
RADIO_TRACK, RADIO_T, RADIO_L, RADIO_ENGAGE = (206, 254), (180, 294), (234, 294), (696, 254)
RADIO_SAT, RADIO_DEV2 = (82, 254), (585, 294)
ROT_TRACK, ROT_ENGAGE = (346, 196), (779, 196)
MENU_RADIO, MENU_ANTENNA = 7, 8  # rows of the module menu


def run(args):
    sc = SCENARIOS[args.scenario]
    s = Session(args)
    try:
        ports, keys = [], []
        for model, _ in sc["radios"] + [("GS-232", "")]:
            keys.append(KEYS[model])
            ports.append(s.sim(model, KEYS[model]))
        rig_port, rot_port = free_port(), free_port()
        relay_rig, relay_rot = free_port(), free_port()
        # A second rig port for Gpredict's transmit-only device, where the station has one.
        tx_port = free_port() if args.tx_port_setting and sc.get("device2") else None
        relay_tx = free_port() if tx_port else None
        settings = os.path.join(s.work, "settings.ini")
        station_settings(settings, sc["radios"], ports, rig_port, rot_port,
                         ["%s=%d" % (args.tx_port_setting, tx_port)] if tx_port else [])
        runtime = os.path.join(s.work, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=s.home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        s.start([args.vexodde, "--config", settings], "vexodde", env=env)
        if not wait_port(rig_port, 30) or not wait_port(rot_port, 5):
            raise RuntimeError("the station did not open its Hamlib NET ports")
        log = open(os.path.join(s.out, "gpredict-lines.txt"), "w")
        relays = [Relay("rig", relay_rig, rig_port, log, sc.get("transmitting", False)),
                  Relay("rot", relay_rot, rot_port, log)]
        if tx_port:
            if not wait_port(tx_port, 5):
                raise RuntimeError("the station did not open its second rig port")
            relays.append(Relay("rigtx", relay_tx, tx_port, log))
        run_relays(relays)

        gp_rigs = {name: dict(port=relay_tx if tx_port and t == RIG_TX else relay_rig, type=t,
                              vfo_up=up, vfo_down=down, ptt=ptt)
                   for name, (t, up, down, ptt) in sc["gp"].items()}
        lat, lon = write_gpredict_config(s.home, gp_rigs, relay_rot, 60, (3.0, 5.0))
        s.xvfb()
        genv = dict(os.environ, HOME=s.home, DISPLAY=s.display, NO_AT_BRIDGE="1",
                    GTK_THEME="Adwaita")
        genv.pop("XDG_CONFIG_HOME", None)
        s.start(["gpredict"], "gpredict", env=genv)
        s.window("Gpredict: Vexo", 30)
        time.sleep(2)

        s.module_menu(MENU_RADIO)
        radio = s.window("Gpredict Radio Control")
        s.xdo("windowmove", radio, 0, 700)
        s.module_menu(MENU_ANTENNA)
        rot = s.window("Gpredict Rotator Control")
        s.xdo("windowmove", rot, 900, 0)
        time.sleep(1)
        if sc.get("device2"):
            s.click(radio, *RADIO_DEV2)
            s.xdo("key", *(["Down"] * sc["device2"]), "Return")
            time.sleep(1)
        s.screenshot("ready")

        def engage_radio():
            s.click(radio, *RADIO_TRACK)
            s.click(radio, *RADIO_T)
            s.click(radio, *RADIO_L)
            s.click(radio, *RADIO_ENGAGE)

        def engage_rotor():
            s.click(rot, *ROT_TRACK)
            s.click(rot, *ROT_ENGAGE)

        t0 = time.time()
        if sc.get("rotator_first"):
            engage_rotor()
            time.sleep(8)
            engage_radio()
        else:
            engage_radio()
            time.sleep(3)
            engage_rotor()
        time.sleep(5)
        s.screenshot("engaged")
        if sc.get("switch"):
            time.sleep(args.seconds / 2)
            s.screenshot("before-switch")
            s.click(radio, *RADIO_SAT)
            s.xdo("key", "Down", "Return")
            time.sleep(1.5)
            s.click(radio, *RADIO_T)
            time.sleep(args.seconds / 2)
        else:
            time.sleep(args.seconds)
        s.screenshot("running")
        s.click(radio, *RADIO_ENGAGE)
        s.click(rot, *ROT_ENGAGE)
        time.sleep(3)
        s.screenshot("disengaged")
        s.click(radio, *RADIO_TRACK)
        s.click(rot, *ROT_TRACK)
        time.sleep(1)
        # Gpredict ends: its connections close.
        for name, p in s.procs:
            if name == "gpredict":
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    print("Gpredict did not end within 10 s of SIGTERM: killed")
                    p.kill()
        time.sleep(2)
        log.close()
        radio_log = os.path.join(s.work, "Radio_Log.txt")
        if os.path.exists(radio_log):
            shutil.copy(radio_log, os.path.join(s.out, "Radio_Log.txt"))
        header = ["Gpredict 2.3 (Debian) against the station, scenario %s: %s." % (
            args.scenario, ", ".join("%s Type=%d VFO_UP=%d VFO_DOWN=%d PTT=%d" % (n, *v)
                                     for n, v in sorted(sc["gp"].items()))),
                  "Seconds from the first connection; connection; open/close, "
                  "> Gpredict's line, < the station's answer."]
        write_excerpt(s.out, "rig", 60, 16, header)
        write_excerpt(s.out, "rot", 30, 10, header)
        if sc.get("rotator_first"):
            write_excerpt(s.out, "", 60, 10, header, name="both")
        if sc.get("switch"):
            write_excerpt(s.out, "rig", 20, 10, header, name="switch", around=(2, 5))
        return report(s.out, keys, t0)
    finally:
        s.stop_all()


# ---- the table ---------------------------------------------------------------------------

BANDS = {"ic910": [(144e6, 148e6), (430e6, 450e6), (1240e6, 1300e6)],
         "ft847": [(0.1e6, 30e6), (50e6, 54e6), (144e6, 148e6), (430e6, 450e6)]}


def read_lines(out):
    pushes, rotor, replies, events = [], [], {}, []
    with open(os.path.join(out, "gpredict-lines.txt")) as f:
        for row in f:
            t, who, rest = row.rstrip("\n").split(" ", 2)
            t = float(t)
            if rest in ("open", "close"):
                events.append((t, who, rest))
                continue
            mark, _, line = rest.partition(" ")
            if mark == "<":
                for p in reversed(pushes + rotor):
                    if p["who"] == who and p["reply"] is None:
                        p["reply"] = line
                        break
                continue
            m = re.match(r"^\s*([FI])\s+(\d+)", line)
            if m and who.startswith("rig"):
                pushes.append(dict(t=t, who=who, cmd=m.group(1), hz=float(m.group(2)), reply=None))
            m = re.match(r"^\s*P\s+([-\d.]+)\s+([-\d.]+)", line)
            if m and who.startswith("rot"):
                rotor.append(dict(t=t, who=who, az=float(m.group(1)), el=float(m.group(2)),
                                  reply=None))
    return pushes, rotor, events


def read_wire(out, key):
    sets, frames = [], 0
    path = os.path.join(out, "wire-%s.txt" % key)
    if not os.path.exists(path):
        return sets, frames
    last = None
    with open(path) as f:
        for row in f:
            parts = row.rstrip("\n").split(" ", 3)
            if len(parts) < 4 or parts[2] not in "<>":
                continue
            t, mark, rest = float(parts[0]), parts[2], parts[3]
            if mark == ">":
                frames += 1
            m = re.search(r"set (?:main |sat RX |sat TX )?([\d.]+) MHz", rest)
            if mark == ">" and m:
                last = dict(t=t, key=key, hz=float(m.group(1)) * 1e6, answer="",
                            what=rest.split("  ")[-1])
                sets.append(last)
            m = re.match(r"^W(\d+) (\d+)", rest)
            if mark == ">" and m:
                sets.append(dict(t=t, key=key, az=int(m.group(1)), el=int(m.group(2))))
            if mark == "<" and last is not None and not last["answer"]:
                last["answer"] = "REFUSED" if "REFUSED" in rest else "ok"
    return sets, frames


def in_band(key, hz):
    return any(lo <= hz <= hi for lo, hi in BANDS.get(key, [(0, 1e12)]))


def write_excerpt(out, prefix, head, tail, header, name=None, around=None):
    """Gpredict's lines on one port ("rig", "rot"; "" for both) as a small replayable file:
    seconds from the first connection, the connection, "open" / "close", "> line" (Gpredict)
    or "< line" (the station). The first `head` and last `tail` lines, and with `around`
    (seconds, seconds) also the lines that far around the first jump of F by over 1 MHz."""
    rows = []
    with open(os.path.join(out, "gpredict-lines.txt")) as f:
        for row in f:
            t, who, rest = row.rstrip("\n").split(" ", 2)
            if who.startswith(prefix):
                rows.append((float(t), who, rest))
    if not rows:
        return
    t0 = rows[0][0]
    keep = set(range(min(head, len(rows)))) | set(range(max(0, len(rows) - tail), len(rows)))
    if around:
        last = None
        for t, who, rest in rows:
            m = re.match(r"> F\s+(\d+)", rest)
            if m:
                if last is not None and abs(int(m.group(1)) - last) > 1e6:
                    keep |= {i for i, r in enumerate(rows)
                             if t - around[0] <= r[0] <= t + around[1]}
                    break
                last = int(m.group(1))
    lines, skipped = [], 0
    for i, (t, who, rest) in enumerate(rows):
        if i not in keep:
            skipped += 1
            continue
        if skipped:
            lines.append("# ... %d lines of the same cycle left out ..." % skipped)
            skipped = 0
        lines.append("%.3f %s %s" % (t - t0, who, rest))
    with open(os.path.join(out, "excerpt-%s.txt" % (name or prefix)), "w") as f:
        f.write("".join("# %s\n" % h for h in header))
        f.write("\n".join(lines) + "\n")


def report(out, keys, t0):
    pushes, rotor, events = read_lines(out)
    wire, frames = [], {}
    for key in keys:
        sets, frames[key] = read_wire(out, key)
        wire += sets
    radio_sets = sorted([w for w in wire if "hz" in w], key=lambda w: w["t"])
    rot_sets = sorted([w for w in wire if "az" in w], key=lambda w: w["t"])

    rows, anomalies, latencies = [], 0, []
    for i, p in enumerate(pushes):
        later = [q for q in pushes[i + 1:] if q["who"] == p["who"] and q["cmd"] == p["cmd"]]
        end = min(p["t"] + 1.5, later[0]["t"] if later else p["t"] + 1.5)
        near = [w for w in radio_sets if p["t"] <= w["t"] <= end + 0.3]
        # The set carrying this value; else the first set that carries no pushed value at all
        # (a wrong frequency); else nothing reached the wire.
        best = next((w for w in near if abs(w["hz"] - p["hz"]) <= 10), None)
        if best is None:
            best = next((w for w in near if not any(abs(w["hz"] - q["hz"]) <= 10
                                                    for q in pushes)), None)
        good = best is not None and abs(best["hz"] - p["hz"]) <= 10 and best["answer"] != "REFUSED"
        if good:
            latencies.append(best["t"] - p["t"])
        else:
            anomalies += 1
        rows.append((p, best, good))

    def fmt(p, w, good):
        pushed = "%-6s %s %13.0f" % (p["who"], p["cmd"], p["hz"])
        reply = (p["reply"] or "-")[:8]
        if w is None:
            wire_txt = "%-32s" % "(no set on the wire)"
        else:
            wire_txt = "%-6s %13.0f %-7s %5.0f ms" % (w["key"], w["hz"], w["answer"] or "-",
                                                   (w["t"] - p["t"]) * 1e3)
        return "%7.1f  %s  %-8s | %s %s" % (p["t"] - t0, pushed, reply, wire_txt,
                                           "" if good else "  <-- differs")

    full = [fmt(*r) for r in rows]
    with open(os.path.join(out, "table.txt"), "w") as f:
        f.write("\n".join(full) + "\n")
    print("\n   time  Gpredict sent                   reply    | on the wire (first set near it)")
    shown = 0
    for i, r in enumerate(rows):
        if i < 6 or i % 20 == 0 or (not r[2] and shown < 30) or i == len(rows) - 1:
            print(full[i])
            shown += 0 if r[2] else 1

    print("\nConnections: " + ", ".join("%s %s at %.1f s" % (w, e, t - t0) for t, w, e in events))
    kinds = {}
    for p in pushes:
        kinds[(p["who"], p["cmd"])] = kinds.get((p["who"], p["cmd"]), 0) + 1
    print("Gpredict set lines: " + ", ".join("%s %s x%d" % (w, c, n) for (w, c), n in
                                             sorted(kinds.items())))
    for key in keys:
        mine = [w for w in radio_sets if w["key"] == key]
        if key == "gs232":
            continue
        refused = sum(1 for w in mine if w["answer"] == "REFUSED")
        outside = [w for w in mine if not in_band(key, w["hz"])]
        print("%s: %d frames, %d frequency sets, %d refused, %d outside the radio's bands%s"
              % (key, frames[key], len(mine), refused, len(outside),
                 (" (e.g. %.6f MHz)" % (outside[0]["hz"] / 1e6)) if outside else ""))
    pushed_values = [p["hz"] for p in pushes]
    strays = [w for w in radio_sets if not any(abs(w["hz"] - v) <= 10 for v in pushed_values)]
    if strays:
        print("Wire sets matching no pushed value: %d, first: %s" % (len(strays), ", ".join(
            "%.1fs %s %.6f MHz %s" % (w["t"] - t0, w["key"], w["hz"] / 1e6, w["answer"])
            for w in strays[:6])))
    if latencies:
        latencies.sort()
        print("Pushed values on the wire: %d of %d; line to first byte of the set: median %.1f ms,"
              " max %.1f ms" % (len(latencies), len(pushes), latencies[len(latencies) // 2] * 1e3,
                                latencies[-1] * 1e3))
    else:
        print("Pushed values on the wire: 0 of %d" % len(pushes))
    if rotor:
        last = rotor[-1]
        w = [x for x in rot_sets if x["t"] >= rotor[0]["t"]]
        print("Rotor: %d P lines (first %.1f/%.1f, last %.1f/%.1f), %d W frames on the wire "
              "(first %s, last %s)" % (len(rotor), rotor[0]["az"], rotor[0]["el"], last["az"],
                                       last["el"], len(w),
                                       "W%03d %03d" % (w[0]["az"], w[0]["el"]) if w else "-",
                                       "W%03d %03d" % (w[-1]["az"], w[-1]["el"]) if w else "-"))
        print("       %s" % "; ".join("P %.1f %.1f -> %s" % (
            p["az"], p["el"], next(("W%03d %03d after %.0f ms" % (x["az"], x["el"],
                                                                   (x["t"] - p["t"]) * 1e3)
                                    for x in rot_sets if x["t"] >= p["t"]), "nothing"))
            for p in rotor[:3]))
    else:
        print("Rotor: no P lines")
    print("Files: %s" % out)
    return 0 if pushes else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    ap.add_argument("--vexodde", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--seconds", type=float, default=60, help="engaged time (default 60)")
    ap.add_argument("--out", required=True, help="folder for traces, logs and screenshots")
    ap.add_argument("--keep", action="store_true", help="keep the temporary HOME")
    ap.add_argument("--tx-port-setting", metavar="KEY",
                    help="two-devices: the station's [Config] key of a second rig port for the "
                         "uplink; Gpredict's TX-only device is pointed at it")
    args = ap.parse_args()
    try:
        return run(args)
    except RuntimeError as e:
        print("gpredict-session: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
