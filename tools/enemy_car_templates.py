#!/usr/bin/env python3
"""Writes the enemy cars, the escorted truck, the four mission targets and the car explosion
(no asset pack: boxes, cylinders and spheres), from the player's car templates' running gear:

    tools/enemy_car_templates.py -> assets/templates/{RouteCar,ShooterCar,EscortTruck,
                                    SatelliteDish,FuelTank,Structure,DestroyTarget,CarBoo}.json
                                    and their materials in assets/materials/{enemycar_*,target_*,wreck}.json

Each car keeps the wheel colliders, engine and gearbox of a player's car (the same wheel model)
under "Wheel Colliders"; the hull collider sits on the root (tagged "Enemy", so bullets, blasts
and ramming reach the AI component there); the body is rebuilt under "Chassis" in its own
colours with a driver figure "Chassis/Driver"; "NavAgentObject" carries the navigation agent the
AI driver follows; "SmokeParticle" is the damage smoke with its fire as first child.
"""
import copy
import json
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "assets")

MATERIALS = {
    "enemycar_route": "#1d1f24",      # black raider with orange stripes
    "enemycar_route_stripe": "#e06a10",
    "enemycar_shooter": "#3d4226",    # olive-drab gun car
    "enemycar_shooter_trim": "#8c1c14",
    "enemycar_gun": "#2a2c2e",
    "enemycar_driver": "#c09070",
    "enemycar_truck": "#c8ccd0",      # the friendly truck: pale grey, green band
    "enemycar_truck_band": "#2f8a3c",
    "enemycar_cage": "#707478",
    "target_concrete": "#8a8680",
    "target_metal": "#9aa4aa",
    "target_dish": "#dfe3e6",
    "target_tank": "#c23a22",
    "target_crate": "#5d6b3a",
    "target_warning": "#e8c020",
    "wreck": "#1a1816",
}


def write(path, obj):
    text = json.dumps(obj, indent=1)
    text = re.sub(r"\[\s+([^\[\]{}]*?)\s+\]", lambda m: "[" + re.sub(r",\s+", ", ", m.group(1)) + "]", text)
    with open(path, "w") as f:
        f.write(text + "\n")
    print(os.path.normpath(path))


def box(name, pos, scale, mat, rot=(0, 0, 0), mesh="box_flat"):
    return {"name": name, "transform": {"position": list(pos), "rotation": list(rot), "scale": list(scale)},
            "components": [{"type": "MeshFilter", "mesh": "asset:mesh/" + mesh},
                           {"type": "MeshRenderer", "materials": ["asset:material/" + mat]}]}


def load(name):
    with open(os.path.join(ASSETS, "templates", name + ".json")) as f:
        return json.load(f)


def child(obj, name):
    for c in obj.get("children", []):
        if c["name"] == name:
            return c
    raise KeyError(name)


def repath(node, old, new):
    """Rewrites object references that start with old/ to new/."""
    if isinstance(node, dict):
        for k, v in node.items():
            if k == "object" and isinstance(v, str) and (v == old or v.startswith(old + "/")):
                node[k] = new + v[len(old):]
            else:
                repath(v, old, new)
    elif isinstance(node, list):
        for v in node:
            repath(v, old, new)


def driver_figure(pos):
    return {"name": "Driver", "transform": {"position": list(pos)}, "children": [
        box("Torso", (0, 0, 0), (0.5, 0.6, 0.35), "enemycar_shooter_trim"),
        box("Head", (0, 0.45, 0), (0.28, 0.3, 0.28), "enemycar_driver", mesh="sphere")]}


def enemy_car(base, name, ai, body, tag="Enemy", top_speed=15, agent_speed=5, stop=0):
    car = copy.deepcopy(load(base))
    car["name"] = name
    car["tag"] = tag
    hull = child(car, "Body")
    collider = hull["components"][0]
    comps = [c for c in car["components"] if c["type"] not in ("PlayerHealth", "CarCollisionDamage")]
    for c in comps:
        if c["type"] == "VehicleController":
            repath(c, "Wheels", "Wheel Colliders")
            c["vehicleIsActive"] = True
    comps.insert(1, {"type": "BoxCollider", "center": collider["center"], "size": collider["size"]})
    comps.append({"type": "CarAIDriver", "topSpeed": top_speed, "carHalfLength": round(collider["size"][2] / 2, 2),
                  "rayHeight": round(collider["center"][1], 2)})
    comps.append(ai)
    car["components"] = comps

    wheels = child(car, "Wheels")
    wheels["name"] = "Wheel Colliders"
    wheels["components"] = []  # no skid sensors on the computer's cars
    smoke = child(car, "DamageSmoke")
    smoke["name"] = "SmokeParticle"
    keep = [c for c in car["children"] if c["name"] not in ("Body", "SkidAudio", "Loadout")]
    chassis = {"name": "Chassis", "children": body}
    agent = {"name": "NavAgentObject", "transform": {"position": [0, 0, 3]}, "components": [
        {"type": "NavMeshAgent", "speed": agent_speed, "acceleration": 30, "angularSpeed": 360,
         "radius": 1.0, "height": 2.0, "stoppingDistance": stop, "updateRotation": False}]}
    car["children"] = [chassis] + keep + [agent]
    return car


def route_car():
    body = [
        box("Hull", (0, 0.72, 0), (1.92, 0.7, 5.1), "enemycar_route"),
        box("StripeL", (-0.5, 1.08, 0), (0.22, 0.02, 5.0), "enemycar_route_stripe"),
        box("StripeR", (0.5, 1.08, 0), (0.22, 0.02, 5.0), "enemycar_route_stripe"),
        box("Cabin", (0, 1.42, 0.4), (1.7, 0.6, 1.8), "vehicle_glass"),
        box("RollBar", (0, 1.85, -0.6), (1.8, 0.12, 0.12), "enemycar_cage"),
        box("RamBar", (0, 0.6, 2.65), (2.1, 0.3, 0.25), "enemycar_cage"),
        box("Exhaust", (0.7, 1.3, -1.8), (0.18, 0.9, 0.18), "enemycar_cage", mesh="cylinder"),
        driver_figure((-0.4, 1.35, 0.4)),
    ]
    ai = {"type": "RouteCarAI", "aiHealth": 40, "cwpItem": 0}
    return enemy_car("Car2", "RouteCar", ai, body, top_speed=14)


def shooter_car():
    body = [
        box("Hull", (0, 0.7, 0), (1.95, 0.65, 5.2), "enemycar_shooter"),
        box("Skirt", (0, 0.42, 0), (2.0, 0.2, 5.0), "enemycar_shooter_trim"),
        box("Cabin", (0, 1.35, 0.6), (1.75, 0.6, 1.7), "vehicle_glass"),
        box("Cage", (0, 1.75, -0.9), (1.9, 0.1, 1.7), "enemycar_cage"),
        box("GunBase", (0, 1.9, -0.4), (0.6, 0.3, 0.6), "enemycar_gun"),
        box("GunBarrel", (0, 2.0, 0.5), (0.14, 1.3, 0.14), "enemycar_gun", rot=(90, 0, 0), mesh="cylinder"),
        box("SpikeL", (-0.9, 0.6, 2.7), (0.12, 0.5, 0.12), "enemycar_cage", rot=(90, 0, 0), mesh="cylinder"),
        box("SpikeR", (0.9, 0.6, 2.7), (0.12, 0.5, 0.12), "enemycar_cage", rot=(90, 0, 0), mesh="cylinder"),
        driver_figure((-0.4, 1.3, 0.6)),
    ]
    ai = {"type": "ShooterCarAI", "aiHealth": 30}
    # Its agent stops short of the hunted car, so it draws up behind and shoots instead of ramming.
    car = enemy_car("Car2", "ShooterCar", ai, body, top_speed=16, stop=6)
    car["children"] += [
        {"name": "AttackEffectTransform", "transform": {"position": [0, 2.0, 1.25]}, "components": [
            {"type": "AudioSource", "clip": "asset:clip/car_gun", "playOnAwake": False, "spatialBlend": 1,
             "rolloffMode": "Linear", "maxDistance": 80}],
         "children": [{"name": "Flash", "components": [
             {"type": "ParticleSystem", "loop": False, "playOnAwake": False, "duration": 0.08, "rate": 0,
              "burstCount": 6, "startSpeed": 3, "startSize": 0.5, "startLifetime": 0.08, "shapeAngle": 15,
              "startColor": "#ffd060ff", "endColor": "#ff600000", "material": "asset:material/particle_additive"}]}]},
        {"name": "ShootPoint", "transform": {"position": [0, 2.0, 1.4]}},
    ]
    return car


def escort_truck():
    body = [
        box("Hull", (0, 1.1, 0), (2.3, 1.2, 6.0), "enemycar_truck"),
        box("Band", (0, 1.2, 0), (2.34, 0.3, 5.9), "enemycar_truck_band"),
        box("Cab", (0, 2.2, 1.9), (2.2, 1.1, 1.9), "vehicle_glass"),
        box("Box", (0, 2.3, -1.0), (2.3, 1.4, 3.6), "enemycar_truck"),
        driver_figure((-0.5, 2.0, 1.9)),
        {"name": "GUNTRUCK_v2", "children": []},
    ]
    ai = {"type": "EscortTruckAI", "aiHealth": 200}
    truck = enemy_car("Car3", "EscortTruck", ai, body, tag="Player", top_speed=10, agent_speed=10)
    # The wheel meshes as the truck's model names them: the rear right one leads the middle axle.
    meshes = child(truck, "WheelMeshes")
    meshes["name"] = "Wheel Models"
    for c in truck["components"]:
        if c["type"] == "VehicleController":
            repath(c, "WheelMeshes", "Wheel Models")
            repath(c, "Wheel Models/RR", "Wheel Models/br")
    rr = child(meshes, "RR")
    rr["name"] = "br"
    parts = rr.pop("children")
    rr["children"] = [{"name": "GUNTRUCK_WHEEL_REAR_RIGHT", "children": parts}]
    middle = child(child(truck, "Chassis"), "GUNTRUCK_v2")
    pos = rr["transform"]["position"]
    for side, x in (("LEFT", -pos[0]), ("RIGHT", pos[0])):
        middle["children"].append({"name": "GUNTRUCK_WHEEL_MIDDLE_" + side,
                                   "transform": {"position": [x, pos[1], 0]},
                                   "children": copy.deepcopy(parts)})
    return truck


def health_bar(y):
    return {"template": "template:HealthBar", "name": "HealthBar", "transform": {"position": [-0.6, y, 0]}}


def target(name, kind, model, collider, bar_y, extra=None):
    comp = {"type": kind, "health": 100, "setHBOnStart": True, "booMaterial": "asset:material/wreck"}
    if extra:
        comp.update(extra)
    return {"name": name, "tag": "Enemy", "components": [dict(collider, type="BoxCollider"), comp],
            "children": model + [health_bar(bar_y)]}


def satellite_dish():
    # Its first child (the dish) goes at the blow-up; the base turns into the wreck.
    t = target("SatelliteDish", "SatelliteDish", [
        {"name": "Dish", "transform": {"position": [0, 4.2, 0], "rotation": [-30, 0, 0]}, "children": [
            box("Bowl", (0, 0, 0), (3.2, 0.5, 3.2), "target_dish", mesh="sphere"),
            box("Feed", (0, 0.9, 0), (0.1, 1.6, 0.1), "target_metal", mesh="cylinder")]},
        box("Mast", (0, 2, 0), (0.4, 4, 0.4), "target_metal", mesh="cylinder"),
    ], {"center": [0, 1.5, 0], "size": [2, 3, 2]}, 6)
    t["components"].insert(0, {"type": "MeshFilter", "mesh": "asset:mesh/box_flat"})
    t["components"].insert(1, {"type": "MeshRenderer", "materials": ["asset:material/target_concrete"]})
    t["transform"] = {"scale": [1, 1, 1]}
    return t


def fuel_tank():
    return target("FuelTank", "FuelTank", [
        box("Tank", (0, 2.2, 0), (3, 3, 3), "target_tank", mesh="sphere"),
        box("Legs", (0, 0.6, 0), (2.4, 1.2, 2.4), "target_metal", mesh="cylinder"),
        box("Band", (0, 2.2, 0), (3.05, 0.3, 3.05), "target_warning", mesh="cylinder"),
    ], {"center": [0, 1.8, 0], "size": [3, 3.6, 3]}, 4.5)


def structure():
    return target("Structure", "Structure", [
        {"name": "model", "children": [
            box("Block", (0, 2.5, 0), (5, 5, 5), "target_concrete"),
            box("Roof", (0, 5.2, 0), (5.4, 0.4, 5.4), "target_metal"),
            box("Antenna", (1.5, 6.5, 1.5), (0.15, 2.5, 0.15), "target_metal", mesh="cylinder"),
            box("Door", (0, 1.2, 2.51), (1.4, 2.4, 0.05), "target_warning")]},
    ], {"center": [0, 2.5, 0], "size": [5, 5, 5]}, 6.5)


def destroy_target():
    return target("DestroyTarget", "DestroyTarget", [
        {"name": "model", "children": [
            box("Crate", (0, 0.9, 0), (2.6, 1.8, 1.8), "target_crate"),
            box("Lid", (0, 1.85, 0), (2.7, 0.1, 1.9), "target_metal"),
            box("Hazard", (0, 0.9, 0.91), (1.0, 1.0, 0.02), "target_warning")]},
    ], {"center": [0, 0.9, 0], "size": [2.6, 1.8, 1.8]}, 3)


def car_boo():
    boom = copy.deepcopy(load("Explosion"))
    boom["name"] = "CarBoo"
    boom["components"][0]["clip"] = "asset:clip/car_boo"
    for c in boom["children"]:
        ps = c["components"][0]
        ps["startSize"] = round(ps["startSize"] * 1.6, 2)
        ps["burstCount"] = int(ps["burstCount"] * 1.5)
    return boom


def main():
    for name, color in MATERIALS.items():
        write(os.path.join(ASSETS, "materials", name + ".json"), {"shader": "diffuse", "color": color})
    out = {
        "RouteCar": route_car(), "ShooterCar": shooter_car(), "EscortTruck": escort_truck(),
        "SatelliteDish": satellite_dish(), "FuelTank": fuel_tank(), "Structure": structure(),
        "DestroyTarget": destroy_target(), "CarBoo": car_boo(),
    }
    for name, obj in out.items():
        write(os.path.join(ASSETS, "templates", name + ".json"), obj)


if __name__ == "__main__":
    main()
