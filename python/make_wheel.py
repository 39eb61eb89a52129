# SPDX-License-Identifier: MIT
"""Packs the built midikit package without building anything again.

  make_wheel.py tag
      prints the wheel's tag for this interpreter (cp311-cp311-linux_x86_64)
  make_wheel.py wheel OUT.whl VERSION PYPROJECT FILE...
      writes the wheel OUT.whl: each FILE as midikit/NAME, and its
      .dist-info (METADATA from PYPROJECT, WHEEL, RECORD with sha256 hashes)
  make_wheel.py dist-info DIR VERSION PYPROJECT FILE...
      writes DIR/midikit-VERSION.dist-info for an installed package (what
      cmake --install lays beside it), so that pip and importlib.metadata
      know it

Run by the interpreter the extensions were built for: the tag is its own.
Entries carry a fixed date, so the same files give the same wheel."""
import base64
import hashlib
import os
import sys
import sysconfig
import zipfile

NAME = "midikit"


def tag():
    impl = {"cpython": "cp", "pypy": "pp"}.get(sys.implementation.name, "py")
    py = f"{impl}{sys.version_info[0]}{sys.version_info[1]}"
    abi = py + getattr(sys, "abiflags", "") if impl == "cp" else "none"
    plat = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{py}-{abi}-{plat}"


def metadata(version, pyproject):
    """METADATA (core metadata 2.1) from pyproject.toml's [project]."""
    project = {}
    try:
        import tomllib
        with open(pyproject, "rb") as f:
            project = tomllib.load(f).get("project", {})
    except ImportError:  # before Python 3.11: the essentials only
        project = {"dependencies": ["numpy"]}
    lines = ["Metadata-Version: 2.1", f"Name: {NAME}", f"Version: {version}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "text" in project.get("license", {}):
        lines.append(f"License: {project['license']['text']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    for extra, deps in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {d}; extra == "{extra}"' for d in deps]
    return ("\n".join(lines) + "\n").encode()


def record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def contents(version, pyproject, files):
    """[(path in the archive, bytes)] of the package and its .dist-info but RECORD."""
    seen = set()
    out = []
    for f in files:
        name = os.path.basename(f)
        if name in seen:
            sys.exit(f"make_wheel.py: {name} given twice")
        seen.add(name)
        with open(f, "rb") as fh:
            out.append((f"{NAME}/{name}", fh.read()))
    info = f"{NAME}-{version}.dist-info"
    wheel = (f"Wheel-Version: 1.0\nGenerator: {NAME} make_wheel.py\nRoot-Is-Purelib: false\n"
             f"Tag: {tag()}\n").encode()
    out += [(f"{info}/METADATA", metadata(version, pyproject)), (f"{info}/WHEEL", wheel)]
    return info, out


def write_wheel(target, version, pyproject, files):
    info, entries = contents(version, pyproject, files)
    record = [record_line(p, d) for p, d in entries] + [f"{info}/RECORD,,"]
    entries.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode()))
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    part = target + ".part"
    with zipfile.ZipFile(part, "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in entries:
            zi = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_DEFLATED
            zi.external_attr = (0o755 if path.endswith((".so", ".pyd")) else 0o644) << 16
            z.writestr(zi, data)
    os.replace(part, target)


def write_dist_info(folder, version, pyproject, files):
    info, entries = contents(version, pyproject, files)
    entries.append((f"{info}/INSTALLER", b"cmake\n"))
    d = os.path.join(folder, info)
    os.makedirs(d, exist_ok=True)
    # Hashes left out: an installed file may differ from the built one
    # (cmake --install may rewrite its run path); pip needs the paths only.
    record = [f"{p},," for p, _ in entries] + [f"{info}/RECORD,,"]
    for path, data in entries[len(files):]:
        with open(os.path.join(folder, path), "wb") as fh:
            fh.write(data)
    with open(os.path.join(d, "RECORD"), "w", encoding="utf-8") as fh:
        fh.write("\n".join(record) + "\n")


def main(argv):
    if argv[:1] == ["tag"] and len(argv) == 1:
        print(tag())
    elif argv[:1] in (["wheel"], ["dist-info"]) and len(argv) >= 5:
        (write_wheel if argv[0] == "wheel" else write_dist_info)(argv[1], argv[2], argv[3], argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
