"""The module as a user finds it: its version, its help and its stubs."""
import ast
import os
import pathlib
import pydoc

import quilmeran

PUBLIC = {"Grid", "Error", "read_result", "statistics", "fit", "run"}


def test_version():
    assert quilmeran.__version__ == os.environ["QUILMERAN_VERSION"]


def test_help_names_everything():
    text = pydoc.render_doc(quilmeran, renderer=pydoc.plaintext)
    for name in PUBLIC | {"sample", "values", "periodic", "has_value", "code", "message"}:
        assert name in text, name
    for name in PUBLIC:
        assert getattr(quilmeran, name).__doc__, name
    assert issubclass(quilmeran.Error, Exception)


def test_stubs_beside_the_module():
    stubs = pathlib.Path(quilmeran.__file__).with_name("quilmeran.pyi")
    tree = ast.parse(stubs.read_text())
    declared = {node.name for node in tree.body
                if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    assert declared >= PUBLIC
    grid = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Grid")
    members = {n.name for n in grid.body if isinstance(n, ast.FunctionDef)}
    assert members >= {"__init__", "sample", "values", "periodic", "lat1", "lat2", "lon1", "lon2",
                       "dlat", "dlon", "rows", "cols"}
