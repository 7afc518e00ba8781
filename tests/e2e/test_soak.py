"""Many visitors in a row through the real stack: every turn leaves one row and one ticket that
agree, the numbers follow the rule across the wrap, and the kiosk's memory stays put.
KIOSK_SOAK_TURNS sets the number of turns (200 by default)."""

import os
import unittest

from turns import CHANNELS, LABELS, TurnTestCase, next_number, status_kib, ticket_number

TURNS = int(os.environ.get("KIOSK_SOAK_TURNS", "200"))
WARM_UP = 20



class Soak(TurnTestCase):
    def test_many_turns(self):
        start = 90
        self.reset_table(last=str(start))
        warm = None
        for i in range(TURNS):
            self.turn(CHANNELS[i % len(CHANNELS)], first=(i == 0))
            if i + 1 == WARM_UP:
                warm = status_kib(self.kiosk.pid, "VmRSS")
        final = status_kib(self.kiosk.pid, "VmRSS")

        expected, n = [], start
        for i in range(TURNS):
            n = next_number(n)
            expected.append((str(n), LABELS[CHANNELS[i % len(CHANNELS)]]))
        rows = self.rows()[1:]
        self.assertEqual([(r[1], r[3]) for r in rows], expected)
        jobs = self.new_jobs()
        self.assertEqual(len(jobs), TURNS)
        self.assertEqual([ticket_number(j) for j in jobs], [r[1] for r in rows])
        if warm is not None:
            self.assertLess(final - warm, 1024, f"resident memory grew from {warm} to {final} KiB")


if __name__ == "__main__":
    unittest.main()
