"""The thank-you screen prints the ticket: what the captured job holds, a second ticket when the
screen takes the focus again, and a kiosk without a default printer."""

import html
import re
import subprocess
import time
import unittest

from turns import AREAS, TurnTestCase, ticket_text

WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')


def words(path):
    """Each word of the ticket with its box in points, top to bottom."""
    out = subprocess.run(["pdftotext", "-bbox-layout", path, "-"], capture_output=True,
                         text=True, check=True, timeout=30).stdout
    return [(html.unescape(m[4]), *map(float, m[:4])) for m in WORD.findall(out)]


def line_boxes(path):
    """The ticket's lines as (text, xMin, yMin, xMax, yMax), words joined by blanks."""
    lines = []
    for text, x0, y0, x1, y1 in words(path):
        if lines and abs(lines[-1][2] - y0) < 1.0:
            t, a, b, _, d = lines[-1]
            lines[-1] = (t + " " + text, a, b, x1, max(d, y1))
        else:
            lines.append((text, x0, y0, x1, y1))
    return lines


class OneTicket(TurnTestCase):
    def test_the_ticket_of_turn_42(self):
        self.reset_table(last="41")
        self.turn("facebook", first=True)
        [job] = self.new_jobs()

        lines = line_boxes(job)
        self.assertEqual([line[0] for line in lines],
                         ["Bienvenido a Brivalto", "Su número es:", "42",
                          "Facebook @BrivaltoVdz", "Instagram @brivalto.vdz"])
        welcome, announce, number, facebook, instagram = lines
        self.assertAlmostEqual(welcome[1], announce[1], delta=0.5)  # both at the left edge
        centres = [(line[1] + line[3]) / 2 for line in (number, facebook, instagram)]
        self.assertLess(max(centres) - min(centres), 2.0, centres)
        self.assertGreater(centres[0] - welcome[1], 20)

        heights = [line[4] - line[2] for line in (announce, number, facebook)]
        self.assertAlmostEqual(heights[1] / heights[0], 60 / 18, delta=0.2)
        self.assertAlmostEqual(heights[2] / heights[0], 10 / 18, delta=0.06)

        line10 = instagram[2] - facebook[2]
        # The number's own 60-point line, then the empty 10-point line.
        self.assertAlmostEqual(facebook[2] - number[2], 7 * line10, delta=2.0)

        fonts = subprocess.run(["pdffonts", job], capture_output=True, text=True,
                               check=True).stdout
        self.assertRegex(fonts, r"(?i)bold")
        images = subprocess.run(["pdfimages", "-list", job], capture_output=True, text=True,
                                check=True).stdout.splitlines()[2:]
        self.assertEqual([row.split()[3:5] for row in images], [["834", "834"]])
        self.assertEqual([r[1] for r in self.rows()], ["41", "42"])


class FocusAgain(TurnTestCase):
    def test_the_thank_you_screen_prints_again_when_it_takes_the_focus(self):
        self.reset_table(last="6")
        self.turn("radio", first=True)
        form4 = next(w for w in self.kiosk_windows() if w.name == "Form4")
        self._tool(["xdotool", "windowraise", str(form4.id), "windowfocus", str(form4.id)])
        jobs = self.wait_jobs(2)
        self.wait_front("Form1")
        self.assertEqual([self.number_of(j) for j in jobs], ["7", "7"])
        self.assertEqual([r[1] for r in self.rows()], ["6", "7"])

    def number_of(self, job):
        lines = [line.strip() for line in ticket_text(job).splitlines() if line.strip()]
        return lines[lines.index("Su número es:") + 1]


class NoDefaultPrinter(TurnTestCase):
    def test_the_error_comes_after_the_wait_and_the_row_stays(self):
        self.reset_table(last="41")
        self.start_kiosk(env={"CUPS_SERVER": f"{self.work}/no-scheduler.sock"})
        self.wait_window("Form1")
        self.to_form3()
        touched = time.monotonic()
        self.click(*AREAS["internet"])
        dialog = self.wait_error_dialog(timeout=15)
        self.assertGreaterEqual(time.monotonic() - touched, 1.0)
        self.assertEqual(self.screen_order()[0], "Form4")
        self.dismiss_error_dialog(dialog)
        self.assertEqual(self.wait_exit(), 1)
        self.assertRegex(self.kiosk_stderr(), r"(?i)run-time error \d+: .*printer")
        self.assertEqual(self.new_jobs(), [])
        self.assertEqual([r[1] for r in self.rows()], ["41", "42"])


if __name__ == "__main__":
    unittest.main()
