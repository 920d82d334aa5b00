#!/usr/bin/env python3
"""Writes the jointed humanoid body template that the animation clips drive.

    tools/humanoid_rig.py                       -> assets/templates/HumanoidRig.json
    tools/humanoid_rig.py NAME CLOTH SKIN [PANTS] -> assets/templates/NAME.json with those materials

The joints (empty transforms, scale 1) carry the clips; each joint's mesh sits on a child
"<Joint>Mesh" so that scaling a mesh never scales the joints below it. The root is at the feet,
facing +Z. Place it under an enemy and add the Animator on the placed entry:
    {"template": "template:HumanoidRig", "name": "Model",
     "components": [{"type": "Animator", "controller": "asset:anim/Gunman"}]}
"""
import json
import os
import re
import sys

# name, parent, local position, mesh kind, mesh offset, mesh scale, material slot
JOINTS = [
    ("Hips", None, [0, 0.95, 0], "box", [0, 0, 0], [0.34, 0.16, 0.2], "pants"),
    ("Spine", "Hips", [0, 0.08, 0], "box", [0, 0.26, 0], [0.42, 0.5, 0.24], "cloth"),
    ("Head", "Spine", [0, 0.58, 0], "sphere", [0, 0.13, 0], [0.24, 0.27, 0.25], "skin"),
    ("ArmL", "Spine", [-0.27, 0.46, 0], "capsule", [0, -0.15, 0], [0.12, 0.17, 0.12], "cloth"),
    ("ForearmL", "ArmL", [0, -0.3, 0], "capsule", [0, -0.13, 0], [0.1, 0.15, 0.1], "cloth"),
    ("HandL", "ForearmL", [0, -0.28, 0], "box", [0, -0.04, 0], [0.08, 0.1, 0.08], "skin"),
    ("ArmR", "Spine", [0.27, 0.46, 0], "capsule", [0, -0.15, 0], [0.12, 0.17, 0.12], "cloth"),
    ("ForearmR", "ArmR", [0, -0.3, 0], "capsule", [0, -0.13, 0], [0.1, 0.15, 0.1], "cloth"),
    ("HandR", "ForearmR", [0, -0.28, 0], "box", [0, -0.04, 0], [0.08, 0.1, 0.08], "skin"),
    ("LegL", "Hips", [-0.11, -0.05, 0], "capsule", [0, -0.22, 0], [0.16, 0.24, 0.16], "pants"),
    ("ShinL", "LegL", [0, -0.44, 0], "capsule", [0, -0.21, 0], [0.13, 0.23, 0.13], "pants"),
    ("FootL", "ShinL", [0, -0.44, 0], "box", [0, 0.02, 0.05], [0.11, 0.07, 0.24], "shoes"),
    ("LegR", "Hips", [0.11, -0.05, 0], "capsule", [0, -0.22, 0], [0.16, 0.24, 0.16], "pants"),
    ("ShinR", "LegR", [0, -0.44, 0], "capsule", [0, -0.21, 0], [0.13, 0.23, 0.13], "pants"),
    ("FootR", "ShinR", [0, -0.44, 0], "box", [0, 0.02, 0.05], [0.11, 0.07, 0.24], "shoes"),
]


def build(name, materials):
    nodes = {}
    root = {"name": name, "children": []}
    for joint, parent, pos, mesh, off, scale, slot in JOINTS:
        node = {
            "name": joint,
            "transform": {"position": pos},
            "children": [{
                "name": joint + "Mesh",
                "transform": {"position": off, "scale": scale},
                "components": [
                    {"type": "MeshFilter", "mesh": "asset:mesh/" + mesh},
                    {"type": "MeshRenderer", "materials": ["asset:material/" + materials[slot]]},
                ],
            }],
        }
        nodes[joint] = node
        (nodes[parent]["children"] if parent else root["children"]).append(node)
    return root


def main(argv):
    name = argv[1] if len(argv) > 1 else "HumanoidRig"
    cloth = argv[2] if len(argv) > 2 else "humanoid_cloth"
    skin = argv[3] if len(argv) > 3 else "humanoid_skin"
    pants = argv[4] if len(argv) > 4 else "humanoid_pants"
    materials = {"cloth": cloth, "skin": skin, "pants": pants, "shoes": "humanoid_shoes"}
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "assets", "templates", name + ".json")
    with open(out, "w") as f:
        text = json.dumps(build(name, materials), indent=1)
        # Number triples and one-item lists on one line, as in the other templates.
        text = re.sub(r"\[\s+([^\[\]{}]*?)\s+\]", lambda m: "[" + re.sub(r",\s+", ", ", m.group(1)) + "]", text)
        f.write(text + "\n")
    print(os.path.normpath(out))


if __name__ == "__main__":
    main(sys.argv)
