"""A run of a built program together with its peak memory, for the checks that a program's
memory stays within a bound of its input."""
import os
import subprocess
import tempfile


def run_measured(argv, cwd=None, env=None, stdin=subprocess.DEVNULL):
    """Runs argv to its end. Returns its CompletedProcess (stdout and stderr as bytes) and its
    peak resident memory in bytes."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        result = subprocess.CompletedProcess(argv, process.returncode, out.read(), err.read())
    return result, usage.ru_maxrss * 1024


def run_measured_on_pipe(argv, size, cwd=None, env=None):
    """run_measured with `size` zero bytes coming through a pipe on standard input."""
    source = subprocess.Popen(["head", "-c", str(size), "/dev/zero"], stdout=subprocess.PIPE)
    try:
        return run_measured(argv, cwd=cwd, env=env, stdin=source.stdout)
    finally:
        source.stdout.close()
        source.kill()
        source.wait()
