# SPDX-License-Identifier: Apache-2.0 OR MIT
# The stub holds: `mypy --strict` accepts the README's example and refuses
# each deliberate misuse of typing/misuse.py (and nothing else there), and
# `mypy.stubtest` finds the stub and the module in agreement (allowlist:
# stubtest_allowlist.txt, each entry explained). Both run on the stub of the
# tamok_sign imported here (the tree's or the installed one).
#
# Without mypy these are skipped, unless TAMOK_SIGN_REQUIRE_MYPY=1 (set by
# ./dev.sh python, which installs mypy), where they fail.
import importlib.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tamok_sign
from conftest import SOURCE_DIR

HERE = Path(__file__).resolve().parent
MARKER = "<!-- python/tests/test_readme.py runs this example -->"

if importlib.util.find_spec("mypy") is None:
    if os.environ.get("TAMOK_SIGN_REQUIRE_MYPY") == "1":
        raise RuntimeError("TAMOK_SIGN_REQUIRE_MYPY=1 but mypy is not installed (Debian: apt-get install mypy)")
    pytest.skip("mypy not installed", allow_module_level=True)


@pytest.fixture(scope="module")
def stubs(tmp_path_factory):
    """A folder holding only the imported package's stub, for MYPYPATH."""
    root = tmp_path_factory.mktemp("stubs")
    pkg = Path(tamok_sign.__file__).parent
    (root / "tamok_sign").mkdir()
    for name in ("__init__.pyi", "py.typed"):
        shutil.copy(pkg / name, root / "tamok_sign" / name)
    return root


def mypy(stubs, tmp_path, *files):
    env = dict(os.environ, MYPYPATH=str(stubs))
    r = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                        "--no-error-summary", "--show-error-codes", *map(str, files)],
                       capture_output=True, text=True, env=env, cwd=tmp_path)
    return r.returncode, r.stdout + r.stderr


def test_readme_example_type_checks(stubs, tmp_path):
    text = (SOURCE_DIR / "README.md").read_text()
    example = re.match(r"\s*```python\n(.*?)\n```", text.split(MARKER, 1)[1], re.S)[1]
    (tmp_path / "example.py").write_text(example + "\n")
    rc, out = mypy(stubs, tmp_path, tmp_path / "example.py")
    assert rc == 0 and out.strip() == "", out


def test_each_misuse_is_refused(stubs, tmp_path):
    source = HERE / "typing" / "misuse.py"
    marked = {i for i, line in enumerate(source.read_text().splitlines(), 1) if line.endswith("# refused")}
    assert len(marked) >= 15
    rc, out = mypy(stubs, tmp_path, source)
    flagged = {int(m[1]) for m in re.finditer(r"^.*misuse\.py:(\d+): error:", out, re.M)}
    assert rc == 1
    assert flagged == marked, out


def test_stubtest_agrees_with_the_module(stubs, tmp_path):
    env = dict(os.environ, MYPYPATH=str(stubs))
    r = subprocess.run([sys.executable, "-m", "mypy.stubtest", "tamok_sign", "--allowlist",
                        str(HERE / "stubtest_allowlist.txt"), "--mypy-config-file", os.devnull],
                       capture_output=True, text=True, env=env, cwd=tmp_path)
    assert r.returncode == 0, r.stdout + r.stderr
