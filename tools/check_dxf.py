#!/usr/bin/env python3
"""Reads a DXF drawing with ezdxf and prints what a consumer sees in it, as one JSON line:

    check_dxf.py DRAWING.dxf [SEED.obj]

- "errors", "fixes", "warnings": what ezdxf's audit finds and repairs, and what ezdxf logs as
  a warning while it loads the file (each a list of lines);
- "faces", "inserts": the 3DFACE and INSERT entities of the model space;
- "layers": the layer table, each [name, colour index, true colour or null, on, plotted];
- "blocks": the names of the blocks that are not a layout's;
- "faceLayers": the number of faces on each layer;
- "corners": with the seed's OBJ of the same zone and view, whether the text of every face's
  corners is the text of the OBJ's vertices, block for block: the count of faces compared and
  the first face that differs (null when none does).

Exits 0 when the file could be read at all; the test that runs it judges the figures.
"""
import json
import logging
import sys

import ezdxf


class Collect(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.lines = []

    def emit(self, record):
        self.lines.append(record.getMessage())


def model_space_corners(path):
    """The corners of each 3DFACE of the ENTITIES section: four [x, y, z] texts each."""
    with open(path, "rb") as file:
        lines = file.read().decode("cp1252").split("\n")
    codes = [code.strip() for code in lines[0::2]]
    values = lines[1::2]
    faces = []
    section = None
    face = None
    for i, code in enumerate(codes):
        if code == "0":
            face = None
            value = values[i]
            if value == "3DFACE" and section == "ENTITIES":
                face = [[None] * 3 for _ in range(4)]
                faces.append(face)
            elif value == "SECTION" and i + 1 < len(values):
                section = values[i + 1]
        elif face is not None and len(code) == 2 and code[0] in "123" and code[1] in "0123":
            face[int(code[1])][int(code[0]) - 1] = values[i]
    return faces


def obj_blocks(path):
    """The seed OBJ's vertices, three to a face: [x, y, z] texts each."""
    vertices = []
    with open(path, "rb") as file:
        for line in file.read().decode("ascii").split("\n"):
            if line.startswith("v "):
                vertices.append(line[2:].split(" "))
    return [vertices[i : i + 3] for i in range(0, len(vertices), 3)]


def compare_corners(dxf_path, obj_path):
    faces = model_space_corners(dxf_path)
    blocks = obj_blocks(obj_path)
    first = None
    if len(faces) != len(blocks):
        first = f"{len(faces)} faces, {len(blocks)} OBJ blocks"
    for i, (face, block) in enumerate(zip(faces, blocks)):
        if first is not None:
            break
        if face[:3] != block or face[3] != face[2]:
            first = f"face {i}: {face} against {block}"
    return {"compared": min(len(faces), len(blocks)), "firstDifference": first}


def main():
    path = sys.argv[1]
    collect = Collect()
    logging.getLogger("ezdxf").addHandler(collect)
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    space = doc.modelspace()
    face_layers = {}
    for face in space.query("3DFACE"):
        face_layers[face.dxf.layer] = face_layers.get(face.dxf.layer, 0) + 1
    report = {
        "version": doc.dxfversion,
        "errors": [f"{e.code}: {e.message}" for e in auditor.errors],
        "fixes": [f"{e.code}: {e.message}" for e in auditor.fixes],
        "warnings": collect.lines,
        "faces": len(space.query("3DFACE")),
        "inserts": len(space.query("INSERT")),
        # ezdxf makes the layer "Defpoints" when a file has none; the writer never does.
        "layers": [
            [
                layer.dxf.name,
                abs(layer.dxf.color),
                layer.rgb,
                layer.is_on(),
                bool(layer.dxf.get("plot", 1)),
            ]
            for layer in doc.layers
            if layer.dxf.name != "Defpoints"
        ],
        "blocks": [block.name for block in doc.blocks if not block.name.startswith("*")],
        "faceLayers": face_layers,
        "extents": [list(doc.header["$EXTMIN"]), list(doc.header["$EXTMAX"])],
        "units": doc.header.get("$INSUNITS", None),
    }
    if len(sys.argv) > 2:
        report["corners"] = compare_corners(path, sys.argv[2])
    print(json.dumps(report))


if __name__ == "__main__":
    main()
