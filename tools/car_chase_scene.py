#!/usr/bin/env python3
"""Writes assets/scenes/CarChase.json: the City scene's 3x3 blocks, session, player's car and HUD,
plus the enemy cars and targets: a route car round the central block, two shooter cars that
hunt the player, the escorted truck on its waypoints along the east avenue, one target of each
kind in the north-west park (the structure calls gunmen when first hit), and a few barrels.

    tools/car_chase_scene.py
"""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.join(HERE, "..", "assets", "scenes")


def point(name, x, z, y=0.0):
    return {"name": name, "transform": {"position": [x, y, z]}}


def inline(templ, name, position, yaw, holder, fields):
    """The template's object written out in the scene (placed templates cannot take other field
    values), its references re-rooted at its place in the scene, its AI's fields set."""
    with open(os.path.join(HERE, "..", "assets", "templates", templ + ".json")) as f:
        obj = json.load(f)
    prefix = holder + "/" + name

    def repath(node):
        if isinstance(node, dict):
            for k, v in node.items():
                if k == "object" and isinstance(v, str) and not v.startswith("#"):
                    node[k] = prefix if v == "." else prefix + "/" + v
                else:
                    repath(v)
        elif isinstance(node, list):
            for v in node:
                repath(v)

    repath(obj)
    obj["name"] = name
    obj["transform"] = {"position": position, "rotation": [0, yaw, 0]}
    for c in obj["components"]:
        if c["type"] in fields:
            c.update(fields[c["type"]])
    return obj


def main():
    with open(os.path.join(SCENES, "City.json")) as f:
        scene = json.load(f)
    objs = scene["objects"]
    for o in objs:
        if o.get("name") == "Main Camera":
            o["components"].append({"type": "AISpawner"})
    # The ring of roads round the central block, listed anticlockwise: the route car drives it
    # backwards, so clockwise.
    ring = [(29.5, -29.5), (29.5, 0), (29.5, 29.5), (0, 29.5), (-29.5, 29.5), (-29.5, 0), (-29.5, -29.5), (0, -29.5)]
    route = {"name": "CarRoute", "children": [point("WP%d" % i, x, z) for i, (x, z) in enumerate(ring)]}
    truck_route = {"name": "TruckRoute", "children": [point("WP%d" % i, x, z) for i, (x, z) in
                                                      enumerate([(94, -40), (94, 0), (94, 40), (94, 75)])]}
    spawn_points = {"name": "SpawnPoints", "children": [point("SP%d" % i, x, z) for i, (x, z) in
                                                        enumerate([(-96, 32), (-32, 96), (-96, 96)])]}
    enemies = {"name": "EnemyCars", "children": [
        inline("RouteCar", "RouteCar", [29.5, 0.1, 12], 180, "EnemyCars",
               {"RouteCarAI": {"wp": {"object": "CarRoute"}, "cwpItem": 1}}),
        {"template": "template:ShooterCar", "name": "ShooterCar_1",
         "transform": {"position": [34, 0.1, -34], "rotation": [0, -90, 0]}},
        {"template": "template:ShooterCar", "name": "ShooterCar_2",
         "transform": {"position": [-34, 0.1, 60], "rotation": [0, 180, 0]}},
        inline("EscortTruck", "EscortTruck", [94, 0.1, -80], 0, "EnemyCars",
               {"EscortTruckAI": {"wp": {"object": "TruckRoute"}}}),
    ]}
    targets = {"name": "Targets", "children": [
        {"template": "template:SatelliteDish", "name": "SatelliteDish", "transform": {"position": [-78, 0, 50]}},
        {"template": "template:FuelTank", "name": "FuelTank", "transform": {"position": [-50, 0, 50]}},
        inline("Structure", "Structure", [-78, 0, 78], 0, "Targets",
               {"Structure": {"spawnList": ["template:SpawnZoneGunman", "template:SpawnZoneGunman"],
                              "spawnInterval": 6}}),
        {"template": "template:DestroyTarget", "name": "DestroyTarget", "transform": {"position": [-50, 0, 78]}},
    ]}
    barrels = {"name": "Barrels", "children": [
        {"template": "template:ExplosiveBarrel", "name": "Barrel_%d" % i, "transform": {"position": [x, 0.6, z]}}
        for i, (x, z) in enumerate([(-37, 10), (-37, 12), (-26, 30)])]}
    nav = {"name": "NavMeshSettings", "components": [{"type": "NavMeshSettings", "agentRadius": 1.8}]}
    # Before the HUD and loader entries, which stay last.
    at = next(i for i, o in enumerate(objs) if o.get("template") == "template:GameHud")
    objs[at:at] = [nav, route, truck_route, spawn_points, enemies, targets, barrels]
    with open(os.path.join(SCENES, "CarChase.json"), "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")
    with open(os.path.join(SCENES, "index.json")) as f:
        index = json.load(f)
    if "CarChase" not in index["scenes"]:
        index["scenes"].append("CarChase")
        with open(os.path.join(SCENES, "index.json"), "w") as f:
            json.dump(index, f)
            f.write("\n")
    print("assets/scenes/CarChase.json")


if __name__ == "__main__":
    main()
