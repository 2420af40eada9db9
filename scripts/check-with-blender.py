# Blender side of scripts/check-with-blender: run as
#   blender -b --factory-startup --python check-with-blender.py -- <folder>
# <folder> holds one folder per test with the FBX and OBJ files it left. Each
# file a test wrote is compared, as Blender sees them, with the file the test
# read (PAIRS); every other file we wrote must import.
import math
import os
import sys

import bpy

COLOUR_TOLERANCE = 1e-3
SIZE_TOLERANCE = 1e-4
NORMAL_DEGREES = 1.0


def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def import_file(path):
    extension = os.path.splitext(path)[1].lower()
    if extension == ".fbx":
        bpy.ops.import_scene.fbx(filepath=path)
    elif hasattr(bpy.ops.wm, "obj_import"):
        bpy.ops.wm.obj_import(filepath=path)
    else:
        bpy.ops.import_scene.obj(filepath=path)


def base_colour(material):
    if material.use_nodes and material.node_tree:
        for node in material.node_tree.nodes:
            if node.type == "BSDF_PRINCIPLED":
                return tuple(node.inputs["Base Color"].default_value[:3])
    return tuple(material.diffuse_color[:3])


def describe(path):
    """What Blender sees in the file at path."""
    clear_scene()
    import_file(path)
    meshes = []
    low = [math.inf] * 3
    high = [-math.inf] * 3
    for obj in sorted(bpy.data.objects, key=lambda o: o.name):
        if obj.type != "MESH":
            continue
        mesh = obj.data
        mesh.calc_normals_split()
        turn = obj.matrix_world.to_3x3()
        normals = [tuple((turn @ loop.normal).normalized()) for loop in mesh.loops]
        for vertex in mesh.vertices:
            world = obj.matrix_world @ vertex.co
            for axis in range(3):
                low[axis] = min(low[axis], world[axis])
                high[axis] = max(high[axis], world[axis])
        render = [layer.name for layer in mesh.uv_layers if layer.active_render]
        meshes.append({
            "name": obj.name,
            "uv": [layer.name for layer in mesh.uv_layers],
            "active": mesh.uv_layers.active.name if mesh.uv_layers.active else None,
            "render": render[0] if render else None,
            "normals": normals,
        })
    materials = {m.name: base_colour(m) for m in bpy.data.materials}
    actions = sorted((a.name, tuple(a.frame_range)) for a in bpy.data.actions)
    size = [h - l for l, h in zip(low, high)] if meshes else []
    return {"meshes": meshes, "materials": materials, "actions": actions, "size": size,
            "kinds": sorted(o.type for o in bpy.data.objects)}


def in_order(names, within):
    """True when the names of names that within has appear there in the same order."""
    common = [n for n in names if n in within]
    return common == [n for n in within if n in names]


def compare(source, written, same_format, normals=True):
    problems = []
    if source["kinds"] != written["kinds"] and same_format:
        problems.append("objects %s -> %s" % (source["kinds"], written["kinds"]))
    if len(source["meshes"]) != len(written["meshes"]):
        problems.append("%d meshes -> %d" % (len(source["meshes"]), len(written["meshes"])))
    for a, b in zip(source["meshes"], written["meshes"]):
        if same_format and a["name"] != b["name"]:
            problems.append("mesh %s -> %s" % (a["name"], b["name"]))
        if same_format:
            if not in_order(a["uv"], b["uv"]):
                problems.append("%s: UV sets %s -> %s" % (a["name"], a["uv"], b["uv"]))
            if a["active"] in b["uv"] and b["active"] != a["active"]:
                problems.append("%s: active UV set %s -> %s" % (a["name"], a["active"], b["active"]))
            if a["render"] in b["uv"] and b["render"] != a["render"]:
                problems.append("%s: rendered UV set %s -> %s" % (a["name"], a["render"], b["render"]))
        if not normals:
            pass
        elif len(a["normals"]) == len(b["normals"]) and a["normals"]:
            worst = max(math.degrees(math.acos(max(-1.0, min(1.0, sum(x * y for x, y in zip(m, n))))))
                        for m, n in zip(a["normals"], b["normals"]))
            if worst > NORMAL_DEGREES:
                problems.append("%s: normals up to %.1f degrees off" % (a["name"], worst))
        elif len(a["normals"]) != len(b["normals"]):
            problems.append("%s: %d corners -> %d" % (a["name"], len(a["normals"]), len(b["normals"])))
    for name, colour in source["materials"].items():
        other = written["materials"].get(name)
        if other is None:
            problems.append("material %s lost" % name)
        elif max(abs(x - y) for x, y in zip(colour, other)) > COLOUR_TOLERANCE:
            problems.append("material %s colour %s -> %s" % (
                name, tuple(round(c, 3) for c in colour), tuple(round(c, 3) for c in other)))
    if source["size"] and written["size"] and max(
            abs(x - y) for x, y in zip(source["size"], written["size"])) > SIZE_TOLERANCE * max(
            1.0, max(source["size"])):
        problems.append("size %s -> %s" % ([round(s, 4) for s in source["size"]],
                                           [round(s, 4) for s in written["size"]]))
    if same_format and source["actions"] != written["actions"]:
        problems.append("animation %s -> %s" % (source["actions"], written["actions"]))
    return problems


MESHES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "data",
                      "meshes")

# (test, the file it read, a file it wrote, what must hold): "same scene" for a
# file written back into its source (names, objects, UV order and active set,
# animation too), "converted" for another format or a scene of our own.
PAIRS = [
    ("FbxWriteBackTest.BlenderFilesComeBackInTheirOwnOrderAndVersion", "blender.fbx", "out.fbx",
     "same scene"),
    ("FbxWriteBackTest.AddedAndDeletedSetsKeepTheSourcesOrder", "blender.fbx", "changed.fbx",
     "same scene"),
    ("FbxWriteBackTest.WrittenInTheVersionAskedFor", "rich.fbx", "v7100.fbx", "same scene"),
    ("FbxWriteBackTest.WrittenInTheVersionAskedFor", "rich.fbx", "v7400.fbx", "same scene"),
    ("FbxWriteBackTest.WrittenInTheVersionAskedFor", "rich.fbx", "v7500.fbx", "same scene"),
    ("FbxWriteBackTest.WrittenInTheVersionAskedFor", "rich.fbx", "v7700.fbx", "same scene"),
    ("FbxExportTest.TwoUVSetsComeBackByName", MESHES + "/suzanne_uv_7400_binary.fbx", "kept.fbx",
     "same scene"),
    ("FbxExportTest.TwoUVSetsComeBackByName", MESHES + "/suzanne_uv_7400_binary.fbx",
     "built.fbx", "converted"),
    ("FbxExportTest.SharedFbxFilesSurviveARoundTrip", MESHES + "/ngon_maze_7700_binary.fbx",
     "kept.fbx", "same scene"),
    ("FbxExportTest.SharedFbxFilesSurviveARoundTrip", MESHES + "/ngon_maze_7700_binary.fbx",
     "built.fbx", "converted"),
    # Blender's OBJ reader shades a smooth face's corner with the flat faces
    # around it too; the FBX keeps the hard edge the smoothing groups give.
    ("TaskImportExportTest.ObjToFbxKeepsColoursAndSmoothing", "cube.obj", "cube.fbx",
     "converted, normals not compared"),
    ("TaskImportExportTest.FbxToObjInMetresYUpWithItsLibrary", "rich.fbx", "obj/box.obj",
     "converted"),
    ("TaskImportExportTest.FbxToObjInMetresYUpWithItsLibrary", "obj/box.obj",
     "elsewhere/copy.obj", "converted"),
]

# What every file we write says of itself (FBX scene comment, OBJ header);
# files a test made by hand, to be refused among others, do not.
OUR_MARK = b"File written by LIBTESSORA"


def written_by_us(path):
    with open(path, "rb") as file:
        return OUR_MARK in file.read(1 << 16)


def main():
    folder = sys.argv[sys.argv.index("--") + 1]
    checked = differing = 0
    paired = set()
    for test, read, wrote, kind in PAIRS:
        here = os.path.join(folder, test)
        source_path = read if os.path.isabs(read) else os.path.join(here, read)
        written_path = os.path.join(here, wrote)
        label = "%s: %s -> %s" % (test, os.path.basename(read), wrote)
        paired.add(os.path.normpath(written_path))
        if not os.path.exists(source_path) or not os.path.exists(written_path):
            print("SKIP %s: not written (is the test in the run?)" % label)
            continue
        try:
            source = describe(source_path)
            written = describe(written_path)
        except Exception as failure:
            print("FAIL %s: Blender cannot import it (%s)" % (label, failure))
            differing += 1
            continue
        checked += 1
        problems = compare(source, written, kind == "same scene",
                           normals="normals not compared" not in kind)
        if problems:
            differing += 1
            print("DIFF " + label)
            for problem in problems:
                print("  " + problem)
        else:
            mesh = written["meshes"][0] if written["meshes"] else {"uv": [], "active": None}
            print("OK   %s (%d meshes, UV %s active %s, materials %s, actions %s)" % (
                label, len(written["meshes"]), mesh["uv"], mesh["active"],
                {name: tuple(round(c, 3) for c in colour)
                 for name, colour in written["materials"].items()}, written["actions"]))
    imported = 0
    for here, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.normpath(os.path.join(here, name))
            if os.path.splitext(name)[1].lower() not in (".fbx", ".obj") or path in paired:
                continue
            if not written_by_us(path):
                continue
            try:
                describe(path)
                imported += 1
            except Exception as failure:
                print("FAIL %s: Blender cannot import it (%s)" % (
                    os.path.relpath(path, folder), str(failure).splitlines()[0][:160]))
                differing += 1
    print("SUMMARY %d written files compared with their sources, %d more imported, %d problems" %
          (checked, imported, differing))
    sys.exit(1 if differing else 0)


main()
