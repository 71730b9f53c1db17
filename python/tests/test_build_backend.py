# SPDX-License-Identifier: Apache-2.0 OR MIT
# pip's build (build_backend/tamok_build.py) reads the library's file lists
# and sizes from the CMake files; it must compile what CMake compiles and
# generate the same headers.
import json
import os
import re
import subprocess
import sys
import tarfile
from pathlib import Path

import pytest

from conftest import SOURCE_DIR

sys.path.insert(0, str(SOURCE_DIR / "python" / "build_backend"))
import tamok_build  # noqa: E402


@pytest.fixture(scope="module")
def cmake():
    path = os.environ.get("TAMOK_SIGN_CMAKE_SOURCES")
    if not path:
        pytest.skip("TAMOK_SIGN_CMAKE_SOURCES not set: no CMake build to compare with")
    lines = dict(line.split(" ", 1) for line in Path(path).read_text().splitlines())
    return {k: v.split() for k, v in lines.items()}


def _relative(paths):
    return {str(Path(p).resolve().relative_to(SOURCE_DIR.resolve())) if os.path.isabs(p) else p for p in paths}


def test_same_sources_as_cmake(cmake):
    info = tamok_build.project_info()
    assert set(info["common"]) == _relative(cmake["common"])
    # The set's plain C names are CMake's too, but stay out of a program that
    # links every set.
    assert set(info["per_set"]) == _relative(cmake["per_set"]) - {"api/c_api.cpp"}
    # The run-time table of sets, which the module calls every set through.
    assert set(info["any_set"]) == _relative(cmake["any_set"])
    assert set(info["keyform"]) == _relative(cmake["keyform"])


def test_same_generated_headers(cmake, tmp_path):
    tamok_build.generate_headers(tamok_build.project_info(), tmp_path)
    for name in ("version.h", "sign_a.h", "sign_b.h", "sign_c.h"):
        assert (tmp_path / "tamok" / name).read_text() == (Path(cmake["include"][0]) / "tamok" / name).read_text()


def test_wheel_tag_names_this_interpreter():
    tag = tamok_build._tag()
    assert tag.startswith(f"cp{sys.version_info[0]}{sys.version_info[1]}-cp{sys.version_info[0]}{sys.version_info[1]}")


def _quoted_includes(path: Path):
    return re.findall(r'^\s*#\s*include\s+"([^"]+)"', path.read_text(), re.M)


def test_sdist_holds_what_a_build_reads(tmp_path):
    name = tamok_build.build_sdist(str(tmp_path))
    with tarfile.open(tmp_path / name) as tf:
        tf.extractall(tmp_path / "x")
    top = tmp_path / "x" / name[: -len(".tar.gz")]
    assert (top / "PKG-INFO").read_text().startswith("Metadata-Version: ")
    # The backend, loaded from the sdist as pip loads it, reads the library there.
    code = "import json, tamok_build as b; print(json.dumps([str(b.ROOT), b.project_info()]))"
    out = subprocess.run([sys.executable, "-c", code], cwd=top / "build_backend", capture_output=True, text=True,
                         check=True, env={**os.environ, "PYTHONPATH": str(top / "build_backend")}).stdout
    root, info = json.loads(out)
    assert Path(root) == top / tamok_build.SDIST_LIBRARY
    assert info == json.loads(json.dumps(tamok_build.project_info()))
    # Every source it compiles is there, with every header it includes in
    # quotes (found beside it, from the library's root or include/), apart
    # from the headers the build generates.
    generated = {"tamok/version.h"} | {f"tamok/sign_{s}.h" for s in tamok_build.SETS}
    todo = [Path(root) / src for src in info["common"] + info["per_set"] + info["keyform"]]
    todo += [top / "src" / "native.cpp"]
    seen = set()
    while todo:
        f = todo.pop()
        assert f.is_file(), f"the sdist lacks {f.relative_to(top)}"
        if f in seen:
            continue
        seen.add(f)
        for inc in _quoted_includes(f):
            if inc in generated:
                continue
            found = [c for c in (f.parent / inc, Path(root) / inc, Path(root) / "include" / inc) if c.is_file()]
            assert found, f"{f.relative_to(top)} includes {inc}, which the sdist lacks"
            todo.append(found[0].resolve())
