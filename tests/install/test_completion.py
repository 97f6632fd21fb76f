"""Shell completions, driven in the real shells: bash through the
bash-completion framework (COMP_WORDS/COMP_CWORD), zsh in an interactive
compinit session on a pseudo-terminal, fish with `complete -C`.

Each partial command line (the cursor at its end) must give exactly the
expected candidates. Completion must never run vesk: PATH holds a vesk that
records any call.

By default the scripts come from the source tree; with
VESK_COMPLETION_INSTALLED=1 each shell finds the installed ones by itself."""

import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import usage

SOURCES = os.path.join(usage.SOURCE_DIR, "completions")
INSTALLED = os.environ.get("VESK_COMPLETION_INSTALLED") == "1"
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

COMMANDS = "list search read extract refs backlinks check publish prepare upload status"
LEVELS = "overview conclusion argument audit full"
FILES = "alpha.html beta.png docs"

# Partial command line -> expected candidates. The working folder holds the
# files alpha.html, beta.png and the folder docs.
CASES = [
    ("vesk ", COMMANDS),
    ("vesk re", "read refs"),
    ("vesk p", "prepare publish"),
    ("vesk -", "--config --help --version"),
    ("vesk --config cfg.json ", COMMANDS),
    ("vesk --config=cfg.json re", "read refs"),
    ("vesk list --", "--type --cadence --subject --config --help"),
    ("vesk search q --type paper --", "--cadence --subject --config --help"),
    ("vesk read X --level ", LEVELS),
    ("vesk read X --section a", "abstract argument audit"),
    ("vesk read X --section=ab", "abstract"),
    ("vesk extract X --format ", "text html"),
    ("vesk list --type ", "paper textbook newsletter"),
    ("vesk search q --cadence ", "daily weekly"),
    ("vesk backlinks X --strength ", "strong medium weak"),
    ("vesk upload --asset a --", "--publication --asset --config --help"),
    ("vesk publish --file a.html --publication S --config c --", "--help"),
    ("vesk check --file a", "alpha.html"),
    ("vesk upload --publication S --asset ", FILES),
    ("vesk --config ", FILES),
    ("vesk read X ", ""),
    ("vesk list --subject ", ""),
    ("vesk bogus --", ""),
    ("vesk -- --", ""),
]


LOCAL_COMMANDS = "check read extract refs new pin lsp"

# The same for vesk-local, whose first argument after the command is a file.
LOCAL_CASES = [
    ("vesk-local ", LOCAL_COMMANDS),
    ("vesk-local re", "read refs"),
    ("vesk-local p", "pin"),
    ("vesk-local -", "--help --version"),
    ("vesk-local check ", FILES),
    ("vesk-local check a", "alpha.html"),
    ("vesk-local check alpha.html ", FILES),
    ("vesk-local check alpha.html --", "--format --max-errors --strict --help"),
    ("vesk-local check alpha.html --format ", "json text"),
    ("vesk-local check alpha.html --format=t", "text"),
    ("vesk-local check --max-errors 5 ", FILES),
    ("vesk-local check --strict alpha.html --", "--format --max-errors --help"),
    ("vesk-local read alpha.html ", ""),
    ("vesk-local read alpha.html --", "--level --section --help"),
    ("vesk-local read alpha.html --level ", LEVELS),
    ("vesk-local read alpha.html --level full --", "--section --help"),
    ("vesk-local extract - --section a", "abstract argument audit"),
    ("vesk-local extract alpha.html --format=h", "html"),
    ("vesk-local bogus --", ""),
    ("vesk-local lsp ", ""),
    ("vesk-local lsp --", "--help"),
    ("vesk-local new ", ""),
    ("vesk-local new --", "--type --cadence --title --output --help"),
    ("vesk-local new --type ", "paper textbook newsletter"),
    ("vesk-local new --type=n", "newsletter"),
    ("vesk-local new --type newsletter --cadence ", "daily weekly"),
    ("vesk-local new --title ", ""),
    ("vesk-local new --output ", FILES),
    ("vesk-local new -o ", FILES),
    ("vesk-local new -o out.html ", ""),
    ("vesk-local new -o out.html --", "--type --cadence --title --help"),
    ("vesk-local pin ", FILES),
    ("vesk-local pin alpha.html ", ""),
    ("vesk-local pin alpha.html --", "--answers --output --help"),
    ("vesk-local pin alpha.html --answers ", FILES),
    ("vesk-local pin alpha.html --answers=b", "beta.png"),
    ("vesk-local pin alpha.html --answers a.json --", "--answers --output --help"),
    ("vesk-local pin alpha.html --output ", FILES),
    ("vesk-local pin -o out.html ", FILES),
    ("vesk-local pin alpha.html -o out.html --", "--answers --help"),
]


def cases_from_help():
    """Lines whose candidates follow from --help alone, so that the scripts'
    tables cannot drift from the program."""
    model = usage.usage()
    cases = [("vesk ", " ".join(model.commands))]
    for command, options in model.commands.items():
        cases.append(("vesk %s X --" % command, " ".join(options + ["--config", "--help"])))
        for option in options:
            if option in model.values:
                cases.append(("vesk %s X %s " % (command, option), " ".join(model.values[option])))
    return cases


def local_cases_from_help():
    """The same for vesk-local, whose --format has a set of values per
    command."""
    model = usage.usage(usage.VESK_LOCAL_BIN)
    cases = [("vesk-local ", " ".join(model.commands))]
    for command, options in model.commands.items():
        cases.append(("vesk-local %s --" % command, " ".join(options + ["--help"])))
        for option, values in model.command_values[command].items():
            cases.append(("vesk-local %s %s " % (command, option), " ".join(values)))
    return cases


def normal(candidates):
    # fish writes a value completed after "=" with its option, and folders
    # with a trailing slash.
    return sorted({re.sub(r"^--[a-z]+=", "", c).rstrip("/") for c in candidates if c})


class Shells:
    """Runs every line of a table in one shell session and returns the
    candidates of each."""

    def __init__(self, folder, environment):
        self.folder = folder
        self.environment = environment

    def run(self, script, *args, stdin=None):
        return subprocess.run(list(args) + [script], cwd=self.folder, env=self.environment,
                              input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)

    def bash(self, lines, program="vesk"):
        load = ("source %s\n" % BASH_COMPLETION) + (
            "_completion_loader %s\n" % program if INSTALLED else "source %s/%s.bash\n" % (SOURCES, program))
        script = load + r'''
program=%s
function=$(complete -p $program | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
while IFS= read -r line; do
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" $program "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%%s\n' "${COMPREPLY[@]}"
    echo @@
done
''' % program
        run = self.run(script, "bash", "--norc", "--noprofile", "-c",
                       stdin="".join(line + "\n" for line in lines).encode())
        return self.split(run, len(lines))

    def fish(self, lines, program="vesk"):
        load = "" if INSTALLED else "source %s/%s.fish\n" % (SOURCES, program)
        script = load + r'''
while read -l line
    complete -C"$line" | string replace -r '\t.*' ''
    echo @@
end
'''
        # Without configuration fish has no completion path; the installed
        # script is found through the system's (HOME is a private folder).
        flags = [] if INSTALLED else ["--no-config"]
        run = self.run(script, "fish", *flags, "-c",
                       stdin="".join(line + "\n" for line in lines).encode())
        return self.split(run, len(lines))

    def zsh(self, lines, program="vesk"):
        # Outside the working folder, whose files other lines complete.
        out = os.path.join(self.environment["HOME"], ".zsh-candidates")
        open(out, "w").close()
        fpath = "" if INSTALLED else "fpath=(%s $fpath)\n" % SOURCES
        # compadd is wrapped to record the matches each call adds (those
        # that fit the word under the cursor), then adds them as usual.
        setup = fpath + r'''
PS1='' RPS1='' PROMPT_EOL_MARK='' LISTMAX=100000
unsetopt beep
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-prompt ''
compadd() {
  if (( ! ${@[(I)-O]} && ! ${@[(I)-A]} && ! ${@[(I)-D]} )); then
    local -a __matched
    builtin compadd -O __matched "$@"
    (( $#__matched )) && print -rl -- $__matched >> %s
  fi
  builtin compadd "$@"
}
# Tab completes, then writes a numbered marker: zsh drops a completion when
# more input is already waiting, so each line is typed after the last marker.
integer __completions=0
__vesk_test_complete() { _main_complete; print -r -- @@$(( ++__completions )) >> %s }
zle -C vesk-test-complete complete-word __vesk_test_complete
bindkey '^I' vesk-test-complete
''' % (out, out)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.folder)
            os.execvpe("zsh", ["zsh", "-f", "-i"], dict(self.environment, TERM="vt100"))
        try:
            self.write(fd, "".join(l + "\n" for l in setup.strip().split("\n")))
            self.write(fd, "print -r -- @@ready >> %s\n" % out)
            self.wait(fd, out, "@@ready\n")
            for number, line in enumerate(lines, 1):
                self.write(fd, "\x15" + line + "\t")
                self.wait(fd, out, "@@%d\n" % number)
            self.write(fd, "\x15exit\n")
        finally:
            os.close(fd)
            os.waitpid(pid, 0)
        with open(out) as f:
            text = f.read().split("@@ready\n", 1)[1]
        return [block.split("\n") for block in re.split(r"@@\d+\n", text)[:len(lines)]]

    @staticmethod
    def write(fd, text):
        os.write(fd, text.encode())

    @staticmethod
    def wait(fd, out, marker):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    os.read(fd, 65536)
                except OSError:
                    break
            with open(out) as f:
                if marker in f.read():
                    return
        raise AssertionError("zsh did not answer (waiting for %r)" % marker)

    @staticmethod
    def split(run, count):
        if run.returncode != 0:
            raise AssertionError(run.stderr.decode())
        blocks = run.stdout.decode().split("@@\n")
        assert len(blocks) == count + 1, run.stdout.decode()
        return [block.split("\n") for block in blocks[:count]]


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vesk-completion-")
        for name in ("alpha.html", "beta.png"):
            open(os.path.join(cls.folder, name), "w").close()
        os.mkdir(os.path.join(cls.folder, "docs"))
        # A vesk and a vesk-local on PATH that record being run: completion
        # must not run them.
        cls.bin = tempfile.mkdtemp(prefix="vesk-completion-bin-")
        cls.calls = os.path.join(cls.bin, "calls")
        for program in ("vesk", "vesk-local"):
            with open(os.path.join(cls.bin, program), "w") as f:
                f.write("#!/bin/sh\necho \"$@\" >> %s\n" % cls.calls)
            os.chmod(os.path.join(cls.bin, program), 0o755)
        environment = {k: v for k, v in os.environ.items() if not k.startswith("BASH_FUNC_")}
        environment.update(PATH=cls.bin + ":" + os.environ["PATH"],
                           HOME=cls.bin, XDG_CONFIG_HOME=cls.bin, LC_ALL="C.UTF-8")
        cls.shells = Shells(cls.folder, environment)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)
        shutil.rmtree(cls.bin)

    def check(self, shell, cases, program="vesk"):
        lines = [line for line, _ in cases]
        answers = getattr(self.shells, shell)(lines, program)
        for (line, expected), answer in zip(cases, answers):
            with self.subTest(shell=shell, line=line):
                self.assertEqual(normal(answer), sorted(expected.split()))
        self.assertFalse(os.path.exists(self.calls), "completion ran " + program)

    def test_bash(self):
        self.check("bash", CASES)

    def test_zsh(self):
        self.check("zsh", CASES)

    def test_fish(self):
        self.check("fish", CASES)

    def test_vesk_local_in_every_shell(self):
        for shell in ("bash", "zsh", "fish"):
            self.check(shell, LOCAL_CASES, "vesk-local")

    def test_every_shell_agrees_with_help(self):
        cases = cases_from_help()
        local_cases = local_cases_from_help()
        for shell in ("bash", "zsh", "fish"):
            self.check(shell, cases)
            self.check(shell, local_cases, "vesk-local")


if __name__ == "__main__":
    unittest.main()
