#!/usr/bin/env python3
"""Reads a DXF drawing with ezdxf and prints what a consumer sees in it, as one JSON line:

    check_dxf.py DRAWING.dxf [PLAIN.obj] [--placed I,J,...]

- "errors", "fixes", "warnings": what ezdxf's audit finds and repairs, and what ezdxf logs as
  a warning while it loads the file (each a list of lines);
- "faces", "inserts": the faces of the model space (3DFACEs, or the faces of its polyface
  meshes) and its INSERT entities;
- "polyfaces", "blockPolyfaces": the polyface meshes of the model space and of the blocks, and
  their vertices; "distinctCorners", "blockDistinctCorners": the corners of the faces that
  differ on their layer (in each block), which a polyface mesh holds once;
- "order": the kinds of the model space's entities in file order, a run of one kind as
  [kind, count];
- "layers": the layer table, each [name, colour index (negative: off), true colour or null, on,
  frozen, plotted];
- "blocks": the names of the blocks that are not a layout's;
- "faceLayers": the number of faces on each layer (3DFACEs and polyface faces alike here and
  below);
- "blockFaces", "blockFaceLayers": the number of faces of each such block, and on each layer
  in all of them;
- "insertBlocks": the block of each insert, in file order;
- "placed": with --placed, for each of those inserts (counted from 0 in file order) what
  exploding it gives, as ezdxf transforms the block's entities (virtual_entities): the world
  corners of each face, four [x, y, z] each;
- "corners": with the plain OBJ export of the same zone and view, whether the text of every face's
  corners is the text of the OBJ's vertices, block for block: the count of faces compared and
  the first face that differs (null when none does).

- "sameFaces": with --same-faces-as OTHER.dxf, whether every face has the corners of the face
  of OTHER in the same place on the same layer of the same layout (model space or block): the
  count of faces compared and the first that differs (null when none does); for a drawing in
  the other form of faces.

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


def faces_of(layout):
    """The faces of a layout in file order, 3DFACEs and the faces of polyface meshes alike:
    (layer, [corner 1, corner 2, corner 3]) each, a corner a tuple of floats."""
    for entity in layout:
        if entity.dxftype() == "3DFACE":
            yield entity.dxf.layer, [tuple(entity.dxf.get(f"vtx{k}")) for k in range(3)]
        elif entity.dxftype() == "POLYLINE" and entity.is_poly_face_mesh:
            # ezdxf gives each face's vertices and then its face record.
            for face in entity.faces():
                yield entity.dxf.layer, [tuple(v.dxf.location) for v in face[:-1]]


def polyfaces_of(layout):
    """The polyface meshes of a layout: how many, their vertices in all."""
    meshes = [e for e in layout if e.dxftype() == "POLYLINE" and e.is_poly_face_mesh]
    return {"meshes": len(meshes), "vertices": sum(mesh.dxf.m_count for mesh in meshes)}


def distinct_corners(faces):
    """The corners of `faces` that differ on a layer: what a polyface mesh a layer holds once
    (repr tells -0.0 from 0.0)."""
    return len({(layer, repr(corner)) for layer, corners in faces for corner in corners})


def by_layer(doc):
    """The faces of each layout (the model space, each block) on each layer, in order."""
    faces = {}
    for layout in [doc.modelspace()] + [b for b in doc.blocks if not b.name.startswith("*")]:
        name = layout.name if hasattr(layout, "name") else "*Model_Space"
        for layer, corners in faces_of(layout):
            faces.setdefault((name, layer), []).append(corners)
    return faces


def compare_faces(doc, other_path):
    """Whether every face of `doc` has the corners of the face of the other drawing that comes
    in the same place on the same layer of the same layout (3DFACE and polyface forms alike)."""
    mine = by_layer(doc)
    theirs = by_layer(ezdxf.readfile(other_path))
    first = None
    compared = 0
    if sorted(mine) != sorted(theirs):
        first = f"layouts and layers {sorted(mine)} against {sorted(theirs)}"
    for key in sorted(mine):
        if first is not None:
            break
        a, b = mine[key], theirs.get(key, [])
        if len(a) != len(b):
            first = f"{key}: {len(a)} faces against {len(b)}"
            break
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                first = f"{key} face {i}: {x} against {y}"
                break
            compared += 1
    return {"compared": compared, "firstDifference": first}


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
    arguments.add_argument("--same-faces-as", default="")
    options = arguments.parse_args()
    path = options.drawing
    collect = Collect()
    logging.getLogger("ezdxf").addHandler(collect)
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    space = doc.modelspace()
    space_faces = list(faces_of(space))
    face_layers = {}
    for layer, _ in space_faces:
        face_layers[layer] = face_layers.get(layer, 0) + 1
    block_faces = {}
    block_face_layers = {}
    block_polyfaces = {"meshes": 0, "vertices": 0}
    block_distinct = 0
    for block in doc.blocks:
        if block.name.startswith("*"):
            continue
        faces = list(faces_of(block))
        block_faces[block.name] = len(faces)
        for layer, _ in faces:
            block_face_layers[layer] = block_face_layers.get(layer, 0) + 1
        for key, value in polyfaces_of(block).items():
            block_polyfaces[key] += value
        block_distinct += distinct_corners(faces)
    inserts = space.query("INSERT")
    placed = {}
    for index in [int(i) for i in options.placed.split(",") if i]:
        placed[index] = [
            [list(corner) for corner in corners + [corners[2]]]
            for _, corners in faces_of(inserts[index].virtual_entities())
        ]
    report = {
        "version": doc.dxfversion,
        "errors": [f"{e.code}: {e.message}" for e in auditor.errors],
        "fixes": [f"{e.code}: {e.message}" for e in auditor.fixes],
        "warnings": collect.lines,
        "faces": len(space_faces),
        "polyfaces": polyfaces_of(space),
        "blockPolyfaces": block_polyfaces,
        "distinctCorners": distinct_corners(space_faces),
        "blockDistinctCorners": block_distinct,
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
    if options.same_faces_as:
        report["sameFaces"] = compare_faces(doc, options.same_faces_as)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
