"""The manual page: renders without warnings, carries the program's version,
and names exactly the commands and options that --help names."""

import os
import re
import subprocess
import unittest

import usage

BUILD_DIR = os.environ.get("VESK_BUILD_DIR", os.path.join(usage.SOURCE_DIR, "build"))
MAN_PAGE = os.path.join(BUILD_DIR, "doc", "vesk.1")
MAN_SOURCE = os.path.join(BUILD_DIR, "doc", "vesk.1.scd")
LOCAL_MAN_PAGE = os.path.join(BUILD_DIR, "doc", "vesk-local.1")
LOCAL_MAN_SOURCE = os.path.join(BUILD_DIR, "doc", "vesk-local.1.scd")


def section(text, name):
    match = re.search(r"^# %s\n(.*?)(?=^# |\Z)" % name, text, re.M | re.S)
    return match.group(1)


class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.usage = usage.usage()
        with open(MAN_SOURCE, encoding="utf-8") as f:
            cls.source = f.read()

    def test_renders_without_warnings(self):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", MAN_PAGE],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr.decode(), "")
        text = run.stdout.decode()
        for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OUTPUT", "CONFIGURATION",
                     "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"):
            self.assertRegex(text, r"(?m)^%s$" % name)

    def test_version_is_the_programs(self):
        version = subprocess.run([usage.VESK_BIN, "--version"], stdout=subprocess.PIPE,
                                 check=True, timeout=30).stdout.decode().strip()
        with open(MAN_PAGE, encoding="utf-8") as f:
            header = next(line for line in f if line.startswith(".TH "))
        self.assertIn('"%s"' % version, header)

    def test_commands_agree_with_help(self):
        documented = re.findall(r"^\*([a-z]+)\*", section(self.source, "COMMANDS"), re.M)
        self.assertEqual(sorted(documented), sorted(self.usage.commands))

    def test_each_command_line_agrees_with_help(self):
        commands = section(self.source, "COMMANDS")
        for command, options in self.usage.commands.items():
            with self.subTest(command=command):
                line = re.search(r"^\*%s\*.*$" % command, commands, re.M).group(0)
                self.assertEqual(usage.distinct(re.findall(r"[^*_|\[\] ]+", line)), options)

    def test_options_agree_with_help(self):
        self.assertEqual(set(usage.OPTION.findall(self.source)), self.usage.options)

    def test_option_values_agree_with_help(self):
        commands = section(self.source, "COMMANDS")
        for option, values in self.usage.values.items():
            with self.subTest(option=option):
                self.assertTrue(
                    "|".join(values) in commands or ", ".join(values) in commands,
                    "%s %s" % (option, values))


class LocalManPage(unittest.TestCase):
    """vesk-local(1) against vesk-local --help."""

    @classmethod
    def setUpClass(cls):
        cls.usage = usage.Usage(usage.help_text(usage.VESK_LOCAL_BIN))
        with open(LOCAL_MAN_SOURCE, encoding="utf-8") as f:
            cls.source = f.read()

    def test_renders_without_warnings(self):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", LOCAL_MAN_PAGE],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr.decode(), "")
        for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "LOCATIONS", "WARNINGS",
                     "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
            self.assertRegex(run.stdout.decode(), r"(?m)^%s$" % name)

    def test_commands_options_and_values_agree_with_help(self):
        commands = section(self.source, "COMMANDS")
        documented = re.findall(r"^\*([a-z]+)\* _FILE_", commands, re.M)
        self.assertEqual(sorted(documented), sorted(self.usage.commands))
        for command, options in self.usage.commands.items():
            with self.subTest(command=command):
                line = re.search(r"^\*%s\*.*$" % command, commands, re.M).group(0)
                self.assertEqual(usage.distinct(re.findall(r"[^*_|\[\] ]+", line)), options)
        self.assertEqual(set(usage.OPTION.findall(self.source)), self.usage.options)
        for option, values in self.usage.values.items():
            self.assertTrue("|".join(values) in commands or ", ".join(values) in commands, option)


if __name__ == "__main__":
    unittest.main()
