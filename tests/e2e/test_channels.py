"""The channel question end to end: touches on Form3's areas give rows in turnos and tickets,
touches beside them give nothing, and the small logo ends the program."""

import datetime
import os
import signal
import subprocess
import time
import unittest

from turns import (AREAS, CHANNELS, FORM3, LABELS, RECTANGLES, TurnTestCase, ticket_number)

MARIADB = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "services", "mariadb")


class EachChannel(TurnTestCase):
    def test_each_area_records_its_label_and_prints_its_number(self):
        self.reset_table(last="41")
        before = self.server_now()
        for i, area in enumerate(CHANNELS):
            self.turn(area, first=(i == 0))
        after = self.server_now()

        rows = self.rows()[1:]
        self.assertEqual([(r[1], r[3], r[4]) for r in rows],
                         [(str(42 + i), LABELS[a], "Torvel") for i, a in enumerate(CHANNELS)])
        for row in rows:
            fecha = datetime.datetime.fromisoformat(row[2])
            self.assertTrue(before - datetime.timedelta(seconds=1) <= fecha <= after, row)
        jobs = self.new_jobs()
        self.assertEqual([ticket_number(j) for j in jobs], [r[1] for r in rows])


class StartNumbers(TurnTestCase):
    def test_first_ticket_follows_the_last_row(self):
        cases = [("41", "42"), ("99", "1"), (None, "1"), ("100", "101"), ("32767", "1"),
                 ("-2", "-1"), ("98", "99")]
        for last, first in cases:
            with self.subTest(last=last):
                self.reset_table(last=last)
                self.jobs_before = len(self.printed_jobs())
                self.turn("facebook", first=True)
                self.assertEqual(self.rows()[-1][1], first)
                self.assertEqual(ticket_number(self.new_jobs()[-1]), first)
                # The small logo ends this run before the next case starts its own.
                self.to_form3()
                self.click(*AREAS["Image2"])
                self.assertEqual(self.wait_exit(), 0)


class TouchesBesideTheAreas(TurnTestCase):
    def outside_points(self):
        points = []
        for name, (left, top, width, height) in RECTANGLES.items():
            mid_x, mid_y = left + width // 2, top + height // 2
            points += [(name, left - 1, mid_y), (name, left + width, mid_y),
                       (name, mid_x, top - 1), (name, mid_x, top + height)]
        points += [("title", 640, 92), ("between pictograms", 450, 280),
                   ("between rows", 640, 420), ("margin", 20, 780)]
        return points

    def test_a_touch_beside_every_area_runs_nothing(self):
        self.to_form3(first=True)
        for where, x, y in self.outside_points():
            self.click(x, y)
        time.sleep(1.5)
        self.assertEqual(self.rows(), [])
        self.assertEqual(self.new_jobs(), [])
        self.assertEqual(self.screen_order()[0], FORM3)
        self.assertIsNone(self.kiosk.poll())

    def test_the_first_pixel_inside_each_edge_runs_the_area(self):
        left, top, width, height = RECTANGLES["facebook"]
        corners = [(left, top), (left + width - 1, top + height - 1)]
        left, top, width, height = RECTANGLES["recomenda"]
        corners += [(left + width - 1, top), (left, top + height - 1)]
        for i, point in enumerate(corners):
            self.to_form3(first=(i == 0))
            self.click(*point)
            self.wait_jobs(i + 1)
            self.wait_front("Form1")
        self.assertEqual([r[3] for r in self.rows()],
                         ["Facebook", "Facebook", "Recomendacion", "Recomendacion"])


class FrontToBack(TurnTestCase):
    def test_two_whole_rounds(self):
        self.start_kiosk()
        self.wait_window("Form1")
        expected = [("Form1",)]
        seen = [tuple(self.screen_order())]
        for _ in range(2):
            self.click(640, 400)
            seen.append(tuple(self.wait_front("Form2")))
            self.click(640, 400)
            seen.append(tuple(self.wait_front(FORM3)))
            self.click(*AREAS["radio"])
            seen.append(tuple(self.wait_front("Form4")))
            self.wait_jobs(len(self.new_jobs()) + 1)
            seen.append(tuple(self.wait_front("Form1")))
        expected += [("Form2", "Form1"), (FORM3, "Form2", "Form1"),
                     ("Form4", FORM3, "Form2", "Form1"), ("Form1", "Form4", FORM3, "Form2"),
                     ("Form2", "Form1", "Form4", FORM3), (FORM3, "Form2", "Form1", "Form4"),
                     ("Form4", FORM3, "Form2", "Form1"), ("Form1", "Form4", FORM3, "Form2")]
        self.assertEqual(seen, expected)


class SmallLogo(TurnTestCase):
    def test_ends_at_once_on_the_first_visit(self):
        self.reset_table(last="41")
        self.to_form3(first=True)
        started = time.monotonic()
        self.click(*AREAS["Image2"])
        self.assertEqual(self.wait_exit(), 0)
        self.assertLess(time.monotonic() - started, 3)
        self.assertEqual(len(self.rows()), 1)
        self.assertEqual(self.new_jobs(), [])

    def test_ends_at_once_with_every_screen_loaded(self):
        self.turn("internet", first=True)
        self.to_form3()
        self.click(*AREAS["Image2"])
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(len(self.rows()), 1)
        self.assertEqual(len(self.new_jobs()), 1)


class DatabaseLost(TurnTestCase):
    def test_a_channel_touch_without_the_server_ends_and_the_number_comes_again(self):
        self.reset_table(last="41")
        directory = os.environ["KIOSK_MARIADB_DIR"]
        self.to_form3(first=True)
        self.run_tool([MARIADB, "stop", directory])
        self.addCleanup(self.run_tool, [MARIADB, "start", directory])
        self.click(*AREAS["facebook"])
        dialog = self.wait_error_dialog()
        self.assertNotIn("Form4", self.screen_order())
        self.dismiss_error_dialog(dialog)
        self.assertEqual(self.wait_exit(), 1)
        self.assertRegex(self.kiosk_stderr(), r"turn-kiosk: run-time error -?\d+: .+")
        self.run_tool([MARIADB, "start", directory])
        self.assertEqual([r[1] for r in self.rows()], ["41"])
        self.assertEqual(self.new_jobs(), [])

        self.turn("facebook", first=True)
        self.assertEqual([r[1] for r in self.rows()], ["41", "42"])

    def run_tool(self, argv):
        subprocess.run(argv, check=True, capture_output=True, timeout=60)


class QuickSuccession(TurnTestCase):
    def test_two_touches_give_two_rows_and_two_tickets(self):
        self.reset_table(last="98")
        self.to_form3(first=True)
        # Held still, the kiosk finds both touches queued on Form3 when it goes on.
        os.kill(self.kiosk.pid, signal.SIGSTOP)
        try:
            self.click(*AREAS["instagram"])
            self.click(*AREAS["radio"])
        finally:
            os.kill(self.kiosk.pid, signal.SIGCONT)
        jobs = self.wait_jobs(2, timeout=30)
        self.wait_front("Form1")
        self.assertEqual([r[1] for r in self.rows()[1:]], ["99", "1"])
        self.assertEqual([ticket_number(j) for j in jobs], ["99", "1"])


if __name__ == "__main__":
    unittest.main()
