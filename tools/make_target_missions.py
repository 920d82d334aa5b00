#!/usr/bin/env python3
"""Writes the destroy-target mission templates, the "Bomb" template and the MissionYardTargets scene.

Run from the repository root after changing a layout here:  python3 tools/make_target_missions.py
"""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission_assets as base  # noqa: E402

T, S = base.T, base.S
box, cyl, arrow, trigger, intro, map_objects = (base.box, base.cyl, base.arrow, base.trigger, base.intro,
                                                base.map_objects)


def placed(templ, name, pos, with_arrow=True, arrow_y=3.6):
    e = {"template": "template:" + templ, "name": name, "transform": {"position": list(pos)}}
    if with_arrow:
        e["children"] = [arrow(y=arrow_y)]
    return e


def defenders(points):
    return {"name": "Ais", "children": [
        {"template": "template:Gunman", "name": "Defender_%d" % (i + 1), "transform": {"position": list(p)}}
        for i, p in enumerate(points)]}


def mission(name, comp, intro_, group, children):
    return {"name": name, "components": [trigger((3, 3, 3), (0, 1, 0)), intro_, comp],
            "children": [map_objects(), group] + children}


# Every target stands ahead of the point, off the lane the car comes along.
GUARDS = [(-16, 0, 48), (16, 0, 52)]

TARGETS = mission(
    "YardTargets",
    {"type": "TargetDestroyMission", "missionMoney": 1000, "explosionPrefab": "template:CarBoo",
     "targets": {"object": "Targets"}, "ais": {"object": "Ais"}},
    intro("Crates", "Three crates of stolen guns stand in the yard. Blow up every one of them.",
          "Ящики", "Во дворе стоят три ящика с краденым оружием. Взорви их все.", bg=0, ch=0),
    {"name": "Targets", "children": [placed("DestroyTarget", "Target_%d" % (i + 1), p)
                                     for i, p in enumerate([(-9, 0, 25), (9, 0, 35), (0, 0, 60)])]},
    [defenders(GUARDS)])

STRUCTURES = mission(
    "YardStructures",
    {"type": "StructureDestroyMission", "missionMoney": 1200, "explosionPrefab": "template:CarBoo",
     "targets": {"object": "Targets"}, "ais": {"object": "Ais"}},
    intro("Guard posts", "The gang has built two guard posts. Shoot them to rubble.",
          "Посты", "Банда построила два поста охраны. Разнеси их в щепки.", bg=1, ch=1),
    {"name": "Targets", "children": [placed("Structure", "Structure_%d" % (i + 1), p, arrow_y=5.5)
                                     for i, p in enumerate([(-10, 0, 30), (10, 0, 45)])]},
    [defenders(GUARDS)])

TANKS = mission(
    "YardTanks",
    {"type": "TankDestroyMission", "missionMoney": 1400, "explosionPrefab": "template:CarBoo",
     "booMaterial": "asset:material/wreck", "bak": {"object": "Bak"}, "ais": {"object": "Ais"},
     "spawnList": ["template:SpawnZoneGunman", "template:SpawnZoneGunman"], "spawnInterval": 2},
    intro("Fuel depot", "Their cars run on this fuel. Blow up the three tanks.",
          "Склад топлива", "Их машины ездят на этом топливе. Взорви три цистерны.", bg=2, ch=2),
    {"name": "Bak", "children": [placed("FuelTank", "Tank_%d" % (i + 1), p, arrow_y=5)
                                 for i, p in enumerate([(-10, 0, 30), (10, 0, 30), (0, 0, 55)])]},
    [defenders(GUARDS)])

SATELLITE = mission(
    "YardSatellite",
    {"type": "SatelliteMission", "missionMoney": 1500, "explosionPrefab": "template:CarBoo",
     "satelite": {"object": "Satelite"}, "ais": {"object": "Ais"}},
    intro("Blind them", "Two dishes carry the gang's radio. Bring them down.",
          "Ослепи их", "Две антенны держат связь банды. Снеси их.", bg=0, ch=1),
    {"name": "Satelite", "children": [placed("SatelliteDish", "Dish_%d" % (i + 1), p, arrow_y=7)
                                      for i, p in enumerate([(-10, 0, 35), (10, 0, 45)])]},
    [defenders(GUARDS)])


def bomb_slot(name, pos):
    return {"name": name, "transform": {"position": list(pos)},
            "children": [{"template": "template:Bomb", "name": "Bomb Prefab"}]}


BOMBS = mission(
    "YardBombs",
    {"type": "BombMission", "missionMoney": 1300, "missionTime": 20, "ct": "template:MissionTimer",
     "bombs": {"object": "Bombs"}, "ais": {"object": "Ais"}},
    intro("Bombs", "Three bombs are set in the yard. Shoot them from a distance before the clock runs out.",
          "Бомбы", "Во дворе заложены три бомбы. Расстреляй их издалека, пока не вышло время.", bg=1, ch=2),
    {"name": "Bombs", "children": [bomb_slot("Bomb_%d" % (i + 1), p)
                                   for i, p in enumerate([(-8, 0, 30), (8, 0, 40), (0, 0, 60)])]},
    [defenders(GUARDS)])

# A bomb of the bomb mission: a drum with a blinking light, tagged "Bochka".
BOMB = {
    "name": "Bomb", "tag": "Bochka",
    "components": [{"type": "BoxCollider", "size": [1.2, 1.2, 1.2], "center": [0, 0.6, 0]},
                   {"type": "Bomb", "health": 10, "booParticle": {"object": "Boo"},
                    "booModel": {"object": "Model"}}],
    "children": [
        {"name": "Model", "children": [
            cyl("Drum", (0, 0.55, 0), (1.0, 0.55, 1.0), "bomb_body"),
            box("Band", (0, 0.55, 0), (1.05, 0.15, 1.05), "bomb_band"),
            box("Timer", (0, 0.75, 0.5), (0.5, 0.3, 0.1), "bomb_timer"),
            {"name": "Light", "transform": {"position": [0, 1.3, 0]},
             "components": [{"type": "Light", "lightType": "Point", "color": [1, 0.2, 0.1, 1],
                             "intensity": 1.5, "range": 5}]}]},
        {"name": "Boo", "active": False, "transform": {"position": [0, 0.6, 0]},
         "components": [{"type": "ParticleSystem", "loop": False, "duration": 0.2, "rate": 0, "burstCount": 40,
                         "startSpeed": 10, "startSize": 2.5, "startLifetime": 0.9, "shapeAngle": 90,
                         "shapeRadius": 0.6, "gravityModifier": -0.2, "startColor": "#ff9028c0",
                         "endColor": "#ff200000", "endSize": 3, "simulationSpace": "World",
                         "material": "asset:material/particle_additive"},
                        {"type": "AudioSource", "clip": "asset:clip/explosion", "playOnAwake": True,
                         "spatialBlend": 1, "rolloffMode": "Linear", "maxDistance": 120}]},
        arrow(y=2.6)]}

MATS = {
    "bomb_body": {"shader": "diffuse", "color": "#2E3A2A"},
    "bomb_band": {"shader": "diffuse", "color": "#C8A028"},
    "bomb_timer": {"shader": "unlit", "color": "#E02820"},
}

TEMPLATES = {"YardTargets": TARGETS, "YardStructures": STRUCTURES, "YardTanks": TANKS,
             "YardSatellite": SATELLITE, "YardBombs": BOMBS}
MISSIONS = ["template:YardTargets", "template:YardStructures", "template:YardTanks", "template:YardSatellite",
            "template:YardBombs"]


ARENA_BALANCE = {
    "type": "GameBalance",
    "car1": {"startHealth": 300, "startCollisionDamage": 1, "startCarSpeed": 32},
    "car2": {"startHealth": 360, "startCollisionDamage": 1.2, "startCarSpeed": 75},
    "car3": {"startHealth": 420, "startCollisionDamage": 1.4, "startCarSpeed": 58},
    "car4": {"startHealth": 600, "startCollisionDamage": 2, "startCarSpeed": 72},
    "weaponBalanceMachinegun": {"weaponType": "machinegun", "weaponDamage": 12, "weaponStartBullets": 400},
    "weaponBalanceShotgun": {"weaponType": "shotgun", "weaponDamage": 12, "weaponStartBullets": 150},
    "weaponBalanceCarabin": {"weaponType": "carabin", "weaponDamage": 40, "weaponStartBullets": 100},
    "weaponBalanceFiregun": {"weaponType": "firegun", "weaponDamage": 6, "weaponStartBullets": 400},
    "weaponBalanceRocketLauncher": {"weaponType": "rocketLauncher", "weaponDamage": 60, "weaponStartBullets": 40}}


def yard():
    scene = base.yard()
    objs = scene["objects"]
    by_name = {o.get("name"): o for o in objs}
    by_name["Session"]["components"][0]["missionsList"] = MISSIONS
    by_name["Session"]["components"][0]["despawnerGameObject"] = "template:Despawner"
    # The base camera carries the AISpawner already.
    # The figures of a real fight (the Arena's), so the targets fall to the guns in play.
    by_name["GameBalance"]["components"] = [ARENA_BALANCE]
    # A smaller yard than the driving one: the enemies' navigation covers it.
    by_name["Ground"]["transform"] = {"position": [0, -0.5, -230], "scale": [140, 1, 200]}
    for lane in ("Lane0", "Lane1"):
        by_name[lane]["transform"]["position"][2] = -230
        by_name[lane]["transform"]["scale"][2] = 190
    # Every main mission starts just ahead of the car; "cMission" picks the one shown.
    missions = [{"template": m, "name": "Mission_%d" % (i + 1), "transform": {"position": [0, 0, -285]}}
                for i, m in enumerate(MISSIONS)]
    missions.append({"template": MISSIONS[0], "name": "MissionAdditive_6 Yard crates",
                     "transform": {"position": [40, 0, -300]}})
    by_name["Missions"]["children"] = missions
    keep = [o for o in objs if o.get("name") not in ("Water", "Gate", "AmmoStation", "RepairStation",
                                                     "HealthPickup", "AmmoPickup")]
    at = keep.index(by_name["Missions"]) + 1
    keep.insert(at, {"name": "NavMeshSettings", "components": [{"type": "NavMeshSettings"}]})
    keep.insert(at, {"template": "template:RepairStation", "name": "RepairStation",
                     "transform": {"position": [-40, 0, -300]}})
    return {"objects": keep}


def main():
    for name, m in MATS.items():
        base.write(os.path.join(base.M, name + ".json"), m)
    base.write(os.path.join(T, "Bomb.json"), BOMB)
    for name, t in TEMPLATES.items():
        base.write(os.path.join(T, name + ".json"), copy.deepcopy(t))
    base.write(os.path.join(S, "MissionYardTargets.json"), yard())


if __name__ == "__main__":
    main()
