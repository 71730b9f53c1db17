# SPDX-License-Identifier: Apache-2.0 OR MIT
"""The build backend of the tamok_sign package (PEP 517), in the tree.

It needs nothing but the interpreter's headers, a C++20 compiler and
pybind11's headers: no setuptools, no wheel, no download, so that
`pip install --no-build-isolation ./python` works for any CPython >= 3.9 on
the machine. It compiles the library's sources from the repository around
python/ (the file lists of */sources.cmake, the set-dependent ones once per
set) with the flags of the CMake release build, links them with the module
into one extension, and packs the wheel. build_sdist packs the package with
those sources in library/, and a build from the unpacked sdist reads them
there.

Environment: CXX (compiler, default: the interpreter's), CXXFLAGS and
LDFLAGS (appended), TAMOK_BUILD_JOBS (parallel compilations, default up to
4), PYBIND11_INCLUDE (a folder holding pybind11/pybind11.h).
"""
from __future__ import annotations

import base64
import hashlib
import io
import os
import platform
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

PACKAGE_DIR = Path(__file__).resolve().parent.parent  # python/, or the sdist's top folder
# The library's sources: in the repository the folders around python/; in an
# sdist they travel in library/ beside the package (what build_sdist packs).
SDIST_LIBRARY = "library"
ROOT = (PACKAGE_DIR / SDIST_LIBRARY if (PACKAGE_DIR / SDIST_LIBRARY / "CMakeLists.txt").is_file()
        else PACKAGE_DIR.parent)
# provider/oids.h: the OIDs of the standard key files (keyform/), one header for the provider and the module.
LIBRARY_FILES = ("CMakeLists.txt", "LICENSE-APACHE", "LICENSE-MIT", "provider/oids.h")
LIBRARY_DIRS = ("include", "params", "platform", "native", "hash", "rng", "arith", "encode", "scheme", "api",
                "keyform")
PACKAGE_FILES = ("pyproject.toml", "build_backend/tamok_build.py", "src/native.cpp", "tamok_sign/__init__.py",
                 "tamok_sign/_files.py", "tamok_sign/__init__.pyi", "tamok_sign/py.typed")
NAME = "tamok_sign"
DIST = "tamok_sign"
SETS = ("a", "b", "c")


# ---- What CMake knows ------------------------------------------------------------


def _cmake_text(path: Path) -> str:
    return re.sub(r"#[^\n]*", "", path.read_text())


def _cmake_lists(path: Path) -> dict[str, list[str]]:
    """The set(NAME item...) lists of a CMake file."""
    return {m[1]: m[2].split() for m in re.finditer(r"set\(\s*(\w+)\s+([^)]*)\)", _cmake_text(path))}


def project_info() -> dict:
    text = _cmake_text(ROOT / "CMakeLists.txt")
    version = re.search(r"project\(\s*TamokSign\s+VERSION\s+([0-9.]+)", text)[1]
    sizes = {s: re.search(rf"set\(TAMOK_SIZES_{s}\s+(\d+)\s+(\d+)\s+(\d+)\)", text).groups() for s in SETS}
    key = re.search(r'set\(TAMOK_HMAC_KEY_HEX\s+"([0-9a-fA-F]{128})"', text)[1]
    lists: dict[str, list[str]] = {}
    for layer in ("platform", "native", "hash", "rng", "arith", "encode", "scheme", "api", "keyform"):
        lists.update(_cmake_lists(ROOT / layer / "sources.cmake"))
    common = (lists["TAMOK_PLATFORM_SOURCES"] + lists["TAMOK_NATIVE_SOURCES"] + lists["TAMOK_HASH_SOURCES"]
              + lists["TAMOK_ARITH_COMMON_SOURCES"] + lists["TAMOK_ENCODE_COMMON_SOURCES"] + lists["TAMOK_RNG_SOURCES"]
              + lists["TAMOK_PLATFORM_ONCE_SOURCES"] + lists["TAMOK_API_COMMON_SOURCES"])
    # The plain sig_* names (TAMOK_API_C_NAMES_SOURCES) exist once per set
    # and are left out: the module calls every set by its namespace.
    per_set = (lists["TAMOK_ARITH_SET_SOURCES"] + lists["TAMOK_ENCODE_SET_SOURCES"] + lists["TAMOK_SCHEME_SOURCES"]
               + lists["TAMOK_API_SET_SOURCES"])
    # The run-time table of sets, through which the module calls every set.
    any_set = lists["TAMOK_API_ANY_SOURCES"]
    # The module's own: SubjectPublicKeyInfo and PKCS#8 (DER and PEM).
    keyform = lists["TAMOK_KEYFORM_SOURCES"]
    return {"version": version, "sizes": sizes, "hmac_key": key, "common": common, "per_set": per_set,
            "any_set": any_set, "keyform": keyform}


def _configure(template: Path, out: Path, values: dict[str, str]) -> None:
    text = re.sub(r"@(\w+)@", lambda m: values[m[1]], template.read_text())
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text)


def generate_headers(info: dict, include: Path) -> None:
    major, minor, patch = info["version"].split(".")
    _configure(ROOT / "include/tamok/version.h.in", include / "tamok/version.h",
               {"PROJECT_VERSION": info["version"], "PROJECT_VERSION_MAJOR": major,
                "PROJECT_VERSION_MINOR": minor, "PROJECT_VERSION_PATCH": patch})
    for s in SETS:
        pk, sk, sig = info["sizes"][s]
        _configure(ROOT / "include/tamok/sign_set.h.in", include / f"tamok/sign_{s}.h",
                   {"SET": s, "SET_UPPER": s.upper(), "PK_BYTES": pk, "SK_BYTES": sk, "SIG_BYTES": sig})


# ---- Compiling -------------------------------------------------------------------


def _pybind11_include() -> list[str]:
    """The -I flag for pybind11's headers; none when the compiler searches their folder anyway."""
    env = os.environ.get("PYBIND11_INCLUDE")
    candidates = [env] if env else []
    try:  # the pybind11 package of this interpreter, if it has one
        import pybind11

        candidates.append(pybind11.get_include())
    except ImportError:
        pass
    # Debian's python3-pybind11 (pybind11-dev) puts the headers in /usr/include
    # for every interpreter.
    candidates += [sysconfig.get_paths()["include"], "/usr/local/include", "/usr/include"]
    for c in candidates:
        if c and (Path(c) / "pybind11/pybind11.h").is_file():
            # -I of a system folder would put it before the compiler's own
            # wrappers (libstdc++'s #include_next needs the usual order).
            return [] if c in ("/usr/include", "/usr/local/include") else [f"-I{c}"]
    raise RuntimeError("pybind11's headers not found (Debian: apt-get install python3-pybind11); "
                       "or set PYBIND11_INCLUDE to the folder holding pybind11/pybind11.h")


def _compiler() -> list[str]:
    cxx = os.environ.get("CXX") or sysconfig.get_config_var("CXX") or "c++"
    return shlex.split(cxx)


def _is_clang(cxx: list[str]) -> bool:
    out = subprocess.run(cxx + ["--version"], capture_output=True, text=True).stdout
    return "clang" in out


def _run(cmd: list[str]) -> None:
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.stderr.write(" ".join(shlex.quote(c) for c in cmd) + "\n" + r.stdout + r.stderr)
        raise RuntimeError(f"command failed with status {r.returncode}: {cmd[0]}")


def build_extension(out_dir: Path) -> Path:
    """Compiles and links tamok_sign/_native<EXT_SUFFIX> into out_dir; returns its path."""
    info = project_info()
    cxx = _compiler()
    work = Path(tempfile.mkdtemp(prefix="tamok-build-"))
    try:
        include = work / "include"
        generate_headers(info, include)
        x86 = platform.machine().lower() in ("x86_64", "amd64")
        # As the CMake release build: optimised, hidden symbols, no NDEBUG
        # (the library's assertions stay).
        flags = ["-std=c++20", "-O3", "-fPIC", "-pthread", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
                 "-UNDEBUG", f"-DTAMOK_HAVE_AVX2={1 if x86 else 0}",
                 f"-I{ROOT}", f"-I{ROOT / 'include'}", f"-I{include}"]
        if x86 and _is_clang(cxx):
            # See cmake/TamokOptions.cmake: selects on secret data must stay selects.
            flags += ["-mllvm", "-x86-cmov-converter=false"]
        flags += shlex.split(os.environ.get("CXXFLAGS", ""))

        jobs = []  # (source, object, extra flags)
        for src in info["common"]:
            extra = [f'-DTAMOK_HMAC_KEY_HEX="{info["hmac_key"]}"']
            jobs.append((ROOT / src, work / "common" / (src + ".o"), extra))
        for s in SETS:
            for src in info["per_set"]:
                jobs.append((ROOT / src, work / f"set_{s}" / (src + ".o"), [f"-DTAMOK_SIGN_SET_{s.upper()}"]))
        for src in info["any_set"] + info["keyform"]:
            jobs.append((ROOT / src, work / "any" / (src + ".o"), []))
        module_flags = _pybind11_include() + [f"-I{sysconfig.get_paths()['include']}"]
        jobs.append((PACKAGE_DIR / "src/native.cpp", work / "native.o", module_flags))

        def compile_one(job):
            src, obj, extra = job
            obj.parent.mkdir(parents=True, exist_ok=True)
            _run(cxx + flags + extra + ["-c", str(src), "-o", str(obj)])
            return obj

        n = int(os.environ.get("TAMOK_BUILD_JOBS") or min(4, os.cpu_count() or 1))
        print(f"tamok_sign: compiling {len(jobs)} sources with {' '.join(cxx)} ({n} at a time)", file=sys.stderr)
        with ThreadPoolExecutor(max_workers=n) as pool:
            objects = list(pool.map(compile_one, jobs))

        target = out_dir / NAME / ("_native" + sysconfig.get_config_var("EXT_SUFFIX"))
        target.parent.mkdir(parents=True, exist_ok=True)
        # Bound at load time (-z now), as CMake links the module: no call
        # after one that handled secrets goes through the lazy-binding
        # trampoline, which saves the vector registers on the stack.
        bind_now = ["-Wl,-z,relro", "-Wl,-z,now"] if sys.platform.startswith("linux") else []
        _run(cxx + ["-shared", "-pthread", "-o", str(target)] + [str(o) for o in objects] + bind_now
             + shlex.split(os.environ.get("LDFLAGS", "")))
        return target
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- The wheel -------------------------------------------------------------------


def _tag() -> str:
    ver = f"{sys.version_info[0]}{sys.version_info[1]}"
    if sys.implementation.name != "cpython":
        raise RuntimeError("tamok_sign builds for CPython only")
    abi = f"cp{ver}{getattr(sys, 'abiflags', '')}"
    plat = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"cp{ver}-{abi}-{plat}"


def _metadata(version: str) -> str:
    readme = (PACKAGE_DIR / "README.md").read_text() if (PACKAGE_DIR / "README.md").is_file() else ""
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {DIST}",
        f"Version: {version}",
        "Summary: TAMOK-SIGN lattice-based signatures, all three parameter sets built in",
        "License: Apache-2.0 OR MIT",
        "Requires-Python: >=3.9",
        "Classifier: Programming Language :: Python :: 3",
        "Classifier: Programming Language :: C++",
        "Classifier: Typing :: Typed",
    ]
    if readme:
        lines.append("Description-Content-Type: text/markdown")
        return "\n".join(lines) + "\n\n" + readme
    return "\n".join(lines) + "\n"


def _record_line(arcname: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{arcname},sha256={digest},{len(data)}"


def _dist_info_files(version: str) -> dict[str, bytes]:
    wheel = (f"Wheel-Version: 1.0\nGenerator: tamok_build\nRoot-Is-Purelib: false\nTag: {_tag()}\n").encode()
    files = {"METADATA": _metadata(version).encode(), "WHEEL": wheel}
    for lic in ("LICENSE-APACHE", "LICENSE-MIT"):
        if (ROOT / lic).is_file():
            files[lic] = (ROOT / lic).read_bytes()
    return files


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = project_info()["version"]
    dist_info = Path(metadata_directory) / f"{DIST}-{version}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    for name, data in _dist_info_files(version).items():
        (dist_info / name).write_bytes(data)
    return dist_info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = project_info()["version"]
    with tempfile.TemporaryDirectory(prefix="tamok-wheel-") as tmp:
        ext = build_extension(Path(tmp))
        files: dict[str, bytes] = {}
        for f in ("__init__.py", "_files.py", "__init__.pyi", "py.typed"):
            files[f"{NAME}/{f}"] = (PACKAGE_DIR / NAME / f).read_bytes()
        files[f"{NAME}/{ext.name}"] = ext.read_bytes()
        dist_info = f"{DIST}-{version}.dist-info"
        for name, data in _dist_info_files(version).items():
            files[f"{dist_info}/{name}"] = data
        record = [_record_line(a, d) for a, d in files.items()] + [f"{dist_info}/RECORD,,"]
        files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()

        wheel_name = f"{DIST}-{version}-{_tag()}.whl"
        path = Path(wheel_directory) / wheel_name
        with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as zf:
            for arcname, data in files.items():
                info = zipfile.ZipInfo(arcname, date_time=(1980, 1, 1, 0, 0, 0))
                info.external_attr = (0o755 if arcname.endswith(".so") else 0o644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                zf.writestr(info, data)
    return wheel_name


# ---- The sdist -------------------------------------------------------------------


def sdist_members() -> list[tuple[str, Path]]:
    """(name inside the sdist's top folder, file) of everything a build from it reads."""
    members = [(f, PACKAGE_DIR / f) for f in PACKAGE_FILES]
    members += [(f"{SDIST_LIBRARY}/{f}", ROOT / f) for f in LIBRARY_FILES if (ROOT / f).is_file()]
    for d in LIBRARY_DIRS:
        for p in sorted((ROOT / d).rglob("*")):
            if p.is_file() and "__pycache__" not in p.parts:
                members.append((f"{SDIST_LIBRARY}/{p.relative_to(ROOT).as_posix()}", p))
    return members


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    version = project_info()["version"]
    top = f"{DIST}-{version}"
    name = f"{top}.tar.gz"

    def add(tf: tarfile.TarFile, arcname: str, data: bytes) -> None:
        info = tarfile.TarInfo(f"{top}/{arcname}")
        info.size, info.mode, info.mtime = len(data), 0o644, 315532800  # 1980-01-01, as in the wheel
        tf.addfile(info, io.BytesIO(data))

    with tarfile.open(Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as tf:
        add(tf, "PKG-INFO", _metadata(version).encode())
        for arcname, path in sdist_members():
            add(tf, arcname, path.read_bytes())
    return name
