#!/usr/bin/env python3
"""Reads a DXF drawing with ezdxf and prints what a consumer sees in it, as one JSON line:

    check_dxf.py DRAWING.dxf [PLAIN.obj] [--placed I,J,...]

- "errors", "fixes", "warnings": what ezdxf's audit finds and repairs, and what ezdxf logs as
  a warning while it loads the file (each a list of lines);
- "faces", "inserts": the 3DFACE and INSERT entities of the model space;
- "order": the kinds of the model space's entities in file order, a run of one kind as
  [kind, count];
- "layers": the layer table, each [name, colour index (negative: off), true colour or null, on,
  frozen, plotted];
- "blocks": the names of the blocks that are not a layout's;
- "faceLayers": the number of faces on each layer;
- "blockFaces", "blockFaceLayers": the number of faces of each such block, and on each layer
  in all of them;
- "insertBlocks": the block of each insert, in file order;
- "placed": with --placed, for each of those inserts (counted from 0 in file order) what
  exploding it gives, as ezdxf transforms the block's entities (virtual_entities): the world
  corners of each face, four [x, y, z] each;
- "corners": with the plain OBJ export of the same zone and view, whether the text of every face's
  corners is the text of the OBJ's vertices, block for block: the count of faces compared and
  the first face that differs (null when none does).

Exits 0 when the file could be read at all; the test that runs it judges the figures.
"""
import argparse
import json
import logging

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
    """The plain OBJ export's vertices, three to a face: [x, y, z] texts each."""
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


def runs(kinds):
    """[[kind, count], ...] of a sequence, a run of one kind as one entry."""
    order = []
    for kind in kinds:
        if order and order[-1][0] == kind:
            order[-1][1] += 1
        else:
            order.append([kind, 1])
    return order


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("drawing")
    arguments.add_argument("obj", nargs="?")
    arguments.add_argument("--placed", default="")
    options = arguments.parse_args()
    path = options.drawing
    collect = Collect()
    logging.getLogger("ezdxf").addHandler(collect)
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    space = doc.modelspace()
    face_layers = {}
    for face in space.query("3DFACE"):
        face_layers[face.dxf.layer] = face_layers.get(face.dxf.layer, 0) + 1
    block_faces = {}
    block_face_layers = {}
    for block in doc.blocks:
        if block.name.startswith("*"):
            continue
        faces = block.query("3DFACE")
        block_faces[block.name] = len(faces)
        for face in faces:
            block_face_layers[face.dxf.layer] = block_face_layers.get(face.dxf.layer, 0) + 1
    inserts = space.query("INSERT")
    placed = {}
    for index in [int(i) for i in options.placed.split(",") if i]:
        placed[index] = [
            [list(face.dxf.get(f"vtx{k}")) for k in range(4)]
            for face in inserts[index].virtual_entities()
            if face.dxftype() == "3DFACE"
        ]
    report = {
        "version": doc.dxfversion,
        "errors": [f"{e.code}: {e.message}" for e in auditor.errors],
        "fixes": [f"{e.code}: {e.message}" for e in auditor.fixes],
        "warnings": collect.lines,
        "faces": len(space.query("3DFACE")),
        "inserts": len(inserts),
        "order": runs(entity.dxftype() for entity in space),
        # ezdxf makes the layer "Defpoints" when a file has none; the writer never does.
        "layers": [
            [
                layer.dxf.name,
                layer.dxf.color,
                layer.rgb,
                layer.is_on(),
                layer.is_frozen(),
                bool(layer.dxf.get("plot", 1)),
            ]
            for layer in doc.layers
            if layer.dxf.name != "Defpoints"
        ],
        "blocks": [block.name for block in doc.blocks if not block.name.startswith("*")],
        "faceLayers": face_layers,
        "blockFaces": block_faces,
        "blockFaceLayers": block_face_layers,
        "insertBlocks": [insert.dxf.name for insert in inserts],
        "placed": placed,
        "extents": [list(doc.header["$EXTMIN"]), list(doc.header["$EXTMAX"])],
        "units": doc.header.get("$INSUNITS", None),
    }
    if options.obj:
        report["corners"] = compare_corners(path, options.obj)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
