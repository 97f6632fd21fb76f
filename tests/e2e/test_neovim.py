"""vesk-local lsp driven through a real editor's client: headless Neovim
(nvim, Debian's neovim package) with its built-in language client opens an
invalid paper, shows the server's diagnostic, asks for the quick fix, applies
it, sees the diagnostics cleared, saves, and stops the server.

The editor's init.lua is the set-up for Neovim 0.7 the README shows
(vim.lsp.start_client and vim.lsp.buf_attach_client in a FileType callback),
with the binary under test as "vesk-local". A Lua script records what the
editor saw as JSON; a Lua error, the client's log and nvim's own output are
printed when something goes wrong."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
import test_lsp

# The whole nvim run, from start to quit; the script's own waits are shorter.
TIMEOUT = 60

README = os.path.join(harness.SOURCE_DIR, "README.md")
MAN_PAGE = os.path.join(harness.SOURCE_DIR, "doc", "vesk-local.1.scd.in")


def neovim_07_setup():
    """The set-up for Neovim 0.7 the README shows, which the man page shows
    too: the editor's init.lua here."""
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    at = readme.index("\nNeovim 0.7")
    start = readme.index("```lua\n", at) + len("```lua\n")
    return readme[start:readme.index("```", start)]


# Run after init.lua: opens the paper, which starts the server through the
# set-up's FileType callback, and records what the editor sees in $VESK_SEEN.
SCRIPT = r"""
local wait = 20000
local seen = { published = {}, step = "start" }

local function save()
  local f = assert(io.open(vim.env.VESK_SEEN, "w"))
  f:write(vim.fn.json_encode(seen))
  f:close()
end

local function step(name)
  seen.step = name
  save()
end

-- What vim.diagnostic holds for the buffer.
local function diagnostics(bufnr)
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(bufnr)) do
    table.insert(found, { lnum = d.lnum, col = d.col, end_lnum = d.end_lnum, end_col = d.end_col,
                          severity = d.severity, source = d.source, code = d.code, message = d.message })
  end
  return found
end

local function run()
  vim.lsp.set_log_level("debug")
  -- Every publication as the server sent it, then shown as the editor does.
  local show = vim.lsp.handlers["textDocument/publishDiagnostics"]
  vim.lsp.handlers["textDocument/publishDiagnostics"] = function(err, result, ctx, config)
    table.insert(seen.published, result)
    return show(err, result, ctx, config)
  end

  step("opening the paper")
  vim.cmd("edit " .. vim.fn.fnameescape(vim.env.VESK_PAPER))
  local bufnr = vim.api.nvim_get_current_buf()
  seen.filetype = vim.bo.filetype
  local client
  assert(vim.wait(wait, function()
    for _, attached in pairs(vim.lsp.buf_get_clients(bufnr)) do
      client = attached
    end
    return client ~= nil and client.initialized
  end, 10), "no language client attached to the paper's buffer")
  seen.client = client.name
  seen.clients = #vim.lsp.get_active_clients()
  seen.position_encoding = client.server_capabilities.positionEncoding
  client.config.on_exit = function(code, signal)
    seen.exit = { code = code, signal = signal }
  end

  step("waiting for the first diagnostics")
  assert(vim.wait(wait, function() return #seen.published > 0 end, 10), "no diagnostics published")
  seen.diagnostics = diagnostics(bufnr)

  step("asking for code actions at the first diagnostic")
  local first = assert(vim.diagnostic.get(bufnr)[1], "no diagnostic in the buffer")
  vim.api.nvim_win_set_cursor(0, { first.lnum + 1, first.col })
  local params = vim.lsp.util.make_range_params(0, client.offset_encoding)
  params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(bufnr) }
  seen.action_range = params.range
  local answers = vim.lsp.buf_request_sync(bufnr, "textDocument/codeAction", params, wait)
  local answer = assert(answers and answers[client.id], "no answer to textDocument/codeAction")
  assert(not answer.err, "textDocument/codeAction failed: " .. vim.inspect(answer.err))
  seen.actions = {}
  for _, action in ipairs(answer.result or {}) do
    table.insert(seen.actions, { title = action.title, kind = action.kind })
  end
  local action = assert((answer.result or {})[1], "no code action offered")

  step("applying the quick fix")
  local published = #seen.published
  vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
  step("waiting for the fixed paper's diagnostics")
  assert(vim.wait(wait, function() return #seen.published > published end, 10),
         "no diagnostics published after the fix")
  seen.fixed_diagnostics = diagnostics(bufnr)
  vim.cmd("write")

  step("stopping the server")
  vim.lsp.stop_client(client.id)
  assert(vim.wait(wait, function() return seen.exit ~= nil end, 10), "the server did not exit")
  step("done")
end

local ok, err = xpcall(run, debug.traceback)
if not ok then
  seen.error = err
  save()
  vim.cmd("cquit")
end
vim.cmd("qall!")
"""


def neovim():
    """The nvim command; CI installs it with the build dependencies, so a
    missing one fails the test."""
    found = shutil.which("nvim")
    assert found, "nvim not found: run scripts/install-deps (debian/control lists neovim)"
    return found


def drive(text):
    """Runs nvim with the README's set-up on a paper holding text, in a
    fresh folder where "vesk-local" is the binary under test: what the editor
    saw and the paper's bytes after the save."""
    nvim = neovim()
    with tempfile.TemporaryDirectory() as folder:
        paper = os.path.join(folder, "draft.html")
        with open(paper, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        init = os.path.join(folder, "init.lua")
        with open(init, "w", encoding="utf-8") as f:
            f.write(neovim_07_setup())
        script = os.path.join(folder, "drive.lua")
        with open(script, "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        os.symlink(harness.VESK_LOCAL_BIN, os.path.join(bin_dir, "vesk-local"))
        seen_path = os.path.join(folder, "seen.json")
        env = dict(os.environ, VESK_PAPER=paper, VESK_SEEN=seen_path, HOME=folder,
                   PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            env[name] = os.path.join(folder, name.lower())
        command = [nvim, "--headless", "--clean", "-u", init, "-n", "-i", "NONE",
                   "-c", "luafile " + script]
        failure = None
        try:
            run = subprocess.run(command, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            output = run.stdout + run.stderr
            if run.returncode != 0:
                failure = "nvim exited with status %d" % run.returncode
        except subprocess.TimeoutExpired as expired:
            output = (expired.stdout or b"") + (expired.stderr or b"")
            failure = "nvim did not finish within %d s" % TIMEOUT
        seen = {}
        if os.path.exists(seen_path):
            with open(seen_path, encoding="utf-8") as f:
                seen = json.load(f)
        if failure or "error" in seen or seen.get("step") != "done":
            log = os.path.join(env["XDG_CACHE_HOME"], "nvim", "lsp.log")
            client_log = ""
            if os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as f:
                    client_log = f.read()[-8000:]
            raise AssertionError("%s at step %r\nLua: %s\nnvim output: %s\nclient log (end):\n%s" % (
                failure or "the script failed", seen.get("step"), seen.get("error"),
                output.decode(errors="replace"), client_log))
        with open(paper, "rb") as f:
            return seen, f.read()


class Neovim(unittest.TestCase):
    def test_diagnostic_and_quick_fix_in_the_editor(self):
        text = test_lsp.UNSUPPORTED
        line = text[:text.index(test_lsp.FAULT_LINE)].count("\n")
        before = test_lsp.FAULT_LINE[:test_lsp.FAULT_LINE.index('foo="1"')]
        # The editor's columns are bytes of its buffer's line, the server's
        # UTF-16 units (nvim 0.7 offers no other encoding): three characters
        # outside the Basic Multilingual Plane, four bytes and two units
        # each, come before the fault.
        column = len(before.encode())
        units = len(before.encode("utf-16-le")) // 2
        self.assertEqual((column, units), (len('<p> A read waits <em ') + 12, len('<p> A read waits <em ') + 6))
        seen, saved = drive(text)
        # One server for the buffer, however often its file type is set.
        self.assertEqual((seen["filetype"], seen["client"], seen["clients"], seen["position_encoding"]),
                         ("html", "vesk-local", 1, "utf-16"))
        self.assertEqual(seen["diagnostics"], [{
            "lnum": line, "col": column, "end_lnum": line, "end_col": column + len('foo="1"'),
            "severity": 1, "source": "vesk-local", "code": "unsupported-attribute",
            "message": "unsupported attribute foo\n"
                       "use only the attributes this element allows: id, lang, title"}])
        [published] = seen["published"][0]["diagnostics"]
        self.assertEqual(published["range"], {"start": {"line": line, "character": units},
                                              "end": {"line": line, "character": units + 7}})
        self.assertEqual(seen["action_range"]["start"], {"line": line, "character": units})
        self.assertEqual(seen["actions"], [{"title": "Remove the attribute foo", "kind": "quickfix"}])
        self.assertEqual((seen["fixed_diagnostics"], seen["published"][-1]["diagnostics"]), ([], []))
        self.assertEqual(saved, test_lsp.VALID.replace(
            test_lsp.PARAGRAPH, test_lsp.FAULT_LINE.replace(' foo="1"', "")).encode())
        self.assertEqual(seen["exit"], {"code": 0, "signal": 0})

    def test_the_man_page_shows_the_set_up_the_readme_does(self):
        with open(MAN_PAGE, encoding="utf-8") as f:
            self.assertIn("```\n" + neovim_07_setup() + "```\n", f.read())


if __name__ == "__main__":
    unittest.main()
