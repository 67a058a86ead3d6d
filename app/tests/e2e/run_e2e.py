#!/usr/bin/env python3
"""End-to-end run of VantrelApp under Xvfb.

ffmpeg writes an MXF file; the program starts with it on its command line in a private home; a
screenshot of the screen must show the window drawn at its own size with the Check button in it,
and a click where that button is drawn starts the check; once the history database holds the
check, a screenshot of the window is taken and the program is quit with Alt+F4. It must end with
0 without an X error in its log, the stored row must name the file and its result, and the report
tool must write a PDF that names the file. Then, twice, the program starts on a folder of copies
of the file, and is quit while it checks them, with Alt+F4 and with File and Exit: it must end
with 0 each time, and each start must show its own window (the one before released the
single-instance block). Exits 77 (skipped) where xvfb-run, ffmpeg, xdotool or xwd are missing.
"""

import argparse
import glob
import hashlib
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
WINDOW_TITLE = "Dravik/Zorv Vantrel"
# The loader's progress dialog: its window exists, hidden, once the command line's file is listed.
LOADER_TITLE = "Finding Files"
DATABASE_NAME = "WQTHistory_DB"
CLIP_NAME = "E2E0001.mxf"
REFUSED = 1
OK = 4
# The header's summary findings of ffmpeg's file, in the English catalogue.
EXPECTED_MESSAGES = {
    ("1920x1080 4:2:2 MPEG2HD 50i LPCM 8ch SegmentedBody", OK),
    ("MXF Syntax error", REFUSED),
}
# MPEG-2 HD 4:2:2 with eight mono PCM tracks and a signal standard: the checker reads it whole.
FFMPEG_ARGUMENTS = (
    "-v error -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
    "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 "
    "-g 12 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v " + "-map 1:a " * 8 +
    "-signal_standard smpte274m -threads 1 -f mxf"
).split()

# Starts of the program under a new Xvfb when it finds no display.
START_ATTEMPTS = 3
# The copies of the file checked by each start that is quit during its check.
MID_CHECK_COPIES = 6
# The colour of the window's outer frame, whose 4-pixel border runs down both sides.
FRAME_COLOUR = (0x4E, 0x4E, 0x4E)
# The Check button, enabled, is the only blue run of its width (100 pixels) in the window rows
# through the toolbar.
CHECK_BUTTON_WIDTH = 100
TOOLBAR_ROWS = range(60, 110)
# Window points of the menu bar's "File" and of its last item, "Exit".
FILE_MENU = (15, 10)
EXIT_ITEM = (30, 122)

# Seconds allowed for each wait: bounds that only a program that hangs reaches, far above the
# slowest run on a slow, busy machine under the sanitizers.
WINDOW_TIMEOUT = 200
LOADER_TIMEOUT = 100
START_TIMEOUT = 100
CHECK_TIMEOUT = 300
EXIT_TIMEOUT = 200
TOOL_TIMEOUT = 300
COMMAND_TIMEOUT = 100


class Failure(Exception):
    pass


def poll(condition, timeout, what, interval=0.05):
    """The first true value of condition(), or Failure once timeout seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)


def run(argv, env=None, timeout=COMMAND_TIMEOUT, check=True):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if check and result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                               result.stderr.decode(errors="replace").strip()))
    return result


def child_with_executable(parent, executable):
    """The pid of parent's child process running executable, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                ppid = int(stat.read().rsplit(")", 1)[1].split()[1])
            if ppid == parent and os.path.realpath("/proc/%s/exe" % entry) == executable:
                return int(entry)
        except (OSError, IndexError, ValueError):
            continue
    return None


def process_environment(pid):
    with open("/proc/%d/environ" % pid, "rb") as environ:
        pairs = [item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item]
    return {key.decode(): value.decode(errors="replace") for key, value in pairs}


def has_file_open(pid, path):
    try:
        return any(os.path.realpath("/proc/%d/fd/%s" % (pid, fd)) == path for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


class Display:
    """xdotool and xwd on the program's X server."""

    def __init__(self, env):
        self.env = env

    def search(self, title, pid, visible_only):
        argv = ["xdotool", "search", "--all"] + (["--onlyvisible"] if visible_only else [])
        result = run(argv + ["--pid", str(pid), "--name", "^%s$" % title], self.env, check=False)
        return result.stdout.decode().split()

    def frame(self, window):
        """The window's x, y, width and height on the screen."""
        result = run(["xdotool", "getwindowgeometry", "--shell", window], self.env, check=False)
        fields = dict(line.split("=", 1) for line in result.stdout.decode().split() if "=" in line)
        return tuple(int(fields.get(name, 0)) for name in ("X", "Y", "WIDTH", "HEIGHT"))

    def geometry(self, window):
        return self.frame(window)[2:]

    def main_window(self, pid):
        # The splash screen may carry the same title; the main window is at least 1135 wide.
        for window in self.search(WINDOW_TITLE, pid, True):
            if self.geometry(window)[0] >= 1000:
                return window
        return None

    def key(self, window, keys):
        run(["xdotool", "windowfocus", "--sync", window], self.env)
        run(["xdotool", "key", "--clearmodifiers", keys], self.env)

    def click(self, window, x, y):
        run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], self.env)

    def capture(self, window):
        return run(["xwd", "-silent", "-id", window], self.env).stdout

    def capture_screen(self):
        return run(["xwd", "-silent", "-root"], self.env).stdout


def read_xwd(data):
    """Width, height and RGB rows (3 bytes a pixel) of a ZPixmap XWD dump with 8-bit channel masks.
    xwd writes a window of a 24-bit screen with 32 bits a pixel, and the whole screen, whose windows
    may have visuals of their own, with 24; the lines are padded to bytes_per_line either way."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32) or any(
            mask >> shift != 0xFF or shift % 8 for mask, shift in zip(masks, shifts)):
        raise Failure("unexpected XWD layout")
    size = bits_per_pixel // 8
    # Byte of each channel within a pixel: LSB first (byte order 0) or MSB first.
    offsets = [shift // 8 if byte_order == 0 else size - 1 - shift // 8 for shift in shifts]
    start = header_size + colours * 12
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
        rgb = bytearray(width * 3)
        for channel, offset in enumerate(offsets):
            rgb[channel::3] = line[offset::size]
        rows.append(bytes(rgb))
    return width, height, rows


def xwd_to_png(data):
    width, height, pixels = read_xwd(data)
    rows = [b"\0" + row for row in pixels]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def read_history(path):
    """The stored checks as (checks, messages, logs), or None while the file cannot be read."""
    try:
        connection = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=0.2)
        try:
            checks = connection.execute("SELECT ID, FileName, ResultStatus FROM CheckResults").fetchall()
            messages = connection.execute("SELECT CheckID, Message, Status FROM ResultsList").fetchall()
            logs = connection.execute("SELECT CheckID, Message FROM DetailedMessageList").fetchall()
            return checks, messages, logs
        finally:
            connection.close()
    except sqlite3.Error:
        return None


def history_path(data_home):
    """The program's history file: its QML engine's offline storage, named by the MD5 of the name."""
    name = hashlib.md5(DATABASE_NAME.encode()).hexdigest() + ".sqlite"
    found = glob.glob(os.path.join(glob.escape(data_home), "**", "QML", "OfflineStorage", "Databases", name),
                      recursive=True)
    return found[0] if found else None


def stored_checks(data_home):
    """The stored checks, or none while the history cannot be read."""
    path = history_path(data_home)
    history = read_history(path) if path else None
    return history[0] if history else []


def private_environment(root):
    """The caller's environment with a private home, XDG folders and temporary folder under root,
    in English; the program's single-instance block is keyed by the temporary folder too."""
    env = dict(os.environ)
    for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
        folder = os.path.join(root, name.lower())
        os.makedirs(folder, mode=0o700)
        env[name] = folder
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE", "QT_QPA_PLATFORM", "DISPLAY", "XAUTHORITY"):
        env.pop(name, None)
    env["LANG"] = "en_US.UTF-8"
    # Software drawing and no GLX integration of the X platform (which loads Mesa's driver for every
    # window it makes): the run needs no OpenGL driver, and Mesa's, unloaded before the leak report,
    # would leave leaks that no suppression can name.
    env["QT_QUICK_BACKEND"] = "software"
    env["QT_XCB_GL_INTEGRATION"] = "none"
    return env


def sanitizer_environment(env, suppressions):
    # libxkbcommon-x11 strndup()s atom names that are not NUL-terminated; legal with the length
    # bound, but strict_string_checks reports it before the program has started.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "strict_string_checks=0"]))
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + suppressions]))


def tail(path, lines=60):
    try:
        with open(path, errors="replace") as log:
            return "".join(log.readlines()[-lines:])
    except OSError:
        return ""


# The display number from which xvfb-run looks for a free one: each start looks from a number of its
# own, so that a start tried again does not take the display of a server still going down.
next_server = [100 + os.getpid() % 300 * 10]


class Program:
    """xvfb-run with the program, in a process group of its own so a failed run ends all of it."""

    def __init__(self, app, clip, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "ab")
        server = next_server[0]
        next_server[0] += 1
        self.process = subprocess.Popen(["xvfb-run", "-a", "-n", str(server), "-s", "-screen 0 1280x800x24", app,
                                         clip], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.app = app
        self.pid = None

    def find(self):
        def found():
            if self.process.poll() is not None:
                raise Failure("xvfb-run ended with %d before the program showed its window (another "
                              "instance?)" % self.process.returncode)
            return child_with_executable(self.process.pid, self.app)
        self.pid = poll(found, WINDOW_TIMEOUT, "the program's process")
        environment = process_environment(self.pid)
        return {key: environment[key] for key in ("DISPLAY", "XAUTHORITY") if key in environment}

    def running(self):
        if self.process.poll() is not None:
            raise Failure("the program ended early with %d" % self.process.returncode)
        return True

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout)

    def stop(self):
        """Ends whatever of the group is left: xvfb-run, Xvfb and the program."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                pass
        # Xvfb may outlive xvfb-run for a moment: the next start waits until the group is gone.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                os.killpg(self.process.pid, 0)
            except (ProcessLookupError, PermissionError):
                break
            time.sleep(0.1)
        self.log.close()


def start(app, argument, env, log_path):
    """The program started on argument under a new Xvfb, and its display and main window; a start that
    finds no display is tried again on a new server."""
    for attempt in range(1, START_ATTEMPTS + 1):
        program = Program(app, argument, env, log_path)
        try:
            display = Display(dict(env, **program.find()))
            window = poll(lambda: program.running() and display.main_window(program.pid), WINDOW_TIMEOUT,
                          "the main window")
            return program, display, window
        except Failure:
            program.stop()
            if attempt == START_ATTEMPTS or "could not connect to display" not in tail(log_path):
                raise
            print("the program found no display (try %d): starting again" % attempt)


def drawn_check_button(display, window, seen):
    """The point, in the window, of the Check button as a screenshot of the screen shows it drawn
    enabled in a window drawn at its own size; None until then, with what was seen in seen[0]."""
    left, top, width, height = display.frame(window)
    screen_width, _, screen = read_xwd(display.capture_screen())
    width_shown = min(width, screen_width - left)

    def pixel(x, y):
        return tuple(screen[top + y][3 * (left + x):3 * (left + x) + 3])

    # The frame's border down both sides, halfway down the window.
    frame = [x for x in range(width_shown) if pixel(x, height // 2) == FRAME_COLOUR]
    seen[0] = "a window %d pixels wide with its frame drawn from %s to %s" % (
        width, frame[0] if frame else None, frame[-1] if frame else None)
    if not frame or frame[0] != 0 or frame[-1] != width - 1:
        return None

    def blue(x, y):
        red, _, blue_ = pixel(x, y)
        return blue_ >= 120 and blue_ >= red + 70
    rows = []
    for y in TOOLBAR_ROWS:
        runs, start = [], None
        for x in range(width_shown + 1):
            if x < width_shown and blue(x, y):
                start = x if start is None else start
            elif start is not None:
                runs.append((start, x))
                start = None
        rows += [(y, begin, end) for begin, end in runs if abs(end - begin - CHECK_BUTTON_WIDTH) <= 4]
    seen[0] += ", %s" % ("the Check button drawn" if rows else "no enabled Check button drawn")
    if not rows:
        return None
    middle = rows[len(rows) // 2]
    return (middle[1] + middle[2]) // 2, middle[0]


def wait_for_listing(program, display):
    # The loader's progress dialog: its window exists, hidden, once the files are listed.
    poll(lambda: program.running() and display.search(LOADER_TITLE, program.pid, False)
         and not display.search(LOADER_TITLE, program.pid, True), LOADER_TIMEOUT, "the files to be listed")


def quit_mid_check(app, clip, env, log_path, data_home, by_menu):
    """Starts the program on a folder of copies of clip, starts the check, quits with Alt+F4 (or File
    and Exit) as soon as the first copy is open, and waits for the program to end."""
    folder = os.path.join(env["TMPDIR"], "copies")
    if not os.path.isdir(folder):
        os.makedirs(folder)
        for index in range(MID_CHECK_COPIES):
            os.link(clip, os.path.join(folder, "COPY%04d.mxf" % index))
    copies = [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
    stored_before = len(stored_checks(data_home))
    program, display, window = start(app, folder, env, log_path)
    try:
        wait_for_listing(program, display)
        display.key(window, "Return")
        poll(lambda: program.running() and any(has_file_open(program.pid, copy) for copy in copies),
             START_TIMEOUT, "the check of the copies to start")
        if by_menu:
            # The menu bar's first title, then the last item of the menu it opens below it.
            display.click(window, *FILE_MENU)
            time.sleep(0.5)
            display.click(window, *EXIT_ITEM)
        else:
            display.key(window, "alt+F4")
        status = program.wait(EXIT_TIMEOUT)
        if status != 0:
            raise Failure("the program quit during a check ended with %d" % status)
    finally:
        program.stop()
    if len(stored_checks(data_home)) - stored_before >= len(copies):
        raise Failure("every copy was checked before the program quit: no quit during a check")


def make_clip(folder):
    clip = os.path.join(folder, CLIP_NAME)
    run(["ffmpeg", "-nostdin", "-y"] + FFMPEG_ARGUMENTS + [clip], timeout=120)
    return os.path.realpath(clip)


def screenshot(display, window, path):
    """Selects the check's row, opens the details panel and saves the window once it is still."""
    _, height = display.geometry(window)
    # The first row's file-name cell, then the details panel's title bar at the window's foot.
    display.click(window, 150, 133)
    display.click(window, 60, height - 23)
    frames = [display.capture(window)]

    def still():
        frames.append(display.capture(window))
        del frames[:-2]
        return frames[-1] == frames[-2]
    try:
        poll(still, 10, "a still window", interval=0.2)
    except Failure as error:
        # The picture is for people to look at; a window that keeps moving is kept as last seen.
        print("screenshot: %s" % error)
    with open(path, "wb") as png:
        png.write(xwd_to_png(frames[-1]))


def check_history(path, clip):
    history = read_history(path)
    if history is None:
        raise Failure("the history database cannot be read")
    checks, messages, logs = history
    url = "file://" + clip
    if [(name, status) for _, name, status in checks] != [(url, REFUSED)]:
        raise Failure("the history holds %r, not one refused check of %s" % (checks, url))
    stored = {(text, status) for _, text, status in messages}
    if not EXPECTED_MESSAGES <= stored:
        raise Failure("the stored messages %r lack %r" % (sorted(stored), sorted(EXPECTED_MESSAGES - stored)))
    if len(logs) != 1 or not logs[0][1].startswith("Version ") or clip not in logs[0][1]:
        raise Failure("the stored detailed log is not the check's: %r" % [log[1][:200] for log in logs])


def check_report(tool, env, output):
    report = os.path.join(output, "report.pdf")
    # The minimal platform with fonts: the offscreen one never frees its screen.
    tool_env = dict(env, QT_QPA_PLATFORM="minimal:enable_fonts")
    result = run([tool, report], tool_env, timeout=TOOL_TIMEOUT, check=False)
    printed = result.stdout.decode(errors="replace")
    if result.returncode != 0:
        raise Failure("the report tool ended with %d:\n%s%s" % (result.returncode, printed,
                                                               result.stderr.decode(errors="replace")[-4000:]))
    if printed.split("\n")[0] != "CHECK %d %s" % (REFUSED, CLIP_NAME):
        raise Failure("the report tool found %r" % printed)
    with open(report, "rb") as pdf:
        if pdf.read(5) != b"%PDF-":
            raise Failure("%s is no PDF" % report)
    if shutil.which("pdftotext"):
        text = run(["pdftotext", report, "-"]).stdout.decode(errors="replace")
        if CLIP_NAME not in text:
            raise Failure("the report does not name %s:\n%s" % (CLIP_NAME, text))
    else:
        print("pdftotext is missing: the report's text is not read")
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--report-tool", required=True)
    parser.add_argument("--suppressions", required=True)
    parser.add_argument("--output", required=True, help="folder for the logs, the screenshot and the report")
    parser.add_argument("--keep", action="store_true", help="keep the private home")
    options = parser.parse_args()

    missing = [tool for tool in ("xvfb-run", "xauth", "ffmpeg", "xdotool", "xwd") if not shutil.which(tool)]
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return SKIP

    app = os.path.realpath(options.app)
    os.makedirs(options.output, exist_ok=True)
    for name in ("program.log", "main-window.png", "report.pdf"):
        if os.path.exists(os.path.join(options.output, name)):
            os.remove(os.path.join(options.output, name))

    root = tempfile.mkdtemp(prefix="vantrelapp-e2e-")
    program = None
    program_log = None
    started = time.monotonic()
    try:
        env = private_environment(root)
        sanitizer_environment(env, os.path.realpath(options.suppressions))
        clip = make_clip(env["TMPDIR"])
        env["VNT_SHOW_DETAILS"] = "1"

        program_log = os.path.join(options.output, "program.log")
        # On a loaded machine the program now and then starts before Xvfb takes connections; such a
        # start is tried again on a new server.
        program, display, window = start(app, clip, env, program_log)
        wait_for_listing(program, display)

        seen = ["nothing"]
        try:
            button = poll(lambda: program.running() and drawn_check_button(display, window, seen), WINDOW_TIMEOUT,
                          "the window to be drawn at its size with the Check button")
        except Failure as error:
            raise Failure("%s; the screen showed %s" % (error, seen[0]))
        display.click(window, *button)
        data_home = env["XDG_DATA_HOME"]
        poll(lambda: program.running() and (has_file_open(program.pid, clip) or stored_checks(data_home)),
             START_TIMEOUT, "the check to start after a click on the drawn Check button")
        poll(lambda: program.running() and stored_checks(data_home), CHECK_TIMEOUT, "the check to be stored")
        database = history_path(data_home)

        screenshot(display, window, os.path.join(options.output, "main-window.png"))

        display.key(window, "alt+F4")
        status = program.wait(EXIT_TIMEOUT)
        if status != 0:
            raise Failure("the program ended with %d" % status)
        program.stop()
        program = None
        with open(program_log, errors="replace") as log:
            errors = [line for line in log if "XCB error" in line]
        if errors:
            raise Failure("the program logged X errors:\n" + "".join(errors))

        check_history(database, clip)
        report = check_report(os.path.realpath(options.report_tool), env, options.output)
        for by_menu in (False, True):
            quit_mid_check(app, clip, env, program_log, data_home, by_menu)
        program_log = None
        print("passed in %.1f s; report %s" % (time.monotonic() - started, report))
        return 0
    except (Failure, subprocess.TimeoutExpired, OSError) as error:
        print("FAILED: %s" % error)
        if program_log:
            print("program log:\n" + tail(program_log))
        return 1
    finally:
        if program:
            program.stop()
        if options.keep:
            print("private home kept in " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
