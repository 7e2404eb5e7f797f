"""`_run_cli(argv)` runs the command line's own dispatch: what it prints and the status it returns
or ends the process with are the standalone command's."""
import json

import pytest

from cli_process import run_cli
from native_support import run_case, run_case_ending, run_case_process


# (name, argument list after the program's name)
SAME_AS_STANDALONE = [
    ("version", ["--version"]),
    ("help", ["--help"]),
    ("no file", []),
    ("unknown option", ["--frobnicate", "g.trn"]),
]


@pytest.mark.parametrize("name,args", SAME_AS_STANDALONE, ids=[c[0] for c in SAME_AS_STANDALONE])
def test_parser_outcomes_end_the_process_as_the_command_does(tmp_path, name, args):
    standalone = run_cli(args, cwd=tmp_path)
    proc = run_case_ending(f"""
        status = _native._run_cli(["tarnel-visual", *{args!r}])
        sys.stdout.write("returned " + str(status))
    """, cwd=tmp_path)
    assert (proc.returncode, proc.stdout, proc.stderr) == (
        standalone.returncode, standalone.stdout, standalone.stderr)


def test_a_failed_entry_operation_returns_one(tmp_path):
    proc = run_case_process("""
        status = _native._run_cli(["tarnel-visual", "--no-open", "missing.trn"])
        report(status)
    """, cwd=tmp_path)
    assert json.loads(proc.stdout) == 1
    assert proc.stderr.startswith("tarnel-visual: could not load graph: ")
    assert proc.stderr == run_cli(["--no-open", "missing.trn"], cwd=tmp_path).stderr


# (name, argv expression)
REFUSED = [
    ("a str", "'tarnel-visual --version'"),
    ("a non-str item", "['tarnel-visual', 3]"),
    ("no sequence", "42"),
]


@pytest.mark.parametrize("name,argv", REFUSED, ids=[c[0] for c in REFUSED])
def test_argv_must_be_a_sequence_of_str(name, argv):
    assert run_case(f"report(outcome(_native._run_cli, {argv})[0])") == "TypeError"
