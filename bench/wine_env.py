"""What every Wine benchmark sets up first: the test harness on the import
path and the environment it reads, for the build tree named by the first
argument (default build/win64)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def prepare():
    """Returns the build tree's absolute path."""
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "win64"))
    os.environ.setdefault("WINEPREFIX", os.path.join(build, "wineprefix"))
    os.environ.setdefault("PLUGIN_BUILD_DIR", build)
    os.environ.setdefault("PLUGIN_EXE", os.path.join(build, "src", "vtl_os_patching_plugin.exe"))
    os.environ.setdefault("PLUGIN_SOURCE_DIR", os.path.join(HERE, ".."))
    import wine
    os.environ.setdefault("PLUGIN_BITS", str(wine.build_bits(build)))
    return build
