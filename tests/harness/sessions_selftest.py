#!/usr/bin/env python3
"""Two Wine sessions side by side, made by the harness as the test command makes them: each
has its own prefix, display and artifacts folder, a registry change in one is not seen in the
other, a test takes the first session no other test holds, and a session whose display died
fails its tests rather than passing them.

    sessions_selftest.py BUILD BIN     (BUILD: the Windows build folder)
"""

import json
import os
import shutil
import subprocess
import sys
import unittest

import libranto_harness as h

HARNESS = os.path.abspath(h.__file__)
KEY = "HKCU\\Software\\LibrantoSessionsSelfTest"
SHOW = ("import json, os; print(json.dumps({k: os.environ.get(k, '') for k in "
        "('WINEPREFIX', 'DISPLAY', 'LIBRANTO_WINE_SESSION', 'LIBRANTO_ARTIFACTS_DIR')}))")


class TwoSessions(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.build, cls.bin = (os.path.abspath(p) for p in sys.argv[1:3])
        cls.parent = os.path.join(cls.build, "sessions-selftest")
        shutil.rmtree(cls.parent, ignore_errors=True)
        os.makedirs(cls.parent)
        # A display of "the user's": it must go to one session alone.
        cls.user_display, cls.user_xvfb = h._start_xvfb(cls.parent)
        h.sessions_setup(cls.parent, 2, cls.build, cls.bin, "", display=cls.user_display)
        cls.states = {}
        for n in ("1", "2"):
            with open(os.path.join(cls.parent, n, "env.json"), encoding="utf-8") as f:
                cls.states[n] = json.load(f)

    @classmethod
    def tearDownClass(cls):
        h.sessions_cleanup(cls.parent)
        h._stop({"prefix": os.path.join(cls.parent, "none"), "xvfb_pid": cls.user_xvfb})

    def harness(self, *args):
        return subprocess.run([sys.executable, HARNESS, "--dir", self.parent, *args], capture_output=True, text=True,
                              timeout=120)

    def env_of(self, n):
        return h.WineEnv.from_env_file(os.path.join(self.parent, n, "env.json"))

    def test_each_session_has_its_own_prefix_display_and_artifacts(self):
        one, two = self.states["1"], self.states["2"]
        self.assertNotEqual(one["prefix"], two["prefix"])
        self.assertEqual(one["display"], self.user_display, "the user's display goes to the first session")
        self.assertIsNone(one["xvfb_pid"], "and is never stopped by it")
        self.assertNotEqual(two["display"], self.user_display, "the second has an Xvfb of its own")
        self.assertTrue(h._is_our_xvfb(two["xvfb_pid"]))
        self.assertNotEqual(one["artifacts_dir"], two["artifacts_dir"])
        for n in ("1", "2"):
            with self.subTest(session=n):
                variables = h.session_variables(os.path.join(self.parent, n), "some_test")
                self.assertEqual(variables["WINEPREFIX"], self.states[n]["prefix"])
                self.assertEqual(variables["DISPLAY"], self.states[n]["display"])
                self.assertEqual(variables["LIBRANTO_WINE_SESSION"], n)
                self.assertEqual(variables["LIBRANTO_ARTIFACTS_DIR"],
                                 os.path.join(self.build, "test-artifacts", f"session-{n}", "some_test"))

    def test_a_registry_change_in_one_is_not_seen_in_the_other(self):
        one, two = self.env_of("1"), self.env_of("2")
        self.addCleanup(one.reg_delete, KEY)
        one.reg_add(KEY, "Session", "one")
        self.assertEqual(one.reg_query(KEY, "Session"), ("REG_SZ", "one"))
        self.assertIsNone(two.reg_query(KEY, "Session"))
        self.assertFalse(two.reg_key_exists(KEY))

    def test_a_test_takes_a_session_no_other_holds(self):
        first, first_lock = h.hold_session(self.parent, wait=5)
        second, second_lock = h.hold_session(self.parent, wait=5)
        try:
            self.assertNotEqual(first, second)
            with self.assertRaisesRegex(h.HarnessError, "busy"):
                h.hold_session(self.parent, wait=0.5)
            # exec waits while both are held, and runs once one is let go.
            waiting = subprocess.Popen([sys.executable, HARNESS, "--dir", self.parent, "--name", "waiter", "exec",
                                        "--", sys.executable, "-c", SHOW], stdout=subprocess.PIPE, text=True)
            with self.assertRaises(subprocess.TimeoutExpired):
                waiting.wait(timeout=1.5)
            os.close(second_lock)
            second_lock = None
            out, _ = waiting.communicate(timeout=60)
            self.assertEqual(waiting.returncode, 0)
            self.assertEqual(json.loads(out.strip().splitlines()[-1])["LIBRANTO_WINE_SESSION"],
                             os.path.basename(second))
        finally:
            os.close(first_lock)
            if second_lock is not None:
                os.close(second_lock)

    def test_a_test_runs_in_the_first_free_session_with_its_variables(self):
        for held, expected in ((None, "1"), ("1", "2")):
            with self.subTest(held=held):
                lock = h._try_lock(os.path.join(self.parent, held, "lock")) if held else None
                try:
                    result = self.harness("--name", "first_free", "exec", "--", sys.executable, "-c", SHOW)
                finally:
                    if lock is not None:
                        os.close(lock)
                self.assertEqual(result.returncode, 0, result.stderr)
                seen = json.loads(result.stdout.strip().splitlines()[-1])
                self.assertEqual(seen["LIBRANTO_WINE_SESSION"], expected)
                self.assertEqual(seen["WINEPREFIX"], self.states[expected]["prefix"])
                self.assertEqual(seen["DISPLAY"], self.states[expected]["display"])
                self.assertEqual(seen["LIBRANTO_ARTIFACTS_DIR"],
                                 os.path.join(self.build, "test-artifacts", f"session-{expected}", "first_free"))

    def test_zz_a_session_whose_display_died_fails_its_tests(self):
        # Last (by name): it ends the second session's display. The first is held, so that the
        # test's command goes to the second.
        os.kill(self.states["2"]["xvfb_pid"], 15)
        h.wait_until(lambda: not h._is_our_xvfb(self.states["2"]["xvfb_pid"]), 10, message="Xvfb to end")
        lock = h._try_lock(os.path.join(self.parent, "1", "lock"))
        try:
            result = self.harness("--name", "after", "exec", "--", sys.executable, "-c", "print('ran')")
        finally:
            os.close(lock)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("ran", result.stdout)
        self.assertIn("is not running", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
