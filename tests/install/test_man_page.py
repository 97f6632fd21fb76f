"""The manual pages: each renders without warnings and carries the program's
version; vesk(1) and vesk-local(1) name exactly the commands and options
that --help names, and the example paper of vesk-paper(5) is valid."""

import json
import os
import re
import subprocess
import tempfile
import unittest

import usage

BUILD_DIR = os.environ.get("VESK_BUILD_DIR", os.path.join(usage.SOURCE_DIR, "build"))
MAN_PAGE = os.path.join(BUILD_DIR, "doc", "vesk.1")
MAN_SOURCE = os.path.join(BUILD_DIR, "doc", "vesk.1.scd")
LOCAL_MAN_PAGE = os.path.join(BUILD_DIR, "doc", "vesk-local.1")
LOCAL_MAN_SOURCE = os.path.join(BUILD_DIR, "doc", "vesk-local.1.scd")
PAPER_MAN_PAGE = os.path.join(BUILD_DIR, "doc", "vesk-paper.5")
PAPER_MAN_SOURCE = os.path.join(BUILD_DIR, "doc", "vesk-paper.5.scd")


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
        documented = re.findall(r"^\*([a-z]+)\*(?: [_*]|$)", commands, re.M)
        self.assertEqual(sorted(documented), sorted(self.usage.commands))
        for command, options in self.usage.commands.items():
            with self.subTest(command=command):
                line = re.search(r"^\*%s\*.*$" % command, commands, re.M).group(0)
                self.assertEqual(usage.distinct(re.findall(r"[^*_|\[\] ]+", line)), options)
        self.assertEqual(set(usage.OPTION.findall(self.source)), self.usage.options)
        for option, values in self.usage.values.items():
            self.assertTrue("|".join(values) in commands or ", ".join(values) in commands, option)


def literal_blocks(text):
    """The literal blocks (between ``` lines) of scdoc source, as the page
    shows them: scdoc's doubled backslash stands for one."""
    return [block.replace("\\\\", "\\")
            for block in re.findall(r"^```\n(.*?)^```$", text, re.M | re.S)]


class PaperManPage(unittest.TestCase):
    """vesk-paper(5): its sections, its version, and its example paper, which
    the installed vesk-local must accept as it stands."""

    @classmethod
    def setUpClass(cls):
        with open(PAPER_MAN_SOURCE, encoding="utf-8") as f:
            cls.source = f.read()
        marked = re.search(r"^; begin example\n(.*?)^; end example$", cls.source, re.M | re.S)
        cls.example = literal_blocks(marked.group(1))[0]
        # The period of a newsletter: the first literal block after the example.
        cls.period = literal_blocks(cls.source[marked.end():])[0]
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        cls.rendered = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", PAPER_MAN_PAGE],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                      timeout=60)

    def check(self, paper):
        with tempfile.TemporaryDirectory(prefix="vesk-paper-") as folder:
            path = os.path.join(folder, "paper.html")
            with open(path, "w", encoding="utf-8") as f:
                f.write(paper)
            runs = [subprocess.run([usage.VESK_LOCAL_BIN, command, path], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
                    for command in ("check", "refs")]
        for run in runs:
            self.assertEqual((run.returncode, run.stderr), (0, b""), run.stdout.decode())
        return [json.loads(run.stdout) for run in runs]

    def test_renders_without_warnings(self):
        self.assertEqual(self.rendered.returncode, 0)
        self.assertEqual(self.rendered.stderr.decode(), "")
        text = self.rendered.stdout.decode()
        for name in ("NAME", "DESCRIPTION", "THE FILE", "HEAD", "BODY", "ELEMENTS", "ATTRIBUTES",
                     "LINKS, IMAGES AND ATTACHMENTS", "REVIEW", "LEGACY FORMAT", "PUBLICATION",
                     "EXAMPLE", "SEE ALSO"):
            self.assertRegex(text, r"(?m)^%s$" % name)
        # The example is shown as written, line by line.
        for line in self.example.splitlines():
            self.assertIn("       " + line + "\n", text)

    def test_version_is_the_programs(self):
        version = subprocess.run([usage.VESK_LOCAL_BIN, "--version"], stdout=subprocess.PIPE,
                                 check=True, timeout=30).stdout.decode().split()[-1]
        with open(PAPER_MAN_PAGE, encoding="utf-8") as f:
            header = next(line for line in f if line.startswith(".TH "))
        self.assertIn('"vesk %s"' % version, header)

    def test_example_is_a_valid_paper_with_every_kind_of_reference(self):
        check, refs = self.check(self.example)
        self.assertEqual((check["valid"], check["format"], check["warnings"]),
                         (True, "template", []))
        self.assertEqual([c["strength"] for c in refs["citations"]], ["strong"])
        self.assertEqual(sorted(a["section"] for a in refs["attachments"]),
                         ["argument", "argument", "stylesheet"])
        self.assertIn('href="#method"', self.example)
        self.assertIn('href="https://', self.example)

    def test_newsletter_head_makes_the_example_a_valid_newsletter(self):
        paper = self.example.replace('<meta name="vesk-type" content="paper">\n',
                                     '<meta name="vesk-type" content="newsletter">\n' + self.period)
        self.assertNotEqual(paper, self.example)
        check, _ = self.check(paper)
        self.assertEqual((check["valid"], check["metadata"]["type"], check["warnings"]),
                         (True, "newsletter", []))


if __name__ == "__main__":
    unittest.main()
