"""The command line's grammar and exit statuses, run on the built `tarnel-visual`: usage errors
end with 2 and the parser's message on standard error, help and version with 0 on standard
output, and an entry operation's failure with 1 and its one line."""
import pytest

from cli_process import run_cli

MISSING_FILE = "the following required arguments were not provided:\n  <FILE>"
LOAD_ERROR = "tarnel-visual: could not load graph: "

# {name, arguments, expected status, text on standard error, text on standard output}
CASES = [
    ("no_arguments_want_file", [], 2, MISSING_FILE, None),
    ("only_options_want_file", ["--no-open", "--port", "0"], 2, MISSING_FILE, None),
    ("port_above_range", ["--port", "65536", "g.trn"], 2, "65536", None),
    ("negative_port", ["--port", "-1", "g.trn"], 2, "-1", None),
    ("port_not_a_number", ["--port", "http", "g.trn"], 2, "--port", None),
    ("timeout_above_u64", ["--query-timeout-secs", "18446744073709551616", "g.trn"], 2,
     "--query-timeout-secs", None),
    ("negative_load_ceiling", ["--max-load-mb", "-5", "g.trn"], 2, "-5", None),
    ("load_ceiling_above_u64", ["--max-load-mb", "99999999999999999999", "g.trn"], 2,
     "--max-load-mb", None),
    ("unknown_option", ["--bogus", "g.trn"], 2, "--bogus", None),
    ("second_file", ["a.trn", "b.trn"], 2, "b.trn", None),
    ("help_after_file_is_no_subcommand", ["a.trn", "help"], 2, "help", None),
    ("help_of_unknown_subcommand", ["help", "nosuch"], 2, "nosuch", None),
    # Accepted by the grammar: the serve form runs and fails on the missing file.
    ("highest_port_accepted", ["--port", "65535", "missing.trn"], 1, LOAD_ERROR, ""),
    ("zero_timeout_accepted", ["--query-timeout-secs", "0", "missing.trn"], 1, LOAD_ERROR, ""),
    ("help_after_option_is_file", ["--no-open", "help"], 1, LOAD_ERROR, ""),
    ("version_short", ["-V"], 0, None, "0.1.12"),
    ("version_long", ["--version"], 0, None, "tarnel-visual 0.1.12\n"),
    ("help_short", ["-h"], 0, None, "--query-timeout-secs"),
    ("help_long", ["--help"], 0, None, "A viewer is interactive"),
    ("help_subcommand", ["help"], 0, None, "Interactive viewer for .trn knowledge graphs"),
]


@pytest.mark.parametrize("name,args,status,err,out", CASES, ids=[c[0] for c in CASES])
def test_grammar(tmp_path, name, args, status, err, out):
    run = run_cli(args, cwd=tmp_path)
    assert run.returncode == status, run.stderr
    if err is not None:
        assert err in run.stderr
    if out is not None:
        assert out in run.stdout
    if status == 2:
        # The parser's layout: the message, then the usage line naming the program.
        assert run.stderr.startswith("error: ")
        assert "Usage: tarnel-visual" in run.stderr
        assert run.stdout == ""
    if status == 0:
        assert run.stderr == ""


def test_short_help_leaves_out_the_long_paragraphs(tmp_path):
    run = run_cli(["-h"], cwd=tmp_path)
    assert run.returncode == 0
    assert "Wall-clock ceiling for one Cypher query, in seconds" in run.stdout
    assert "A viewer is interactive" not in run.stdout
    assert "this flag outranks it" not in run.stdout


def test_long_help_shows_both_long_helps(tmp_path):
    run = run_cli(["--help"], cwd=tmp_path)
    assert run.returncode == 0
    assert "Wall-clock ceiling for one Cypher query, in seconds.\n" in run.stdout
    assert "this flag outranks it" in run.stdout
    assert "Usage: tarnel-visual" in run.stdout


def test_entry_error_is_printed_once_with_status_one(tmp_path):
    run = run_cli(["--no-open", "missing.trn"], cwd=tmp_path)
    assert run.returncode == 1
    assert run.stderr.count("tarnel-visual: ") == 1
    assert run.stderr.startswith(LOAD_ERROR)
    assert run.stderr.endswith("\n") and run.stderr.count("\n") == 1
    assert run.stdout == ""


def test_usage_names_the_program_by_its_invoked_name(tmp_path):
    link = tmp_path / "viewer"
    from cli_process import TARNEL_VISUAL
    link.symlink_to(TARNEL_VISUAL)
    import subprocess
    run = subprocess.run([str(link)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 2
    assert "Usage: viewer" in run.stderr
