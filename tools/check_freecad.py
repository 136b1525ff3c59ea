"""What FreeCAD makes of the files that Veldmark writes, as one JSON line; run by freecadcmd,
which takes no arguments for a script, so the files come in the environment:

    VELDMARK_MESHES=A.obj:B.obj VELDMARK_DRAWINGS=C.dxf freecadcmd -c \
        "exec(open('tools/check_freecad.py').read())"

- "meshes": for each OBJ, what the Mesh workbench imports (Mesh.insert, as File > Import does):
  the mesh objects, their facets and points in all, and the seconds it took;
- "drawings": for each DXF, what FreeCAD's own DXF importer (Import.readDXF, in C++) makes: the
  objects, their shapes' types, edges and faces, the box around them, and the seconds it took.
"""
import json
import os
import time

import FreeCAD
import Import
import Mesh


def files(name):
    return [path for path in os.environ.get(name, "").split(":") if path]


def imported(path, read):
    document = FreeCAD.newDocument("check")
    start = time.time()
    read(path, document.Name)
    seconds = time.time() - start
    objects = list(document.Objects)
    return document, objects, seconds


def meshes():
    report = {}
    for path in files("VELDMARK_MESHES"):
        document, objects, seconds = imported(path, Mesh.insert)
        found = [o for o in objects if o.isDerivedFrom("Mesh::Feature")]
        report[path] = {
            "objects": len(found),
            "facets": sum(o.Mesh.CountFacets for o in found),
            "points": sum(o.Mesh.CountPoints for o in found),
            "seconds": round(seconds, 3),
        }
        FreeCAD.closeDocument(document.Name)
    return report


def drawings():
    report = {}
    for path in files("VELDMARK_DRAWINGS"):
        document, objects, seconds = imported(path, Import.readDXF)
        types = {}
        box = None
        for o in objects:
            shape = o.Shape
            types[shape.ShapeType] = types.get(shape.ShapeType, 0) + 1
            if box is None:
                box = FreeCAD.BoundBox(shape.BoundBox)
            else:
                box.add(shape.BoundBox)
        report[path] = {
            "objects": len(objects),
            "types": types,
            "edges": sum(len(o.Shape.Edges) for o in objects),
            "faces": sum(len(o.Shape.Faces) for o in objects),
            "box": None
            if box is None
            else [[box.XMin, box.YMin, box.ZMin], [box.XMax, box.YMax, box.ZMax]],
            "seconds": round(seconds, 3),
        }
        FreeCAD.closeDocument(document.Name)
    return report


print(json.dumps({"version": FreeCAD.Version()[:3], "meshes": meshes(), "drawings": drawings()}))
