# SPDX-License-Identifier: Apache-2.0 OR MIT
# pip's build (build_backend/tamok_build.py) reads the library's file lists
# and sizes from the CMake files; it must compile what CMake compiles and
# generate the same headers.
import os
import sys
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
    assert set(info["per_set"]) == _relative(cmake["per_set"]) - {"scheme/c_api.cpp"}


def test_same_generated_headers(cmake, tmp_path):
    tamok_build.generate_headers(tamok_build.project_info(), tmp_path)
    for name in ("version.h", "sign_a.h", "sign_b.h", "sign_c.h"):
        assert (tmp_path / "tamok" / name).read_text() == (Path(cmake["include"][0]) / "tamok" / name).read_text()


def test_wheel_tag_names_this_interpreter():
    tag = tamok_build._tag()
    assert tag.startswith(f"cp{sys.version_info[0]}{sys.version_info[1]}-cp{sys.version_info[0]}{sys.version_info[1]}")
