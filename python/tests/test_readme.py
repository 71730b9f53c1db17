# SPDX-License-Identifier: Apache-2.0 OR MIT
# The README's Python example runs as it stands and prints what it says.
import re
import subprocess
import sys

from conftest import SOURCE_DIR

MARKER = "<!-- python/tests/test_readme.py runs this example -->"


def test_readme_example(tmp_path):
    text = (SOURCE_DIR / "README.md").read_text()
    assert MARKER in text
    example = re.match(r"\s*```python\n(.*?)\n```", text.split(MARKER, 1)[1], re.S)[1]
    (tmp_path / "example.py").write_text(example + "\n")
    r = subprocess.run([sys.executable, str(tmp_path / "example.py")], capture_output=True, text=True, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert re.fullmatch(r"key [0-9A-F]{16} of set B - sizes \(2368, 4608, 5449\)\n"
                        r"a changed message does not verify\n", r.stdout), r.stdout
