#!/usr/bin/env python3
"""Writes the defence mission templates (defended targets, gate, rescue), the woman's animations
and the MissionYardDefence test scene.

Run from the repository root after changing a layout here:  python3 tools/make_defence_assets.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_mission_assets import arrow, box, cyl, intro, map_objects, trigger, write  # noqa: E402

T = "assets/templates"
S = "assets/scenes"
M = "assets/materials"
A = "assets/anim"

MATS = {
    "defence_generator": {"shader": "diffuse", "color": "#3E6E8E"},
    "defence_generator_top": {"shader": "diffuse", "color": "#C8C8C0"},
    "defence_fence": {"shader": "diffuse", "color": "#8C8C80"},
    "woman_dress": {"shader": "diffuse", "color": "#C0305A"},
    "woman_skin": {"shader": "diffuse", "color": "#E8B890"},
    "woman_legs": {"shader": "diffuse", "color": "#3A2A3A"},
    "woman_shoes": {"shader": "diffuse", "color": "#202020"},
}


def zones(positions, template="template:SpawnZoneBrawler"):
    return [{"template": template, "name": "Zone%d" % i, "transform": {"position": list(p)}}
            for i, p in enumerate(positions)]


def health_bar(y):
    return {"template": "template:HealthBar", "name": "HealthBar", "transform": {"position": [-0.6, y, 0]}}


def defended(name, pos, attackers, reinforcements, health=300):
    """A generator on a slab: what the attackers go for and the player keeps alive."""
    return {"name": name, "transform": {"position": list(pos)},
            "components": [{"type": "BoxCollider", "size": [3, 3, 3], "center": [0, 1.5, 0]},
                           {"type": "DefendedTarget", "health": health, "spawnInterval": 1,
                            "spawnList": ["template:SpawnZoneBrawler"] * reinforcements}],
            "children": [box("Slab", (0, 0.1, 0), (4, 0.2, 4), "station_slab"),
                         box("Body", (0, 1.4, 0), (2.6, 2.4, 2.6), "defence_generator"),
                         cyl("Top", (0, 2.8, 0), (1.6, 0.2, 1.6), "defence_generator_top"),
                         box("Stripe", (0, 1.9, 0), (2.65, 0.3, 2.65), "station_sign_ammo"),
                         health_bar(3.6), arrow(y=4.4),
                         {"name": "MapObjects", "children": [{"template": "template:MapIcon", "name": "MapIcon"}]},
                         {"name": "Ais", "children": zones(attackers)}]}


DEFEND = {
    "name": "YardDefendTargets",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Power cut", "Raiders are wrecking the two generators ahead. Get there and stop them.",
                         "Обесточка", "Налётчики ломают два генератора впереди. Доберись туда и останови их.",
                         bg=1, ch=0),
                   {"type": "DefendTargetsMission", "missionMoney": 1100}],
    "children": [map_objects(),
                 {"name": "Targets", "children": [
                     defended("GeneratorA", (-12, 0, 32), [(-3, 0, 7), (3, 0, 7)], 1),
                     defended("GeneratorB", (12, 0, 32), [(-3, 0, 7), (3, 0, 7)], 1)]}]}


def gate_model():
    # Built along its local z and turned a quarter round, so the fixed bar (which the gate's health
    # turns 90 degrees to the left of the gate) faces the approaching car.
    def along(name, x, y, w, h, d, mat, collider=True):
        return box(name, (0, y, x), (d, h, w), mat, collider=collider)
    return {"name": "Gate", "transform": {"position": [0, 0, 30], "rotation": [0, 90, 0]},
            "children": [along("PostL", 5.5, 1.75, 0.6, 3.5, 0.6, "gate_post"),
                         along("PostR", -5.5, 1.75, 0.6, 3.5, 0.6, "gate_post"),
                         along("FenceL", 10.5, 1.25, 9.4, 2.5, 0.3, "defence_fence"),
                         along("FenceR", -10.5, 1.25, 9.4, 2.5, 0.3, "defence_fence"),
                         along("Leaf", 0, 1.4, 10.4, 2.6, 0.3, "gate_leaf"),
                         along("Stripe", 0, 2.0, 10.4, 0.3, 0.32, "gate_stripe", False),
                         along("Stripe2", 0, 0.8, 10.4, 0.3, 0.32, "gate_stripe", False),
                         {"template": "template:HealthBar", "name": "HealthBar",
                          "transform": {"position": [0, 4.2, -0.6]}}]}


GATE = {
    "name": "YardGateDefense",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Hold the gate", "A gang is breaking through the depot gate. Drive them off before it falls.",
                         "Удержи ворота", "Банда ломится в ворота склада. Отбей их, пока ворота не рухнули.",
                         bg=2, ch=1),
                   {"type": "GateDefenseMission", "missionMoney": 1300, "gateHealth": 200, "spawnInterval": 1,
                    "gate": {"object": "Gate"}, "ais": {"object": "Ais"},
                    "spawnList": ["template:SpawnZoneBrawler"] * 2}],
    "children": [map_objects(), gate_model(),
                 {"name": "Ais", "children": zones([(-4, 0, 40), (0, 0, 42), (4, 0, 40)])}]}


def woman():
    return {"name": "Woman", "transform": {"position": [0, 0, 32], "rotation": [0, 180, 0]},
            "components": [{"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1, "volume": 0.9}],
            "children": [{"template": "template:WomanRig", "name": "Model",
                          "components": [{"type": "Animator", "controller": "asset:anim/Woman"}]},
                         arrow(y=2.8)]}


RESCUE = {
    "name": "YardRescue",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Cry for help", "Thugs have cornered a woman down the road. Clear them out before time runs out.",
                         "Крик о помощи", "Бандиты загнали женщину в угол. Разгони их, пока не вышло время.",
                         bg=0, ch=2),
                   {"type": "RescueMission", "missionMoney": 900, "missionTime": 30, "spawnInterval": 1,
                    "ct": "template:MissionTimer", "ais": {"object": "Ais"}, "woman": {"object": "Woman"},
                    "womanSounds": ["asset:clip/help_short", "asset:clip/help"],
                    "spawnList": ["template:SpawnZoneBrawler"] * 2}],
    "children": [map_objects(), woman(),
                 {"name": "Ais", "children": zones([(-5, 0, 28), (5, 0, 28), (0, 0, 38)])}]}


# ---- the woman's animations ---------------------------------------------------------------------
def arms(l, r, fl=-10, fr=-10):
    return {"Hips/Spine/ArmL": [0, 0, l], "Hips/Spine/ArmR": [0, 0, r],
            "Hips/Spine/ArmL/ForearmL": [fl, 0, 0], "Hips/Spine/ArmR/ForearmR": [fr, 0, 0]}


def clip(length, loop, keys, hips=None):
    joints = {}
    for t, pose in keys:
        for path, rot in pose.items():
            joints.setdefault(path, {}).setdefault("rotation", []).append([t, rot])
    if hips:
        joints["Hips"] = {"position": [[t, [0, y, 0]] for t, y in hips]}
    return {"length": length, "loop": loop, "joints": joints}


CLIPS = {
    # Waiting: hands wrung before her, looking about.
    "WomanIdle": clip(2.0, True, [(0, dict(arms(-8, 8, -60, -60), **{"Hips/Spine/Head": [0, -20, 0]})),
                                  (1.0, dict(arms(-10, 10, -70, -70), **{"Hips/Spine/Head": [0, 20, 0]}))]),
    # Both arms waving over her head.
    "WomanWave": clip(1.6, False, [(0, arms(-20, 20)), (0.2, arms(-150, 150)), (0.5, arms(-170, 170)),
                                   (0.8, arms(-140, 140)), (1.1, arms(-170, 170)), (1.6, arms(-20, 20))]),
    # Jumping with one arm up.
    "WomanJump": clip(1.2, False, [(0, arms(-10, 20)), (0.3, arms(-10, 165)), (0.6, arms(-10, 140)),
                                   (0.9, arms(-10, 165)), (1.2, arms(-10, 20))],
                      hips=[(0, 0.95), (0.25, 0.95), (0.4, 1.25), (0.55, 0.95), (0.7, 1.25), (0.85, 0.95),
                            (1.2, 0.95)]),
}

CONTROLLER = {
    "parameters": [{"name": "a", "type": "int", "default": 0}, {"name": "h", "type": "trigger"}],
    "defaultState": "Idle",
    "anyState": [
        {"to": "Wave", "conditions": [{"trigger": "h"}, {"parameter": "a", "equals": 0}], "duration": 0.15},
        {"to": "Jump", "conditions": [{"trigger": "h"}, {"parameter": "a", "notEquals": 0}], "duration": 0.15}],
    "states": [
        {"name": "Idle", "clip": "WomanIdle"},
        {"name": "Wave", "clip": "WomanWave", "transitions": [{"to": "Idle", "exitTime": 1, "duration": 0.2}]},
        {"name": "Jump", "clip": "WomanJump", "transitions": [{"to": "Idle", "exitTime": 1, "duration": 0.2}]}]}

# ---- the scene ----------------------------------------------------------------------------------
MISSION_TEMPLATES = ["template:YardDefendTargets", "template:YardGateDefense", "template:YardRescue"]
START = [0, 0.05, -100]
POINT = [0, 0, -85]


def scene():
    ground = {"name": "Ground", "transform": {"position": [0, -0.5, 0], "scale": [300, 1, 300]},
              "components": [{"type": "BoxCollider", "size": [1, 1, 1]},
                             {"type": "MeshFilter", "mesh": "asset:mesh/box_flat"},
                             {"type": "MeshRenderer", "materials": ["asset:material/track_ground"]}]}
    lanes = [box("Lane%d" % i, (x, 0.01, -60), (0.3, 0.02, 120), "station_post") for i, x in enumerate([-6, 6])]
    missions = {"name": "Missions", "children": [
        # One main mission shows at a time (the one "cMission" names), all just ahead of the car.
        {"template": MISSION_TEMPLATES[i], "name": "Mission_%d" % (i + 1), "transform": {"position": POINT}}
        for i in range(3)]}
    return {"objects": [
        {"name": "RenderSettings", "components": [{"type": "RenderSettings", "ambientLight": [0.34, 0.34, 0.4, 1],
                                                   "fog": True, "fogMode": "ExponentialSquared",
                                                   "fogColor": [0.12, 0.11, 0.14, 1], "fogDensity": 0.006}]},
        {"name": "Moon", "transform": {"position": [0, 80, 0], "rotation": [42, -35, 0]},
         "components": [{"type": "Light", "lightType": "Directional", "color": [0.75, 0.75, 0.95, 1],
                         "intensity": 0.75}]},
        {"name": "Session", "components": [{
            "type": "MissionManager", "screanM": "template:ScreenMarker", "screanMDP": "template:ScreenMarkerDP",
            "screanMPoint": "template:ScreenMarkerPoint", "mapGameObject": "template:MapIcon",
            "playerCarList": ["template:Car0", "template:Car1", "template:Car2", "template:Car3"],
            "missionsList": MISSION_TEMPLATES, "healthBarGameObject": "template:HealthBar",
            "despawnerGameObject": "template:Despawner"}]},
        # Tough cars: a rescue fight may run to the end of its countdown with the car among the brawlers.
        {"name": "GameBalance", "components": [{"type": "GameBalance", **{
            "car%d" % (i + 1): {"startHealth": 2000} for i in range(4)}}]},
        {"name": "DriverInput", "components": [{"type": "DriverInput"}]},
        {"name": "NavMeshSettings", "components": [{"type": "NavMeshSettings"}]},
        {"name": "StartPoint", "transform": {"position": START}, "components": [{"type": "StartPoint"}]},
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 4.2, -110], "rotation": [11, 0, 0]},
         "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 500},
                        {"type": "AudioListener"}, {"type": "CarCamera"}, {"type": "AISpawner"}]},
        ground] + lanes + [
        missions,
        {"template": "template:RepairStation", "name": "RepairStation", "transform": {"position": [-30, 0, -100]}},
        {"template": "template:AmmoStation", "name": "AmmoStation", "transform": {"position": [30, 0, -100]}},
        {"template": "template:LevelMap", "name": "LevelMap", "transform": {"position": [0, 0, -60]}},
        {"template": "template:GameHud"},
        {"template": "template:SceneLoader", "name": "SceneLoader"}]}


def main():
    for name, m in MATS.items():
        write(os.path.join(M, name + ".json"), m)
    for name, c in CLIPS.items():
        write(os.path.join(A, "clips", name + ".json"), c)
    write(os.path.join(A, "Woman.json"), CONTROLLER)
    write(os.path.join(T, "YardDefendTargets.json"), DEFEND)
    write(os.path.join(T, "YardGateDefense.json"), GATE)
    write(os.path.join(T, "YardRescue.json"), RESCUE)
    write(os.path.join(S, "MissionYardDefence.json"), scene())


if __name__ == "__main__":
    main()
