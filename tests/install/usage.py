"""The commands, options and option values that `vesk --help` documents,
read from the help text of the binary under test ($VESK_BIN; vesk-local's
from $VESK_LOCAL_BIN)."""

import os
import re
import subprocess

SOURCE_DIR = os.environ.get(
    "VESK_SOURCE_DIR",
    os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
VESK_BIN = os.environ.get("VESK_BIN", os.path.join(SOURCE_DIR, "build", "src", "vesk", "vesk"))
VESK_LOCAL_BIN = os.environ.get(
    "VESK_LOCAL_BIN", os.path.join(SOURCE_DIR, "build", "src", "vesk-local", "vesk-local"))

OPTION = re.compile(r"--[a-z][a-z-]*")


def distinct(words):
    """The options among words, each once, in order."""
    return list(dict.fromkeys(w for w in words if OPTION.fullmatch(w)))


def help_text(binary=VESK_BIN):
    run = subprocess.run([binary, "--help"], stdout=subprocess.PIPE, check=True, timeout=30)
    return run.stdout.decode()


class Usage:
    """commands: command -> its options (without --config/--help);
    values: option -> its fixed values; command_values: command -> option ->
    its fixed values for that command; options: every option named."""

    def __init__(self, text):
        lines = text.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith("Usage:"))
        names = {}
        for line in lines:
            match = re.match(r"([A-Z]+): (.*)$", line)
            if match:
                names[match.group(1)] = match.group(2).split(", ")
        self.commands = {}
        self.values = {}
        self.command_values = {}
        for line in lines[start + 1:]:
            if re.match(r"[A-Z]+: ", line):
                break
            if not line.startswith("  "):
                continue
            words = line.split()
            self.commands[words[0]] = distinct(w.strip("[]") for w in words)
            fixed = self.command_values.setdefault(words[0], {})
            for option, value in zip(words, words[1:]):
                option, value = option.strip("[]"), value.strip("[]")
                if not OPTION.fullmatch(option):
                    continue
                if "|" in value:
                    fixed[option] = value.split("|")
                elif value in names:
                    fixed[option] = names[value]
            self.values.update(fixed)
        self.options = set(OPTION.findall(text))


def usage(binary=VESK_BIN):
    return Usage(help_text(binary))
