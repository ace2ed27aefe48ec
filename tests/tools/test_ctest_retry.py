"""The test run's second chance: only the two known ways Wine fails to start a program earn one."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import ctest_retry  # noqa: E402

GTEST_PASS = """Running main() from /usr/src/googletest/googletest/src/gtest_main.cc
Note: Google Test filter = Journal.Resumes
[==========] Running 1 test from 1 test suite.
"""


class DecisionTest(unittest.TestCase):
    def test_each_failure_gets_its_decision(self):
        cases = [
            # (ctest's reason, the first run's output, reason to run again or None)
            ("Failed", "", "ended before its first line"),
            ("Failed", "\n  \n", "ended before its first line"),
            ("Failed", "wine: Unhandled page fault on read access\n0024:err:module:import_dll oops\n",
             "ended before its first line"),
            ("Failed", GTEST_PASS + "helper.cpp:12: CreateProcess failed: error 1359 (Internal error.)\n",
             "CreateProcess error 1359"),
            ("Failed", "CreateProcessW of Z:\\usr\\bin\\adb -> 1359\n", "CreateProcess error 1359"),
            # A product failure, even one that mentions the number or the call apart.
            ("Failed", GTEST_PASS + "journal_test.cpp:40: Failure\nExpected equality\n", None),
            ("Failed", GTEST_PASS + "CreateProcess failed: error 13590\n", None),
            ("Failed", GTEST_PASS + "CreateProcess failed: error 2\nwrote 1359 bytes\n", None),
            ("Failed", "Running main() from gtest_main.cc\n", None),  # its first line came
            # Stuck, crashed or killed: not a start fault, whatever the output.
            ("Timeout", "", None),
            ("SEGFAULT", "", None),
            ("Exception", "CreateProcess failed: 1359\n", None),
            # Not run because its fixture's setup failed: runs again with that setup.
            ("Not Run", "Failed test dependencies: journeys_stack_start", "not run"),
        ]
        for reason, output, expected in cases:
            with self.subTest(reason=reason, output=output):
                self.assertEqual(ctest_retry.retry_reason(reason, output), expected)

    def test_reads_ctests_closing_list(self):
        output = ("  Start 1: a\n1/3 Test #1: a ...***Failed\n"
                  "The following tests FAILED:\n"  # inside a test's output: not the closing list
                  "33% tests passed, 2 tests failed out of 3\n\nTotal Test time (real) =   1.18 sec\n\n"
                  "The following tests FAILED:\n"
                  "\t  1 - net.Http.Get/0 (Failed)\n"
                  "\t 12 - journey.bundle (x) (Timeout)\n"
                  "Errors while running CTest\n")
        self.assertEqual(ctest_retry.failed_tests(output),
                         [("net.Http.Get/0", "Failed"), ("journey.bundle (x)", "Timeout")])

    def test_a_failed_test_without_its_output_does_not_run_again(self):
        retry, refuse = ctest_retry.plan([("a", "Failed"), ("b", "Failed")], {"a": ""})
        self.assertEqual(retry, [("a", "ended before its first line")])
        self.assertEqual(refuse, [("b", "Failed")])

    def test_the_second_run_chooses_only_the_retried_tests(self):
        args = ["--output-on-failure", "-j2", "-R", "journey", "--timeout", "300", "-E=slow", "-L", "x", "-U"]
        self.assertEqual(ctest_retry.retry_arguments(args, "^(a)$"),
                         ["--output-on-failure", "-j2", "--timeout", "300", "-R", "^(a)$"])


# A project whose tests fail the first time in a chosen way (a marker file remembers the first run).
PROJECT = """cmake_minimum_required(VERSION 3.20)
project(retry_sample NONE)
enable_testing()
function(sample name first_run)
  string(MAKE_C_IDENTIFIER "${name}" marker)
  set(marker "${CMAKE_BINARY_DIR}/${marker}.ran")
  add_test(NAME ${name} COMMAND sh -c "if [ ! -e '${marker}' ]; then touch '${marker}'; ${first_run}; fi; echo second run passes")
endfunction()
sample(passes "echo fine")
"""
SAMPLES = {
    "cannot_start": "echo Running main; echo 'CreateProcess failed: error 1359' >&2; exit 1",
    "silent.start/0": "exit 3",
    "product_race": "echo Running main; echo 'Expected: 2, actual: 1'; exit 1",
    "stuck": "echo Running main; sleep 30",
}


class RunTest(unittest.TestCase):
    def run_samples(self, names):
        folder = tempfile.mkdtemp(prefix="ctest-retry-")
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT + "".join('sample("%s" "%s")\n' % (n, SAMPLES[n].replace('"', '\\"')) for n in names))
        build = os.path.join(folder, "build")
        subprocess.run(["cmake", "-S", folder, "-B", build], check=True, capture_output=True, timeout=60)
        run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "ctest_retry.py"), "run",
                              "--output-on-failure", "-j2", "--timeout", "3"],
                             cwd=build, capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout

    def test_start_faults_run_again_and_are_listed_with_their_first_output(self):
        code, out = self.run_samples(["cannot_start", "silent.start/0"])
        self.assertEqual(code, 0, out)
        listing = out[out.rindex("100% tests passed, 0 tests failed out of 2"):]
        self.assertIn("\nretried: 2\n", listing)
        self.assertIn("---- cannot_start (CreateProcess error 1359); its first run's output:\n"
                      "Running main\nCreateProcess failed: error 1359\n", listing)
        self.assertIn("---- silent.start/0 (ended before its first line); its first run's output:\n", listing)

    def test_any_other_failure_fails_the_run_without_a_second_chance(self):
        for other in ["product_race", "stuck"]:
            with self.subTest(other=other):
                code, out = self.run_samples(["cannot_start", other])
                self.assertNotEqual(code, 0, out)
                self.assertIn("not a way Wine fails to start a program): " + other, out)
                self.assertNotIn("retried:", out)
                self.assertEqual(out.count("Test project "), 1, out)  # no second ctest

    def test_a_clean_run_is_ctests_own(self):
        code, out = self.run_samples([])
        self.assertEqual(code, 0, out)
        self.assertTrue(out.rstrip().endswith("sec"), out)
        self.assertIn("100% tests passed, 0 tests failed out of 1", out)
        self.assertNotIn("retried", out)


if __name__ == "__main__":
    unittest.main()
