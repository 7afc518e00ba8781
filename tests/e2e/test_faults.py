"""Faults through the real stack: a lost or restarted database server, a print queue that
stops or refuses jobs, a bad password file, a last row that does not convert, a missing table.
Each ends with the standard error message naming the cause, status 1, nothing half-written,
and the database password in no output."""

import os
import signal
import subprocess
import time
import unittest

from harness import wait_until
from turns import AREAS, FORM3, TurnTestCase, ticket_number

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
MARIADB = os.path.join(ROOT, "scripts", "services", "mariadb")
ERROR_LINE = r"turn-kiosk: run-time error -?\d+: "


def fixture_password():
    path = os.path.join(os.environ["KIOSK_MARIADB_DIR"], "config", "turn-kiosk", "password")
    with open(path) as file:
        text = file.read()
    return text[:-1] if text.endswith("\n") else text


def sql_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


class FaultTestCase(TurnTestCase):
    def setUp(self):
        super().setUp()
        self.password = fixture_password()
        self.assertTrue(self.password, "the fixture has a password")

    def assert_ends_with_error(self, cause, form3_loading=False):
        """The error dialog comes and waits; once dismissed the program exits 1 after one
        error line that names the cause (a regular expression) and not the password. The
        dialog shows that same description; Qt's message box offers no way to read its text
        back on X11, so the standard error line stands for both."""
        dialog = self.wait_error_dialog(timeout=20)
        if form3_loading:
            self.assertTrue(all(not w.mapped for w in self.all_kiosk_windows(FORM3)),
                            "Form3 was mapped")
        self.assertIsNone(self.kiosk.poll(), "the dialog waits for the visitor")
        err = self.kiosk_stderr()
        self.assertRegex(err, ERROR_LINE + ".*" + cause)
        self.dismiss_error_dialog(dialog)
        self.assertEqual(self.wait_exit(), 1)
        err = self.kiosk_stderr()
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertNotIn(self.password, err)
        return err

    def to_failing_form3(self, env=None):
        """Starts the kiosk and touches through to the first load of Form3."""
        self.start_kiosk(env)
        self.wait_window("Form1")
        self.click(640, 400)
        self.wait_front("Form2")
        self.click(640, 400)

    def mariadb(self, action):
        subprocess.run([MARIADB, action, os.environ["KIOSK_MARIADB_DIR"]], check=True,
                       capture_output=True, timeout=120)

    def numbers(self):
        return [r[1] for r in self.rows()]


class DatabaseServer(FaultTestCase):
    def test_killed_between_two_turns(self):
        self.reset_table(last="41")
        self.turn("facebook", first=True)
        with open(os.path.join(os.environ["KIOSK_MARIADB_DIR"], "pid")) as pidfile:
            server = int(pidfile.read())
        self.addCleanup(self.mariadb, "start")
        os.kill(server, signal.SIGKILL)
        wait_until(lambda: not os.path.exists(f"/proc/{server}"), 10, "the server to die")

        self.to_form3()
        self.click(*AREAS["radio"])
        self.assert_ends_with_error(r"(?i:lost connection|gone away|can't connect)")
        self.mariadb("start")
        self.assertEqual(self.numbers(), ["41", "42"])
        self.assertEqual(len(self.new_jobs()), 1)

        self.turn("instagram", first=True)
        self.assertEqual(self.numbers(), ["41", "42", "43"])
        self.assertEqual([ticket_number(j) for j in self.new_jobs()], ["42", "43"])

    def test_restarted_while_the_kiosk_runs(self):
        # The kiosk does not reconnect: its one connection is gone with the old server.
        self.reset_table(last="41")
        self.turn("facebook", first=True)
        self.addCleanup(self.mariadb, "start")
        self.mariadb("stop")
        self.mariadb("start")

        self.to_form3()
        self.click(*AREAS["radio"])
        self.assert_ends_with_error(r"(?i:lost connection|gone away)")
        self.assertEqual(self.numbers(), ["41", "42"])
        self.assertEqual(len(self.new_jobs()), 1)


class PrintQueue(FaultTestCase):
    CASES = [("cupsdisable", "cupsenable", r"(?i:stopped)"),
             ("cupsreject", "cupsaccept", r"(?i:not accepting)")]

    def queue(self, command):
        subprocess.run([command, "ticket"], check=True, capture_output=True, timeout=30)

    def pending_jobs(self):
        return subprocess.run(["lpstat", "-o", "ticket"], capture_output=True, text=True,
                              timeout=30).stdout

    def test_stopped_or_refusing_queue_keeps_the_row_and_prints_nothing(self):
        for refuse, restore, cause in self.CASES:
            with self.subTest(queue=refuse):
                self.reset_table(last="41")
                self.jobs_before = len(self.printed_jobs())
                self.addCleanup(self.queue, restore)
                self.queue(refuse)
                self.to_form3(first=True)
                touched = time.monotonic()
                self.click(*AREAS["internet"])
                wait_until(lambda: len(self.rows()) == 2, 10, "the turn's row")
                self.wait_error_dialog(timeout=20)
                self.assertGreaterEqual(time.monotonic() - touched, 1.0, "after the wait")
                self.assert_ends_with_error(cause)
                self.queue(restore)
                self.assertEqual(self.pending_jobs(), "", "no job held in the queue")
                time.sleep(1)  # a held job would print now that the queue runs again
                self.assertEqual(self.new_jobs(), [])
                self.assertEqual([(r[1], r[3]) for r in self.rows()],
                                 [("41", "Local"), ("42", "Internet")])


class PasswordFile(FaultTestCase):
    def config_home(self, name):
        home = os.path.join(self.work, name)
        os.makedirs(os.path.join(home, "turn-kiosk"), mode=0o700)
        return home, os.path.join(home, "turn-kiosk", "password")

    def write(self, path, text, mode=0o600):
        with open(path, "w") as file:
            file.write(text)
        os.chmod(path, mode)

    def test_unusable_files_end_the_first_load(self):
        cases = [
            ("missing", None, r"password file \S+ is missing"),
            ("empty", "", r"Access denied for user 'brivalto'"),
            ("group-readable", 0o640, r"password file \S+ is readable or writable by group"),
            ("directory", "dir", r"password file \S+ is a directory"),
        ]
        for name, content, cause in cases:
            with self.subTest(file=name):
                self.reset_table(last="41")
                home, path = self.config_home(name)
                if content == "":
                    self.write(path, "")
                elif content == 0o640:
                    self.write(path, self.password + "\n", 0o640)
                elif content == "dir":
                    os.mkdir(path)
                self.to_failing_form3({"XDG_CONFIG_HOME": home})
                text = self.assert_ends_with_error(cause, form3_loading=True)
                if content != "":
                    self.assertIn(path, text, "the message names the file")
                self.assertEqual(self.numbers(), ["41"])

    def test_a_password_with_separators_and_braces_works(self):
        odd = "p;w{d}=x}}y;"
        home, path = self.config_home("odd")
        self.write(path, odd + "\n")
        self.addCleanup(self.sql, "ALTER USER 'brivalto'@'localhost' IDENTIFIED BY "
                        + sql_text(self.password))
        self.sql(f"ALTER USER 'brivalto'@'localhost' IDENTIFIED BY {sql_text(odd)}")
        self.reset_table(last="41")
        self.start_kiosk({"XDG_CONFIG_HOME": home})
        self.wait_window("Form1")
        self.turn("recomenda")
        self.assertEqual(self.numbers(), ["41", "42"])
        self.assertEqual(ticket_number(self.new_jobs()[-1]), "42")
        self.assertEqual(self.kiosk_stderr(), "")


class LastRow(FaultTestCase):
    def test_values_that_do_not_convert_end_the_first_load(self):
        cases = [("NULL", r"Invalid use of Null"), ("abc", r'Type mismatch: "abc"'),
                 ("12x", r'Type mismatch: "12x"'), ("40000", r'Overflow: "40000"'),
                 ("-40000", r'Overflow: "-40000"')]
        for value, cause in cases:
            with self.subTest(last=value):
                self.reset_table(last=value)
                self.to_failing_form3()
                self.assert_ends_with_error(cause, form3_loading=True)
                self.assertEqual(len(self.rows()), 1)
                self.assertEqual(self.new_jobs(), [])

    def test_a_fraction_is_rounded_to_even(self):
        for value, first in [("41.5", "43"), ("42.5", "43")]:
            with self.subTest(last=value):
                self.reset_table(last=value)
                self.jobs_before = len(self.printed_jobs())
                self.turn("Image1", first=True)
                self.assertEqual(self.numbers(), [value, first])
                self.assertEqual(ticket_number(self.new_jobs()[-1]), first)
                self.to_form3()
                self.click(*AREAS["Image2"])
                self.assertEqual(self.wait_exit(), 0)


class NoTable(FaultTestCase):
    def test_the_first_load_names_the_missing_table(self):
        self.addCleanup(self.reset_table)
        self.sql("DROP TABLE turnos")
        self.to_failing_form3()
        self.assert_ends_with_error(r"turnos' doesn't exist", form3_loading=True)
        self.assertEqual(self.sql("SHOW TABLES LIKE 'turnos'"), [])


if __name__ == "__main__":
    unittest.main()
