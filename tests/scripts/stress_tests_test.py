#!/usr/bin/env python3
"""The stress proof (scripts/stress-tests.sh) on made-up test folders: a
ctest file of probe tests run through tests/support/keep-failed.sh as the
test binaries are, so each round's seed reaches them, and a folder with no
tests, whose rounds must fail the run."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "stress-tests.sh")
KEEP = os.path.join(ROOT, "tests", "support", "keep-failed.sh")

# A test "binary": writes the arguments it was given, then ends with the
# status in the file next to it (0 when there is none).
PROBE = """#!/usr/bin/env bash
echo "$*" >>"$(dirname "$0")/args.txt"
exit "$(cat "$(dirname "$0")/status" 2>/dev/null || echo 0)"
"""


class StressRounds(unittest.TestCase):
    def setUp(self):
        # The test command installs both: without them nothing here would
        # run, and a run of nothing must not pass.
        for tool in ("stress-ng", "ctest"):
            self.assertTrue(shutil.which(tool), f"{tool} is missing (scripts/install-deps.sh installs it)")
        self.dir = tempfile.mkdtemp(prefix="zul-stress-test.")
        self.build = os.path.join(self.dir, "build")
        os.makedirs(self.build)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write_tests(self, count):
        probe = os.path.join(self.build, "probe")
        with open(probe, "w") as f:
            f.write(PROBE)
        os.chmod(probe, 0o755)
        with open(os.path.join(self.build, "CTestTestfile.cmake"), "w") as f:
            for i in range(count):
                f.write(f'add_test(probe{i} "bash" "{KEEP}" "{self.build}/failed" "{probe}" '
                        f'"--gtest_shuffle" "--gtest_random_seed=1")\n')

    def run_rounds(self, rounds):
        env = dict(os.environ, ZUL_BUILD_DIR=self.build, ZUL_STRESS_OUT=os.path.join(self.dir, "out"),
                   ZUL_STRESS_CPUS="1")
        env.pop("ZUL_TEST_SHUFFLE_SEED", None)
        run = subprocess.run(["bash", SCRIPT, str(rounds)], env=env, capture_output=True, text=True,
                             timeout=600)
        seeds = re.findall(r"^stress-tests: round \d+ of \d+, seed (\d+)$", run.stdout, re.M)
        return run, seeds

    def args_seen(self):
        with open(os.path.join(self.build, "args.txt")) as f:
            return sorted(re.findall(r"--gtest_random_seed=(\d+)", f.read()))

    def test_each_round_gives_its_printed_seed_to_the_tests(self):
        self.write_tests(1)
        run, seeds = self.run_rounds(3)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(len(seeds), 3, run.stdout)
        self.assertEqual(self.args_seen(), sorted(seeds))
        self.assertGreater(len(set(seeds)), 1, "every round ran the same orders")
        self.assertIn("no test failed", run.stdout)

    def test_a_failing_test_is_listed_with_the_round_and_seed_to_replay(self):
        self.write_tests(2)
        with open(os.path.join(self.build, "status"), "w") as f:
            f.write("1\n")
        run, seeds = self.run_rounds(1)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(len(seeds), 1)
        self.assertIn(f"probe0 round 1 seed {seeds[0]}", run.stdout)
        self.assertIn(f"probe1 round 1 seed {seeds[0]}", run.stdout)

    def test_rounds_that_ran_nothing_fail_the_run(self):
        # In this order: the first has no ctest file at all.
        cases = [("no ctest file", lambda: None), ("no tests", lambda: self.write_tests(0))]
        for name, make in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.dir, "out"), True)
                make()
                run, seeds = self.run_rounds(2)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertEqual(len(seeds), 2)
                self.assertIn("rounds that ran no tests", run.stdout)
                self.assertNotIn("no test failed", run.stdout)


if __name__ == "__main__":
    unittest.main()
