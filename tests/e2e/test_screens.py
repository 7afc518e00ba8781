"""The screens as a visitor meets them: real windows on a private X server, touched with xdotool,
read back through the X server, the private database and the private print queue."""

import os
import re
import time
import unittest

from harness import DISPLAY_HEIGHT, DISPLAY_WIDTH, KioskTestCase, wait_until

PICTURES = os.path.join(os.path.dirname(__file__), "..", "..", "screens", "pictures")
FORM3 = ""  # Form3's caption is empty
FACEBOOK = (640, 288)  # the middle of Form3's facebook area
ERROR_LINE = re.compile(r"^turn-kiosk: run-time error (-?\d+): (.+)$", re.M)

# Qt and ImageMagick both decode the JPEGs with libjpeg-turbo but may round a colour channel a
# level apart: the fuzz lets a channel differ by at most about two levels of 255.
FUZZ_PERCENT = 1.0


class ScreenTestCase(KioskTestCase):
    def connections(self):
        """The server's count of connection attempts so far, and how many of them were this
        test's own queries (each sql() connects once, this one included)."""
        value = int(self.sql("SHOW GLOBAL STATUS LIKE 'Connections'")[0][1])
        return value, self.sql_calls

    def kiosk_connections_since(self, mark):
        """Connections since mark that were not this test's own queries."""
        value, calls = self.connections()
        return (value - mark[0]) - (calls - mark[1])

    def kiosk_sessions(self):
        """Ids of the open sessions of the kiosk's database user."""
        rows = self.sql("SELECT ID FROM information_schema.PROCESSLIST WHERE USER='brivalto'")
        return {row[0] for row in rows}

    def assert_still_running(self, seconds=0.7):
        time.sleep(seconds)
        self.assertIsNone(self.kiosk.poll(), f"the kiosk exited: {self.kiosk_stderr()}")

    def assert_fills_display(self, window):
        self.assertEqual((window.x, window.y, window.width, window.height),
                         (0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT), window)

    def assert_focused(self, window):
        wait_until(lambda: self.focused_window() == window.id, 5,
                   f"keyboard focus on {window.name!r}")

    def reach_form3(self):
        self.start_kiosk()
        self.wait_window("Form1")
        self.click(10, 10)
        self.wait_front("Form2")
        self.click(10, 10)
        return self.wait_front(FORM3)


class StartWithoutDatabase(ScreenTestCase):
    """The database cannot be reached: the kiosk starts and its first two screens work; the
    first load of Form3 fails with the standard error message and the program ends."""

    def test_welcome_and_get_a_turn_work_then_form3_load_fails(self):
        self.start_kiosk(self.unreachable_database_env())
        form1 = self.wait_window("Form1")
        self.assertEqual(self.screen_order(), ["Form1"])
        self.assert_fills_display(form1)
        self.assert_focused(form1)

        self.click(DISPLAY_WIDTH // 2, DISPLAY_HEIGHT // 2)
        self.assertEqual(self.wait_front("Form2"), ["Form2", "Form1"])
        self.assert_focused(self.wait_window("Form2"))

        self.click(DISPLAY_WIDTH - 1, DISPLAY_HEIGHT - 1)
        dialog = self.wait_error_dialog()
        self.assertLess(dialog.width, DISPLAY_WIDTH)
        # Form3's window exists (it was being loaded) but was never mapped.
        self.assertEqual(self.screen_order(), ["Form2", "Form1"])
        self.assertTrue(all(not w.mapped for w in self.all_kiosk_windows(FORM3)))
        errors = ERROR_LINE.findall(self.kiosk_stderr())
        self.assertEqual(len(errors), 1, self.kiosk_stderr())
        self.assertRegex(errors[0][1], r"(?i)connect", "the message names the driver's error")
        self.assert_still_running()  # the dialog waits for the visitor

        self.dismiss_error_dialog(dialog)
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(self.kiosk_stderr().splitlines(), [ERROR_LINE.search(
            self.kiosk_stderr()).group(0)], "nothing but the one error line")
        self.assertEqual(self.all_kiosk_windows(FORM3), [])


class Cycle(ScreenTestCase):
    def test_start_touches_no_database_and_shows_form1_alone(self):
        mark = self.connections()
        sessions = self.kiosk_sessions()
        self.start_kiosk()
        form1 = self.wait_window("Form1")
        self.assert_fills_display(form1)
        self.assert_focused(form1)
        self.assert_still_running(1.0)
        self.assertEqual(self.screen_order(), ["Form1"])
        self.assertEqual(self.kiosk_sessions(), sessions)
        self.assertEqual(self.kiosk_connections_since(mark), 0)

    def test_only_a_left_button_click_runs_the_handler(self):
        self.start_kiosk(self.unreachable_database_env())
        self.wait_window("Form1")
        # Other buttons, and a press without its release, run nothing.
        for button in ("2", "3"):
            self._tool(["xdotool", "mousemove", "400", "400", "click", button])
        self.press(400, 400)
        self.assert_still_running()
        self.assertEqual(self.screen_order(), ["Form1"])
        self.release(900, 700)  # press and release both on the screen: a click
        self.assertEqual(self.wait_front("Form2"), ["Form2", "Form1"])
        self.press(0, 0)
        self.release(DISPLAY_WIDTH - 1, DISPLAY_HEIGHT - 1)
        self.wait_error_dialog()  # Form2's click loaded Form3, which cannot connect

    def test_front_to_back_order_and_single_loads_over_two_rounds(self):
        mark = self.connections()
        sessions = self.kiosk_sessions()
        jobs = len(self.printed_jobs())
        rows = int(self.sql("SELECT COUNT(*) FROM turnos")[0][0])
        self.start_kiosk()
        self.wait_window("Form1")
        self.assertEqual(self.screen_order(), ["Form1"])

        self.click(100, 100)
        self.assertEqual(self.wait_front("Form2"), ["Form2", "Form1"])
        self.click(100, 100)
        self.assertEqual(self.wait_front(FORM3), [FORM3, "Form2", "Form1"])
        kiosk_session = self.kiosk_sessions() - sessions
        self.assertEqual(len(kiosk_session), 1, "Form3's load opened one session")
        first_ids = {w.name: w.id for w in self.kiosk_windows()}

        expected_rounds = [
            ([("Form4", FACEBOOK)], ["Form4", FORM3, "Form2", "Form1"]),
            ([], ["Form1", "Form4", FORM3, "Form2"]),
            ([("Form2", (5, 5))], ["Form2", "Form1", "Form4", FORM3]),
            ([(FORM3, (5, 5))], [FORM3, "Form2", "Form1", "Form4"]),
            ([("Form4", FACEBOOK)], ["Form4", FORM3, "Form2", "Form1"]),
            ([], ["Form1", "Form4", FORM3, "Form2"]),
        ]
        for step, (clicks, order) in enumerate(expected_rounds):
            with self.subTest(step=step, order=order):
                for _, (x, y) in clicks:
                    self.click(x, y)
                wait_until(lambda: self.screen_order() == order, 15, f"order {order}")
                front = self.kiosk_windows()[0]
                self.assert_focused(front)

        # Each screen has kept its one window, and the kiosk its one session.
        ids = {w.name: w.id for w in self.kiosk_windows()}
        for name, wid in first_ids.items():
            self.assertEqual(ids[name], wid, name)
        self.assertEqual(len(ids), 4)
        self.assertEqual(self.kiosk_sessions() - sessions, kiosk_session)
        self.assertEqual(len(self.printed_jobs()), jobs + 2)
        self.assertEqual(int(self.sql("SELECT COUNT(*) FROM turnos")[0][0]), rows + 2)
        # Form3's load connected once in the run, however many rounds.
        self.assertEqual(self.kiosk_connections_since(mark), 1)
        self.assertEqual(self.kiosk_stderr(), "", "no run-time error")


class FormThreeAreas(ScreenTestCase):
    """Image2, the exit area, hit to the pixel: 608,688 to 672,768 inclusive."""

    def test_exit_area_edges_and_end(self):
        rows = int(self.sql("SELECT COUNT(*) FROM turnos")[0][0])
        jobs = len(self.printed_jobs())
        self.reach_form3()
        outside = [(607, 688), (673, 688), (608, 687), (608, 769), (672, 769), (673, 768),
                   (800, 600), (20, 780)]
        for x, y in outside:
            self.click(x, y)
        self.press(640, 700)  # a press inside and a release outside is no click
        self.release(640, 790)
        self.press(640, 790)  # nor the other way round
        self.release(640, 700)
        self.assert_still_running()
        self.assertEqual(self.screen_order(), [FORM3, "Form2", "Form1"])

        self.click(672, 768)  # the last pixel inside ends the program at once
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.kiosk_stderr(), "")
        self.assertEqual(int(self.sql("SELECT COUNT(*) FROM turnos")[0][0]), rows)
        self.assertEqual(len(self.printed_jobs()), jobs)

    def test_first_pixel_of_exit_area_ends(self):
        self.reach_form3()
        self.click(608, 688)
        self.assertEqual(self.wait_exit(), 0)


class WindowProperties(ScreenTestCase):
    def check_windows(self):
        self.reach_form3()
        self.assertEqual(self.screen_order(), [FORM3, "Form2", "Form1"])
        windows = self.kiosk_windows()
        for window in windows:
            with self.subTest(screen=window.name):
                self.assert_fills_display(window)
                states = window.properties.get("_NET_WM_STATE", "")
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", states)
                # flags: decorations given (bit 2); decorations: none
                hints = [int(v, 0) for v in window.properties["_MOTIF_WM_HINTS"].split(",")]
                self.assertTrue(hints[0] & 2, hints)
                self.assertEqual(hints[2], 0, hints)
                if self.wm:
                    self.assertIn("_NET_WM_STATE_FULLSCREEN", states)
                    self.assertEqual(window.properties.get("_NET_FRAME_EXTENTS"), "0, 0, 0, 0")
        for window in windows:
            with self.subTest(close=window.name):
                self.request_close(window)
                self.assert_still_running(0.5)
                again = self.window(window.id)
                self.assertTrue(again and again.mapped, f"{window.name!r} closed")
        # Activating a window for its Alt+F4 brings it to the front; none has gone.
        self.assertEqual(sorted(self.screen_order()), sorted([FORM3, "Form2", "Form1"]))
        self.assertEqual(self.kiosk_stderr(), "")

    def test_without_window_manager(self):
        self.start_display(wm=False)
        self.check_windows()

    def test_under_openbox(self):
        self.start_display(wm=True)
        self.check_windows()


class Pictures(ScreenTestCase):
    def assert_shows(self, picture, shot_name):
        shot = self.screenshot(shot_name)
        path = os.path.join(PICTURES, picture)
        self.assertEqual(self.differing_pixels(shot, path, FUZZ_PERCENT), 0, shot)

    def test_each_screen_shows_its_picture(self):
        self.start_kiosk()
        self.wait_window("Form1")
        time.sleep(0.3)
        self.assert_shows("form1.jpg", "form1.png")
        self.click(10, 10)
        self.wait_front("Form2")
        time.sleep(0.3)
        self.assert_shows("form2.jpg", "form2.png")
        self.click(10, 10)
        self.wait_front(FORM3)
        time.sleep(0.3)
        self.assert_shows("form3.jpg", "form3.png")
        # Form4 is in front for the second that its focus handler waits before printing.
        self.click(*FACEBOOK)
        wait_until(lambda: self.screen_order()[:1] == ["Form4"], 5, "Form4 in front")
        self.assert_shows("form4.jpg", "form4.png")
        self.wait_front("Form1")

    def test_the_comparison_sees_a_wrong_picture(self):
        self.start_kiosk(self.unreachable_database_env())
        self.wait_window("Form1")
        time.sleep(0.3)
        shot = self.screenshot("form1.png")
        negative = os.path.join(self.work, "form1-negated.png")
        self._tool(["convert", os.path.join(PICTURES, "form1.jpg"), "-negate", negative])
        self.assertEqual(self.differing_pixels(shot, negative, FUZZ_PERCENT),
                         DISPLAY_WIDTH * DISPLAY_HEIGHT)


if __name__ == "__main__":
    unittest.main()
