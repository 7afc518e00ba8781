"""End-to-end harness: the real kiosk on a private X server, touched and read like a visitor would.

Each test gets its own Xvfb (1280x800x24, display chosen with -displayfd, no TCP), optionally
openbox on it, and the kiosk binary started with the private database and printer environment
that ctest passes in (ODBCINI, XDG_CONFIG_HOME, CUPS_SERVER, KIOSK_MARIADB_DIR, KIOSK_CUPS_DIR).
Everything a test starts is stopped in its cleanups, whether the test passes or not.

Only the Python standard library and the command-line tools of X11, xdotool, ImageMagick and
MariaDB are used.
"""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import time
import unittest

DISPLAY_WIDTH = 1280
DISPLAY_HEIGHT = 800
DIALOG_TITLE = "turn-kiosk"

KIOSK_BINARY = os.environ.get("KIOSK_BINARY", "")
WORK_ROOT = os.environ.get("KIOSK_E2E_WORKDIR", os.path.join(os.getcwd(), "e2e-work"))


def wait_until(predicate, timeout, what, interval=0.05, state=None):
    """Polls predicate until it returns something true; returns that, or fails naming what
    (and what state() says at the end, if given)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            found = f"; found {state()!r}" if state else ""
            raise AssertionError(f"timed out after {timeout} s waiting for {what}{found}")
        time.sleep(interval)


def _stop(process, grace=5.0):
    """Stops a child process: SIGTERM, then SIGKILL after the grace period."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class X11Client:
    """A minimal X11 protocol client over the display's local socket, for the one thing the
    command-line tools cannot do without a window manager: a close request (WM_DELETE_WINDOW)
    sent the way a window manager sends it."""

    def __init__(self, display_number):
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(10)
        self._socket.connect(f"/tmp/.X11-unix/X{display_number}")
        # Little-endian, protocol 11.0, no authorisation (Xvfb started without -auth).
        self._socket.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError("X server refused the connection")
        extra = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_length = struct.unpack_from("<H", extra, 16)[0]
        formats = extra[21]
        screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
        self.root = struct.unpack_from("<I", extra, screen)[0]

    def close(self):
        self._socket.close()

    def _read(self, length):
        data = b""
        while len(data) < length:
            chunk = self._socket.recv(length - len(data))
            if not chunk:
                raise RuntimeError("X server closed the connection")
            data += chunk
        return data

    def _reply(self):
        while True:
            reply = self._read(32)
            if reply[0] == 0:
                raise RuntimeError(f"X error {reply[1]} for request {reply[10]}")
            if reply[0] == 1:
                return reply + self._read(struct.unpack_from("<I", reply, 4)[0] * 4)
            # An event sent to every client (MappingNotify, say): not ours to answer.

    def atom(self, name):
        encoded = name.encode()
        padded = encoded + b"\0" * (-len(encoded) % 4)
        self._socket.sendall(
            struct.pack("<BBHHxx", 16, 0, 2 + len(padded) // 4, len(encoded)) + padded)
        return struct.unpack_from("<I", self._reply(), 8)[0]

    def client_message(self, destination, window, message_type, data, event_mask):
        values = list(data) + [0] * (5 - len(data))
        event = struct.pack("<BBHII5I", 33, 32, 0, window, message_type, *values)
        self._socket.sendall(struct.pack("<BBHII", 25, 0, 11, destination, event_mask) + event)
        # GetInputFocus as a round trip: the message has reached the server when it answers.
        self._socket.sendall(struct.pack("<BxH", 43, 1))
        self._reply()

    def request_close(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it to the window itself."""
        protocols = self.atom("WM_PROTOCOLS")
        delete = self.atom("WM_DELETE_WINDOW")
        self.client_message(window, window, protocols, [delete, 0], 0)

    def request_close_through_wm(self, window):
        """_NET_CLOSE_WINDOW to the root, as a pager asks an EWMH window manager."""
        close = self.atom("_NET_CLOSE_WINDOW")
        self.client_message(self.root, window, close, [0, 2], 0x180000)


class Window:
    """What the X server says of one top-level window of the kiosk."""

    def __init__(self, wid, name, x, y, width, height, mapped, properties):
        self.id = wid
        self.name = name
        self.x, self.y, self.width, self.height = x, y, width, height
        self.mapped = mapped
        self.properties = properties

    def __repr__(self):
        return f"Window({self.id:#x}, {self.name!r}, {self.width}x{self.height}+{self.x}+{self.y})"


class KioskTestCase(unittest.TestCase):
    """Base of the end-to-end tests: a private display per test and the kiosk on it."""

    def setUp(self):
        self.assertTrue(KIOSK_BINARY and os.access(KIOSK_BINARY, os.X_OK),
                        f"KIOSK_BINARY={KIOSK_BINARY!r} is not an executable")
        self.work = os.path.join(WORK_ROOT, self.id().replace("/", "_"))
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.display = None
        self.display_number = None
        self.wm = False
        self.kiosk = None
        self._kiosk_output = None
        self.sql_calls = 0

    # ---- the display ----

    def start_display(self, wm=False, width=DISPLAY_WIDTH, height=DISPLAY_HEIGHT):
        """A private Xvfb, 1280x800x24 unless told; with wm=True openbox runs on it too."""
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.work, "xvfb.log"), "wb")
        self.addCleanup(log.close)
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT)
        os.close(write_end)
        self.addCleanup(_stop, xvfb)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        self.assertTrue(number.isdigit(), "Xvfb did not announce its display")
        self.display_number = int(number)
        self.display = f":{number}"
        wait_until(lambda: self._tool(["xdpyinfo"], check=False).returncode == 0, 10,
                   "the X server to answer")
        if wm:
            self._start_openbox()
        return self.display

    def _start_openbox(self):
        home = os.path.join(self.work, "openbox")
        os.makedirs(home)
        env = self._x_env({"HOME": home, "XDG_CONFIG_HOME": home, "XDG_CACHE_HOME": home,
                           "XDG_DATA_HOME": home})
        log = open(os.path.join(self.work, "openbox.log"), "wb")
        self.addCleanup(log.close)
        openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        self.addCleanup(_stop, openbox)
        wait_until(lambda: "window id" in self.root_property("_NET_SUPPORTING_WM_CHECK"), 10,
                   "openbox to manage the display")
        self.wm = True

    def _x_env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.update(extra or {})
        return env

    def _tool(self, argv, check=True, env=None):
        return subprocess.run(argv, env=env or self._x_env(), capture_output=True, text=True,
                              check=check, timeout=30)

    # ---- the kiosk ----

    def start_kiosk(self, env=None):
        """Starts the kiosk on the display, with the service environment and these overrides."""
        if self.display is None:
            self.start_display()
        runtime_dir = os.path.join(self.work, "runtime")
        os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
        kiosk_env = self._x_env({"XDG_RUNTIME_DIR": runtime_dir})
        kiosk_env.update(env or {})
        self._kiosk_output = open(os.path.join(self.work, "kiosk.err"), "w+")
        self.addCleanup(self._kiosk_output.close)
        self.kiosk = subprocess.Popen([KIOSK_BINARY], env=kiosk_env, stdout=subprocess.DEVNULL,
                                      stderr=self._kiosk_output, cwd=self.work)
        self.addCleanup(_stop, self.kiosk)
        return self.kiosk

    def kiosk_stderr(self):
        self._kiosk_output.flush()
        self._kiosk_output.seek(0)
        return self._kiosk_output.read()

    def wait_exit(self, timeout=10):
        """Waits for the kiosk to end and returns its exit status."""
        try:
            return self.kiosk.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the kiosk did not exit within {timeout} s") from None

    # ---- windows ----

    def root_property(self, name):
        return self._tool(["xprop", "-root", name], check=False).stdout

    def _stacking_ids(self):
        """Top-level client windows, front to back."""
        if self.wm:
            text = self.root_property("_NET_CLIENT_LIST_STACKING")
            ids = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", text)]
            return list(reversed(ids))  # the property lists them bottom to top
        text = self._tool(["xwininfo", "-root", "-children"]).stdout
        return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-fA-F]+) ", text, re.M)]

    def window(self, wid):
        """The window's title, geometry, map state and properties, or None if it is gone."""
        info = self._tool(["xwininfo", "-id", hex(wid)], check=False)
        if info.returncode != 0:
            return None
        fields = dict(re.findall(r"^\s+([A-Za-z -]+):\s+(.*)$", info.stdout, re.M))
        props = self.properties(wid)
        name = props.get("WM_NAME")
        return Window(wid, name, int(fields["Absolute upper-left X"]),
                      int(fields["Absolute upper-left Y"]), int(fields["Width"]),
                      int(fields["Height"]), fields["Map State"] == "IsViewable", props)

    def properties(self, wid):
        """xprop's view of a window: name -> value text (strings unquoted)."""
        out = self._tool(["xprop", "-notype", "-id", hex(wid)], check=False).stdout
        props = {}
        for line in out.splitlines():
            match = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\s*(?:=\s*|:\s*)(.*)$", line)
            if not match:
                continue
            value = match.group(2)
            quoted = re.fullmatch(r'"(.*)"', value)
            props[match.group(1)] = quoted.group(1) if quoted else value
        return props

    def kiosk_windows(self):
        """The kiosk's mapped top-level windows, front to back."""
        pid = str(self.kiosk.pid)
        result = []
        for wid in self._stacking_ids():
            win = self.window(wid)
            if win and win.mapped and win.properties.get("_NET_WM_PID") == pid:
                result.append(win)
        return result

    def screen_order(self):
        """Titles of the kiosk's mapped screens, front to back (Form3's title is empty)."""
        return [w.name for w in self.kiosk_windows() if w.name != DIALOG_TITLE]

    def all_kiosk_windows(self, name):
        """Every top-level window of the kiosk with this title, mapped or not."""
        pid = str(self.kiosk.pid)
        found = []
        for wid in self._all_top_level_ids():
            props = self.properties(wid)
            if props.get("_NET_WM_PID") == pid and props.get("WM_NAME") == name:
                found.append(self.window(wid))
        return [w for w in found if w]

    def _all_top_level_ids(self):
        if not self.wm:
            return self._stacking_ids()
        # Under a window manager the unmapped clients are children of the root as well.
        text = self._tool(["xwininfo", "-root", "-tree"]).stdout
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-fA-F]+) ", text, re.M)]

    def wait_window(self, name, timeout=10):
        """Waits until a mapped kiosk window with this title exists, and returns it."""
        return wait_until(
            lambda: next((w for w in self.kiosk_windows() if w.name == name), None), timeout,
            f"a mapped window {name!r}")

    def wait_front(self, name, timeout=10):
        """Waits until the screen in front has this title; returns the front-to-back titles."""
        return wait_until(lambda: (lambda order: order if order and order[0] == name else None)(
            self.screen_order()), timeout, f"{name!r} in front", state=self.screen_order)

    def focused_window(self):
        out = self._tool(["xdotool", "getwindowfocus"], check=False).stdout.strip()
        return int(out) if out.isdigit() else None

    # ---- input ----

    def click(self, x, y):
        """A touch at picture coordinates: press and release of the left button."""
        self._tool(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def press(self, x, y):
        self._tool(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"])

    def release(self, x, y):
        self._tool(["xdotool", "mousemove", str(x), str(y), "mouseup", "1"])

    def key(self, keys):
        self._tool(["xdotool", "key", keys])

    def request_close(self, window):
        """A close request from the window system: WM_DELETE_WINDOW without a window manager;
        under openbox its own Alt+F4 on the focused window, then _NET_CLOSE_WINDOW."""
        client = X11Client(self.display_number)
        try:
            if self.wm:
                self._tool(["xdotool", "windowactivate", "--sync", str(window.id)], check=False)
                self.key("alt+F4")
                client.request_close_through_wm(window.id)
            else:
                client.request_close(window.id)
        finally:
            client.close()

    # ---- the error dialog ----

    def wait_error_dialog(self, timeout=10):
        return self.wait_window(DIALOG_TITLE, timeout)

    def dismiss_error_dialog(self, dialog):
        """Presses the dialog's default button (OK) with the keyboard."""
        if self.wm:
            self._tool(["xdotool", "windowactivate", "--sync", str(dialog.id)], check=False)
        else:
            self._tool(["xdotool", "windowfocus", "--sync", str(dialog.id)], check=False)
        self.key("Return")

    # ---- pictures ----

    def screenshot(self, name):
        """The whole display as a PNG in the test's folder; returns its path."""
        path = os.path.join(self.work, name)
        self._tool(["import", "-window", "root", path])
        return path

    def differing_pixels(self, shot, picture, fuzz_percent):
        """Pixels of the area that both cover from the top-left corner where the screenshot
        differs from the decoded picture by more than fuzz_percent."""
        shot_w, shot_h = self.image_size(shot)
        pic_w, pic_h = self.image_size(picture)
        crop = f"{min(shot_w, pic_w)}x{min(shot_h, pic_h)}+0+0"
        base = os.path.basename(shot)
        shot_part = os.path.join(self.work, "shot-part-" + base)
        picture_part = os.path.join(self.work, "picture-part-" + base)
        self._tool(["convert", shot, "-crop", crop, "+repage", shot_part])
        self._tool(["convert", picture, "-crop", crop, "+repage", picture_part])
        return self._count_differences(shot_part, picture_part, fuzz_percent)

    def non_black_outside(self, shot, width, height):
        """Pixels of the screenshot outside the top-left width x height that are not black."""
        shot_w, shot_h = self.image_size(shot)
        masked = os.path.join(self.work, "outside-" + os.path.basename(shot))
        black = os.path.join(self.work, "black-" + os.path.basename(shot))
        self._tool(["convert", shot, "-fill", "black", "-draw",
                    f"rectangle 0,0 {width - 1},{height - 1}", masked])
        self._tool(["convert", "-size", f"{shot_w}x{shot_h}", "xc:black", black])
        return self._count_differences(masked, black, 0)

    def _count_differences(self, first, second, fuzz_percent):
        result = self._tool(["compare", "-metric", "AE", "-fuzz", f"{fuzz_percent}%", first,
                             second, "null:"], check=False)
        if result.returncode not in (0, 1):
            raise AssertionError(f"compare failed: {result.stderr}")
        return int(float(result.stderr.split()[0]))

    def image_size(self, path):
        out = self._tool(["identify", "-format", "%w %h", path]).stdout.split()
        return int(out[0]), int(out[1])

    # ---- the services ----

    def sql(self, statement):
        """Runs SQL as root on the private database; returns the rows as lists of strings."""
        sock = os.path.join(os.environ["KIOSK_MARIADB_DIR"], "sock")
        self.sql_calls += 1
        out = subprocess.run(
            ["mariadb", "--no-defaults", "-S", sock, "-uroot", "kelvaro", "-N", "-B", "-e",
             statement], capture_output=True, text=True, check=True, timeout=30).stdout
        return [line.split("\t") for line in out.splitlines()]

    def printed_jobs(self):
        """The jobs the private print queue has captured, oldest first (job-NNNNN.pdf, named
        by the scheduler's job number)."""
        out = os.path.join(os.environ["KIOSK_CUPS_DIR"], "out")
        if not os.path.isdir(out):
            return []
        # The backend renames each job into place; its temporary files are not tickets yet.
        return sorted(os.path.join(out, f) for f in os.listdir(out)
                      if re.fullmatch(r"job-\d+\.pdf", f))

    def unreachable_database_env(self):
        """An ODBCINI whose DSN kelvaro names the fixture's driver but a socket that does not
        exist: the server cannot be reached."""
        with open(os.environ["ODBCINI"]) as source:
            text = source.read()
        # Relative to the kiosk's working folder, the test's own: a full path there could pass
        # the 107 bytes a Unix socket's name may have, and fail for that reason instead.
        missing = os.path.join("no-server", "sock")
        text, count = re.subn(r"(?im)^(\s*SOCKET\s*=).*$", rf"\g<1>{missing}", text)
        if count == 0:
            text = text.replace("[kelvaro]", f"[kelvaro]\nSOCKET={missing}", 1)
        path = os.path.join(self.work, "odbc-unreachable.ini")
        with open(path, "w") as ini:
            ini.write(text)
        return {"ODBCINI": path}
