#!/usr/bin/python3
"""Counts the GoogleTest tests behind the ctest tests whose JSON listing (ctest --show-only=json-v1) is on
standard input: a suite's ctest test stands for its tests, a whole program's (run through a wrapper
script of tests/) for all of the program's. Prints the count."""
import functools
import json
import subprocess
import sys


@functools.cache
def listing(program):
    """Each suite of the program with its number of tests, read once a program."""
    suites = {}
    out = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    suite = None
    for line in out.splitlines():
        if line and not line.startswith(" "):
            suite = line.split(" ")[0].rstrip(".")
            suites[suite] = 0
        elif line.startswith("  ") and suite is not None:
            suites[suite] += 1
    return suites


def tests_behind(command):
    # A shell script's check is one test.
    if command[0].endswith(".sh"):
        return 1
    # A wrapper script (the private namespaces of the end-to-end tests) runs the program it is given.
    wrapped = command[0].endswith(("/run-in-netns", "/run-with-private-shm"))
    program = command[1] if wrapped else command[0]
    suites = listing(program)
    for argument in command[1:]:
        if argument.startswith("--gtest_filter=") and argument.endswith(".*"):
            return suites.get(argument[len("--gtest_filter="):-2], 0)
    return sum(suites.values())


def main():
    tests = json.load(sys.stdin)["tests"]
    print(sum(tests_behind(test["command"]) for test in tests if "command" in test))


if __name__ == "__main__":
    main()
