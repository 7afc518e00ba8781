"""What the turn tests share: the table set to a start, a visitor's walk, and the captured
tickets read back as text."""

import datetime
import os
import subprocess

from harness import KioskTestCase, wait_until

FORM3 = ""  # Form3's caption is empty
SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "db", "turnos.sql")

# The middle of each of Form3's click areas, in picture pixels.
AREAS = {
    "Image2": (640, 728),
    "recomenda": (1028, 544),
    "radio": (640, 544),
    "internet": (252, 536),
    "instagram": (1016, 284),
    "Image1": (256, 272),
    "facebook": (640, 288),
}
# Each area's rectangle: left, top, width, height in pixels.
RECTANGLES = {
    "Image2": (608, 688, 65, 81),
    "recomenda": (896, 440, 265, 209),
    "radio": (544, 440, 193, 209),
    "internet": (152, 440, 201, 193),
    "instagram": (912, 184, 209, 201),
    "Image1": (160, 176, 193, 193),
    "facebook": (528, 184, 225, 209),
}
LABELS = {
    "Image1": "Local",
    "facebook": "Facebook",
    "instagram": "Instagram",
    "internet": "Internet",
    "radio": "Radio",
    "recomenda": "Recomendacion",
}
CHANNELS = ["Image1", "facebook", "instagram", "internet", "radio", "recomenda"]


def next_number(n):
    """The kiosk's rule, as a visitor sees it: 99 and 32767 are followed by 1."""
    return 1 if n in (99, 32767) else n + 1


def status_kib(pid, field):
    """A memory figure of a process from /proc, in KiB: "VmRSS" now, "VmHWM" at its peak."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for process {pid}")


def ticket_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          check=True, timeout=30).stdout


def ticket_number(path):
    """The number the ticket announces: the line after "Su número es:"."""
    lines = [line.strip() for line in ticket_text(path).splitlines() if line.strip()]
    index = lines.index("Su número es:")
    return lines[index + 1]


class TurnTestCase(KioskTestCase):
    def setUp(self):
        super().setUp()
        self.reset_table()
        self.jobs_before = len(self.printed_jobs())

    def reset_table(self, last=None):
        """An empty turnos, or one whose last row holds this number text (or NULL for None
        given as the string 'NULL')."""
        self.sql("DROP TABLE IF EXISTS turnos")
        with open(SCHEMA) as schema:
            self.sql(schema.read())
        if last is not None:
            value = "NULL" if last == "NULL" else f"'{last}'"
            self.sql(f"INSERT INTO turnos VALUES (NULL,{value},NOW(),'Local','Torvel')")

    def rows(self):
        return self.sql("SELECT id, numero, fecha, medio, sucursal FROM turnos ORDER BY id")

    def new_jobs(self):
        return self.printed_jobs()[self.jobs_before:]

    def wait_jobs(self, count, timeout=20):
        return wait_until(lambda: (lambda jobs: jobs if len(jobs) >= count else None)(
            self.new_jobs()), timeout, f"{count} new printed ticket(s)")

    def server_now(self):
        return datetime.datetime.fromisoformat(self.sql("SELECT NOW()")[0][0])

    def to_form3(self, first=False):
        """From the welcome screen to the channel question."""
        if first:
            self.start_kiosk()
            self.wait_window("Form1")
        self.wait_front("Form1")
        self.click(640, 400)
        self.wait_front("Form2")
        self.click(640, 400)
        return self.wait_front(FORM3)

    def turn(self, area, first=False):
        """One visitor: welcome, get a turn, a channel; returns when the welcome screen is back."""
        self.to_form3(first)
        jobs = len(self.new_jobs())
        self.click(*AREAS[area])
        self.wait_jobs(jobs + 1)
        self.wait_front("Form1")
