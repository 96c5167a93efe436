#!/usr/bin/env python3
"""Drives the built Quillory app as a player would, inside an X server and a
JACK server of its own (both loopback only, both stopped at the end even on
failure):

1. first start on a fresh HOME whose settings choose the JACK device: the
   window opens, a click on a key of the play view sounds on the app's JACK
   output, a screenshot of the window is saved, the window is moved and then
   closed as a window manager would close it; the settings file then holds
   the state, the window position and the audio setup;
2. second start: the window comes back where it was;
3. a further start while that one runs ends without a window and leaves the
   running one as it was;
4. starts that strace stops at their renames of the settings file, which
   steps aside while the framework makes its settings object: one killed
   while the file stands aside, one whose rename back fails, and one killed
   and then followed by a start that cannot put the file back; each time
   the next plain start and quit keep the stored position and audio setup;
5. a start with a pipe where the settings file should be: the window opens
   (the pipe is not read), and the quit puts a settings file in its place.

Installs nothing: Xvfb, jackd, jack_lsp, jack_rec, xdotool, python3-xlib and
strace come from tools/deps.sh.
"""

import argparse
import glob
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import xml.etree.ElementTree as ET
import zlib

from Xlib import X, display as xdisplay, protocol

SCREEN = "2560x1440x24"
JACK_RATE = 48000
JACK_PERIOD = 512
JACK_CLIENT = "JUCEJack"
APP_PORTS = [JACK_CLIENT + ":out_1", JACK_CLIENT + ":out_2"]

START_TIMEOUT_S = 60
EXIT_TIMEOUT_S = 30
SERVER_TIMEOUT_S = 20
STOP_TIMEOUT_S = 20
RECORD_SECONDS = 3
QUIET_BEFORE_CLICK_S = 0.8

# The play view: a 3200 x 1800 picture scaled to the view's width; the key
# band starts at picture row 1000. Picture column 1455 lies in the strip that
# only middle C (note 60) covers, row 150 of the band in its white part.
PICTURE_WIDTH = 3200
PICTURE_HEIGHT = 1800
MIDDLE_C_PICTURE = (1455, 1000 + 150)

# The framework's window draws its own title bar; its border is 4 pixels when
# the editor is resizable and 1 otherwise.
TITLE_BAR = 26
BORDERS = (4, 1)

# Peak level (16-bit) above which the recording is not silent: about -50 dBFS.
NOT_SILENT_PEAK = 100

MOVED_TO = (137, 111)

CLOSE_AGAIN_AFTER_S = 5

# The system calls that rename, and the numbers of the app's own renames at a
# start that finds the settings file in its place: first it steps aside, then
# it comes back. (A start that finds it left aside puts it back first, so its
# step aside and return are its second and third.) The JACK client renames
# only later.
RENAMES = "rename,renameat,renameat2"
FIRST_RENAME = 1
RENAME_BACK = 2

# Atoms that a window manager's session has made before any app starts; the
# framework looks them up without creating them, so on a bare X server its
# window would not take part in the close protocol.
SESSION_ATOMS = ["WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                 "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                 "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message, flush=True)


class Run:
    """Everything one run starts, so that all of it is stopped at the end."""

    def __init__(self, app, scratch):
        self.app = app
        self.scratch = scratch
        self.processes = []
        self.env = dict(os.environ)
        self.home = os.path.join(scratch, "home")
        os.makedirs(self.home)
        # The app's single-instance lock lives in /var/tmp; where a private
        # mount namespace is allowed, each app process sees this folder there
        # instead, so that runs side by side never meet.
        self.lock_folder = os.path.join(scratch, "locks")
        os.makedirs(self.lock_folder)
        self.own_lock_folder = subprocess.run(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount --bind "$0" /var/tmp', self.lock_folder],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0 \
            if shutil.which("unshare") else False

    def log(self, name):
        return open(os.path.join(self.scratch, name + ".log"), "ab")

    def spawn(self, name, args, **kwargs):
        process = subprocess.Popen(args, env=self.env, stdout=self.log(name), stderr=subprocess.STDOUT,
                                   start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                # A JACK server killed outright keeps its slot in the
                # machine's server registry, which has only a few.
                try:
                    process.wait(timeout=STOP_TIMEOUT_S)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait(timeout=STOP_TIMEOUT_S)

    # --- servers ---------------------------------------------------------

    def start_x(self):
        read_end, write_end = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                   pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + SERVER_TIMEOUT_S
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb started")
        self.env["DISPLAY"] = ":" + number.strip().decode()
        connection = xdisplay.Display(self.env["DISPLAY"])
        for name in SESSION_ATOMS:
            connection.intern_atom(name)
        connection.sync()
        connection.close()

    def start_jack(self):
        name = "quillory-e2e-%d-%06d" % (os.getpid(), random.randrange(10 ** 6))
        self.env["JACK_DEFAULT_SERVER"] = name
        self.env["JACK_NO_START_SERVER"] = "1"
        self.env["JACK_NO_AUDIO_RESERVATION"] = "1"
        self.spawn("jackd", ["jackd", "--no-realtime", "--name", name, "-d", "dummy",
                             "--rate", str(JACK_RATE), "--period", str(JACK_PERIOD)])
        check(self.wait_for_ports(["system:playback_1"]), "JACK server %s started" % name)

    def jack_ports(self):
        result = subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True, timeout=10)
        return result.stdout.split("\n") if result.returncode == 0 else []

    def wait_for_ports(self, ports):
        deadline = time.monotonic() + SERVER_TIMEOUT_S
        while time.monotonic() < deadline:
            if all(port in self.jack_ports() for port in ports):
                return True
            time.sleep(0.2)
        return False

    # --- the app -----------------------------------------------------------

    def settings_path(self):
        return os.path.join(self.home, ".config", "NORVELL", "Quillory", "Quillory.settings")

    def prepare_settings(self):
        os.makedirs(os.path.dirname(self.settings_path()))
        with open(self.settings_path(), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="audioSetup">\n'
                    '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""'
                    ' audioDeviceRate="%d" audioDeviceBufferSize="%d"/>\n'
                    '  </VALUE>\n</PROPERTIES>\n' % (JACK_RATE, JACK_PERIOD))

    def left_aside(self):
        folder, name = os.path.split(self.settings_path())
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "." + name + "-aside*.tmp")))

    def start_app(self, name, wrapper=()):
        env_home = {"HOME": self.home}
        self.env.update(env_home)
        args = list(wrapper) + [self.app]
        if self.own_lock_folder:
            args = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                    'mount --bind "$0" /var/tmp && exec "$@"', self.lock_folder] + args
        return self.spawn(name, args, cwd=self.scratch)

    def start_app_with_rename(self, name, number, action):
        """Starts the app under strace, which makes its rename of the given
        number do the action (signal=KILL, error=EROFS) instead."""
        injection = "inject=%s:%s:when=%d" % (RENAMES, action, number)
        return self.start_app(name, ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + RENAMES,
                                     "-e", injection])

    def windows(self):
        result = subprocess.run(["xdotool", "search", "--name", "^Quillory$"], env=self.env,
                                capture_output=True, text=True, timeout=10)
        return [w for w in result.stdout.split() if w]

    def wait_for_window(self, process):
        try:
            result = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quillory$"],
                                    env=self.env, capture_output=True, text=True, timeout=START_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise Failure("no window within %d s (exit code %s)" % (START_TIMEOUT_S, process.poll()))
        return result.stdout.split()[0]

    def geometry(self, window):
        result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                capture_output=True, text=True, timeout=10)
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def send_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does for its close button."""
        connection = xdisplay.Display(self.env["DISPLAY"])
        target = connection.create_resource_object("window", int(window))
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        connection.sync()
        connection.close()

    def close_window(self, window, process):
        """Closes the window as a window manager would. On a bare X server the
        framework may leave an event unread until another one arrives, so the
        request is repeated, as a player would click the close button again."""
        deadline = time.monotonic() + EXIT_TIMEOUT_S
        attempts = 0
        while time.monotonic() < deadline:
            self.send_close(window)
            attempts += 1
            try:
                code = process.wait(timeout=CLOSE_AGAIN_AFTER_S)
                if attempts > 1:
                    print("note: the close request was sent %d times" % attempts, flush=True)
                return code
            except subprocess.TimeoutExpired:
                pass
        self.show_threads(process)
        raise Failure("the app did not end within %d s of the close request to window %s (windows named Quillory:"
                      " %s; it takes part in %s)" % (EXIT_TIMEOUT_S, window, self.windows(), self.protocols_of(window)))

    def protocols_of(self, window):
        connection = xdisplay.Display(self.env["DISPLAY"])
        target = connection.create_resource_object("window", int(window))
        value = target.get_full_property(connection.intern_atom("WM_PROTOCOLS"), X.AnyPropertyType)
        names = [connection.get_atom_name(atom) for atom in value.value] if value else []
        connection.close()
        return names

    def show_threads(self, process):
        """Where a stuck app is, when a debugger is at hand."""
        if shutil.which("gdb"):
            subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 12"],
                           stdout=self.log("stuck-app-threads"), stderr=subprocess.STDOUT, timeout=60)

    def save_screenshot(self, window, path):
        """Reads the window's pixels straight from the X server and writes a
        PNG (ImageMagick's import grabs the server and could leave the app's
        next X event unread)."""
        connection = xdisplay.Display(self.env["DISPLAY"])
        target = connection.create_resource_object("window", int(window))
        geometry = target.get_geometry()
        image = target.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff)
        connection.close()
        write_png(path, geometry.width, geometry.height, image.data)

    def settings(self):
        root = ET.parse(self.settings_path()).getroot()
        return root, {v.get("name"): v for v in root.findall("VALUE")}


def write_png(path, width, height, bgrx):
    """An 8-bit RGB PNG from 32-bit BGRX pixels, rows top to bottom."""
    rows = bytearray()
    stride = width * 4
    for y in range(height):
        row = bgrx[y * stride:(y + 1) * stride]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        rows += b"\0" + rgb

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 6))
                + chunk(b"IEND", b""))


def key_position(width, height):
    """Window coordinates of middle C on the play view, or None when the
    window does not hold a 16:9 editor."""
    for border in BORDERS:
        editor_w = width - 2 * border
        editor_h = height - TITLE_BAR - 2 * border
        if editor_w > 0 and abs(editor_w * 9 / 16 - editor_h) <= 1:
            scale = editor_w / PICTURE_WIDTH
            x = border + MIDDLE_C_PICTURE[0] * scale
            y = TITLE_BAR + border + MIDDLE_C_PICTURE[1] * scale
            return round(x), round(y)
    return None


def peaks_of(path, split_seconds):
    """Frame count, and the peak before and after the given time."""
    with wave.open(path, "rb") as w:
        check(w.getsampwidth() == 2, "recording is 16-bit")
        frames = w.getnframes()
        split = int(split_seconds * w.getframerate()) * w.getnchannels()
        data = w.readframes(frames)
    samples = memoryview(data).cast("h")
    before = max((abs(s) for s in samples[:split]), default=0)
    after = max((abs(s) for s in samples[split:]), default=0)
    return frames, before, after


def first_run(run, expect_play_view, shots):
    run.prepare_settings()
    app = run.start_app("app-first")
    window = run.wait_for_window(app)
    check(True, "window opened")
    check(run.wait_for_ports(APP_PORTS), "the app's outputs %s are on the JACK server" % ", ".join(APP_PORTS))

    x, y, width, height = run.geometry(window)
    recording = os.path.join(run.scratch, "recording.wav")
    recorder = run.spawn("jack_rec", ["jack_rec", "-f", recording, "-d", str(RECORD_SECONDS), "-b", "16"] + APP_PORTS)
    time.sleep(QUIET_BEFORE_CLICK_S)

    key = key_position(width, height)
    if key is None:
        check(not expect_play_view, "a window of %d x %d without a play view is expected" % (width, height))
        print("note: the window holds no play view yet; no key to click, the sound check is left out")
    else:
        subprocess.run(["xdotool", "mousemove", "--window", window, str(key[0]), str(key[1]),
                        "mousedown", "1", "sleep", "0.8", "mouseup", "1"], env=run.env, check=True, timeout=20)

    try:
        recorder.wait(timeout=RECORD_SECONDS + 20)
    except subprocess.TimeoutExpired:
        raise Failure("jack_rec did not finish")
    # The recorder may start a little late; only the first part is surely
    # before the click.
    frames, before, after = peaks_of(recording, QUIET_BEFORE_CLICK_S / 2)
    check(frames > 0, "recorded %d frames of the app's output" % frames)
    check(before < NOT_SILENT_PEAK, "silent before the click (peak %d of 32767)" % before)
    if key is not None:
        check(after >= NOT_SILENT_PEAK, "the click on middle C sounds (peak %d of 32767)" % after)

    shot = os.path.join(run.scratch, "quillory-window.png")
    run.save_screenshot(window, shot)
    check(os.path.getsize(shot) > 0, "screenshot saved")
    if shots:
        shutil.copy(shot, os.path.join(shots, "quillory-window.png"))

    subprocess.run(["xdotool", "windowmove", window, str(MOVED_TO[0]), str(MOVED_TO[1])], env=run.env,
                   check=True, timeout=10)
    time.sleep(0.5)
    code = run.close_window(window, app)
    check(code == 0, "the app ended with code 0 after the close request")

    root, values = run.settings()
    check(root.tag == "PROPERTIES", "the settings file is the framework's properties file")
    for key_name in ("filterState", "windowX", "windowY", "audioSetup", "shouldMuteInput"):
        check(key_name in values, "settings hold %s" % key_name)
    state = values["filterState"].get("val", "")
    count, _, text = state.partition(".")
    check(count.isdigit() and int(count) > 0 and text, "filterState is in the memory-block text form")
    setup = values["audioSetup"].find("DEVICESETUP")
    check(setup is not None and setup.get("deviceType") == "JACK", "audioSetup keeps the JACK device")
    check((int(values["windowX"].get("val")), int(values["windowY"].get("val"))) == MOVED_TO,
          "the window position is stored where the window was moved")


def second_run(run):
    _, values = run.settings()
    stored = (int(values["windowX"].get("val")), int(values["windowY"].get("val")))
    app = run.start_app("app-second")
    window = run.wait_for_window(app)
    placed = run.geometry(window)
    check(placed[:2] == stored, "the window comes back at the stored position %s" % (stored,))

    with open(run.settings_path(), "rb") as f:
        settings_before = f.read()
    extra = run.start_app("app-extra")
    try:
        code = extra.wait(timeout=EXIT_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        raise Failure("a further instance kept running")
    check(code == 0, "a further instance ends (code 0)")
    check(run.windows() == [window], "a further instance shows no window")
    check(app.poll() is None, "the running instance still runs")
    check(run.geometry(window) == placed, "the running instance's window is unchanged")
    with open(run.settings_path(), "rb") as f:
        check(f.read() == settings_before, "the settings file is unchanged")

    check(run.close_window(window, app) == 0, "the second run ends with code 0")


def stored_values(run):
    """The stored window position and audio device type, None where missing."""
    if not os.path.isfile(run.settings_path()):
        return None, None
    _, values = run.settings()
    setup = values["audioSetup"].find("DEVICESETUP") if "audioSetup" in values else None
    position = (int(values["windowX"].get("val")), int(values["windowY"].get("val"))) if "windowX" in values else None
    return position, setup.get("deviceType") if setup is not None else None


def strace_can_trace(run):
    """strace traces here unless ptrace is refused (a container without it)."""
    if shutil.which("strace") is None:
        raise Failure("strace is missing (tools/deps.sh installs it)")
    result = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "true"], env=run.env, capture_output=True,
                            text=True, timeout=30)
    if result.returncode != 0:
        print("note: strace cannot trace here (%s); the starts stopped at a rename are left out"
              % result.stderr.strip(), flush=True)
        return False
    return True


def killed_while_aside(run, name):
    """A start killed at the rename that brings the settings file back."""
    app = run.start_app_with_rename(name, RENAME_BACK, "signal=KILL")
    try:
        code = app.wait(timeout=START_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        raise Failure("the start killed at its rename back kept running")
    check(code != 0 and run.windows() == [], "the start killed at its rename back ended (code %s) without a window"
          % code)
    check(not os.path.lexists(run.settings_path()) and run.left_aside(),
          "the settings file was left aside as %s" % run.left_aside())


def opens_at_stored_position_and_quits(run, app, stored, what, stays_aside=False):
    window = run.wait_for_window(app)
    check(run.geometry(window)[:2] == stored[0], "%s: the window opens at the stored position %s" % (what, stored[0]))
    if stays_aside:
        # Nothing is saved before the quit.
        check(not os.path.lexists(run.settings_path()) and run.left_aside(),
              "%s: while it runs, the settings file stays aside as %s" % (what, run.left_aside()))
    check(run.close_window(window, app) == 0, "%s: the app ends with code 0" % what)


def keeps_stored_values(run, name, stored, what):
    """A plain start and quit: the stored values are still shown and stored."""
    opens_at_stored_position_and_quits(run, run.start_app(name), stored, what)
    check(stored_values(run) == stored, "%s: the settings file keeps the position %s and the %s device"
          % ((what,) + stored))


def interrupted_runs(run):
    stored = stored_values(run)
    check(stored == (MOVED_TO, "JACK"), "the runs before stored the position and the JACK device")
    if not strace_can_trace(run):
        return

    killed_while_aside(run, "app-killed")
    keeps_stored_values(run, "app-after-kill", stored, "the start after the kill")
    check(run.left_aside() == [], "the settings file is back and nothing is left aside")

    app = run.start_app_with_rename("app-rename-back-fails", RENAME_BACK, "error=EROFS")
    opens_at_stored_position_and_quits(run, app, stored, "a start whose rename back fails", stays_aside=True)
    keeps_stored_values(run, "app-after-failed-rename-back", stored, "the start after it")

    killed_while_aside(run, "app-killed-again")
    app = run.start_app_with_rename("app-put-back-fails", FIRST_RENAME, "error=EROFS")
    opens_at_stored_position_and_quits(run, app, stored, "a start that cannot put the file left aside back",
                                       stays_aside=True)
    keeps_stored_values(run, "app-after-failed-put-back", stored, "the start after it")


def pipe_run(run):
    path = run.settings_path()
    os.remove(path)
    os.mkfifo(path)
    app = run.start_app("app-pipe")
    window = run.wait_for_window(app)
    check(True, "window opened with a pipe in place of the settings file")
    check(run.close_window(window, app) == 0, "the run with a pipe ends with code 0")
    check(os.path.isfile(path) and not os.path.islink(path), "the quit replaced the pipe with a file")
    _, values = run.settings()
    check("filterState" in values, "the new settings file holds the state")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--shots", help="folder that gets a copy of the screenshot")
    parser.add_argument("--expect-play-view", action="store_true")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="quillory-e2e-")
    run = Run(os.path.abspath(args.app), scratch)
    print("scratch folder:", scratch, "(own lock folder)" if run.own_lock_folder else "(shared /var/tmp lock)")
    failed = True
    try:
        run.start_x()
        run.start_jack()
        first_run(run, args.expect_play_view, args.shots)
        second_run(run)
        interrupted_runs(run)
        pipe_run(run)
        failed = False
    except Failure as failure:
        print("FAILED:", failure, flush=True)
    finally:
        run.stop_all()
        for name in sorted(os.listdir(scratch)):
            if failed and name.endswith(".log"):
                print("---", name)
                with open(os.path.join(scratch, name), errors="replace") as f:
                    print(f.read()[-3000:])
        if failed:
            print("kept for looking:", scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
