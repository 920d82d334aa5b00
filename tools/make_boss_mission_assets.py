#!/usr/bin/env python3
"""Writes the boss and hunt mission templates and the MissionYardBoss test scene.

Run from the repository root after changing a layout here:  python3 tools/make_boss_mission_assets.py
"""
import copy
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission_assets as base  # noqa: E402

T, S = base.T, base.S
trigger, intro, map_objects, arrow, write = base.trigger, base.intro, base.map_objects, base.arrow, base.write


def pt(name, x, z):
    return {"name": name, "transform": {"position": [x, 0, z]}}


def bar():
    return {"template": "template:HealthBar", "name": "HealthBar"}


def boss(name, pos, template="template:BossBrawler", active=True, y_arrow=3.0):
    """A boss on foot: the enemy with its bar and its bobbing arrow."""
    e = {"template": template, "name": name, "transform": {"position": list(pos), "rotation": [0, 180, 0]},
         "children": [bar(), arrow(y=y_arrow)]}
    if not active:
        e["active"] = False
    return e


def zone(name, pos, template="template:SpawnZoneBrawler"):
    return {"template": template, "name": name, "transform": {"position": list(pos)}}


def loop(name, centre, half):
    cx, cz = centre
    corners = [(cx - half, cz - half), (cx + half, cz - half), (cx + half, cz + half), (cx - half, cz + half)]
    return {"name": name, "children": [pt("WP%d" % i, x, z) for i, (x, z) in enumerate(corners)]}


# ---- BossMission: a brawler boss and his guards ------------------------------------------------
BOSS = {
    "name": "YardBoss",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("The butcher", "The butcher holds the yard with his crew. Take him down; his crew does not matter.",
                         "Мясник", "Мясник держит двор со своей бандой. Убей его; банда не в счёт."),
                   {"type": "BossMission", "missionMoney": 1500, "mainAIHealth": 150,
                    "mainAI": {"object": "Boss"}, "ais": {"object": "Guards"},
                    "spawnList": ["template:SpawnZoneBrawler", "template:SpawnZoneBrawler"], "spawnInterval": 1}],
    "children": [map_objects(),
                 boss("Boss", (0, 0, 35), active=False),
                 {"name": "Guards", "active": False,
                  "children": [zone("Guard1", (-6, 0, 30)), zone("Guard2", (6, 0, 30)), zone("Guard3", (0, 0, 42))]}]}

# ---- CarBossMission: a route car and its escort -------------------------------------------------
def car(name, template, pos, yaw=0, extra=None, active=False):
    e = {"template": template, "name": name, "transform": {"position": list(pos), "rotation": [0, yaw, 0]},
         "active": active}
    if extra:
        e["children"] = extra
    return e


def inline_car(name, template, pos, yaw, extra, fields):
    """A car template written out in the mission (a placed template cannot take field values),
    its own references re-rooted under its name."""
    with open(os.path.join(T, template[len("template:"):] + ".json")) as f:
        obj = json.load(f)

    def repath(node):
        if isinstance(node, dict):
            for k, v in node.items():
                if k == "object" and isinstance(v, str) and not v.startswith("#"):
                    node[k] = name if v == "." else name + "/" + v
                else:
                    repath(v)
        elif isinstance(node, list):
            for v in node:
                repath(v)

    repath(obj)
    obj.update({"name": name, "transform": {"position": list(pos), "rotation": [0, yaw, 0]}, "active": False})
    obj["children"] = obj.get("children", []) + extra
    for c in obj["components"]:
        c.update(fields.get(c["type"], {}))
    return obj


CARBOSS = {
    "name": "YardCarBoss",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Armoured king", "The gang boss drives his loop with two gun cars behind. Wreck his car.",
                         "Бронированный король", "Главарь катается по кругу с двумя машинами охраны. Разбей его машину.",
                         bg=1, ch=1),
                   {"type": "CarBossMission", "missionMoney": 2000, "mainAIHealth": 60,
                    "mainAI": {"object": "BossCar"},
                    "ais": [{"object": "Escort1"}, {"object": "Escort2"}]}],
    "children": [map_objects(),
                 loop("BossRoute", (0, 60), 25),
                 inline_car("BossCar", "template:RouteCar", (-25, 0.6, 35), 90, [bar(), arrow(y=3.4)],
                            {"RouteCarAI": {"wp": {"object": "BossRoute"}, "cwpItem": 0}}),
                 car("Escort1", "template:ShooterCar", (-33, 0.6, 35), 90),
                 car("Escort2", "template:ShooterCar", (-41, 0.6, 35), 90)]}

# ---- BossHuntMission: bosses among spawner groups ----------------------------------------------
def boss_group(name, pos, boss_name, zones, component="BossSpawnerGroup", boss_template="template:BossBrawler",
               spawn=("template:SpawnZoneBrawler",)):
    x, z = pos
    children = [boss(boss_name, (0, 0, 0), template=boss_template)] + \
        [zone("Zone%d" % i, (dx, 0, dz)) for i, (dx, dz) in enumerate(zones)]
    return {"name": name, "transform": {"position": [x, 0, z]}, "active": False,
            "components": [{"type": component, "spawnList": list(spawn), "spawnInterval": 1}],
            "children": children}


HUNT = {
    "name": "YardBossHunt",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Two heads", "Two gang bosses hide among their men. Kill both bosses.",
                         "Две головы", "Два главаря прячутся среди своих. Убей обоих главарей.", bg=2, ch=2),
                   {"type": "BossHuntMission", "missionMoney": 1800, "c": 2,
                    "ais": [{"object": "GroupWest"}, {"object": "GroupEast"}]}],
    "children": [map_objects(),
                 boss_group("GroupWest", (-15, 35), "BossWest", [(-4, 4), (4, 4)]),
                 boss_group("GroupEast", (15, 35), "BossEast", [(-4, 4), (4, 4)])]}

# ---- SpawnerClearMission: one marked gunman in each group --------------------------------------
def marked(name):
    return {"template": "template:MarkedGunman", "name": name, "transform": {"rotation": [0, 180, 0]},
            "children": [arrow(y=3.0)]}


def clear_group(name, pos, gunman):
    x, z = pos
    return {"name": name, "transform": {"position": [x, 0, z]}, "active": False,
            "components": [{"type": "SpawnerGroup", "spawnList": ["template:SpawnZoneBrawler"], "spawnInterval": 1}],
            "children": [marked(gunman), zone("Zone0", (-4, 0, 4)), zone("Zone1", (4, 0, 4))]}


CLEAR = {
    "name": "YardSpawnerClear",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Marked men", "Each crew has a marked gunman. Put every marked gunman down.",
                         "Меченые", "В каждой банде есть меченый стрелок. Убей всех меченых.", bg=0, ch=1),
                   {"type": "SpawnerClearMission", "missionMoney": 1600,
                    "ais": [{"object": "CrewWest"}, {"object": "CrewEast"}]}],
    "children": [map_objects(),
                 clear_group("CrewWest", (-15, 35), "BossGunmanWest"),
                 clear_group("CrewEast", (15, 35), "BossGunmanEast")]}

# ---- CarHuntMission: patrolling gun cars -------------------------------------------------------
def hunted(name, pos, route):
    return car(name, "template:ShooterCar", pos, 0,
               [{"name": "PatrolRoute", "components": [{"type": "PatrolRoute", "wp": {"object": route}}]},
                {"name": "MapObjects", "children": [{"template": "template:MapIcon", "name": "MapIcon"}]}],
               active=True)


CARHUNT = {
    "name": "YardCarHunt",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Patrol breakers", "Two gun cars patrol the far end. Wreck both before they wreck you.",
                         "Охота на патруль", "Две машины с пулемётами патрулируют дальний край. Разбей обе.",
                         bg=1, ch=2),
                   {"type": "CarHuntMission", "missionMoney": 1700, "carAIDetectDistance": 20}],
    "children": [map_objects(),
                 loop("RouteWest", (-30, 90), 15),
                 loop("RouteEast", (30, 90), 15),
                 {"name": "Cars", "active": False,
                  "children": [hunted("HunterWest", (-45, 0.6, 75), "RouteWest"),
                               hunted("HunterEast", (15, 0.6, 75), "RouteEast")]},
                 {"name": "Enemy", "active": False,
                  "children": [{"template": "template:Gunman", "name": "Lookout", "transform": {"position": [0, 0, 70]}}]}]}

MISSION_ARROW = {"name": "MissionArrow", "components": [{"type": "ArrowBob"}],
                 "children": [base.box("Shaft", (0, 0.55, 0), (0.25, 0.8, 0.25), "mission_arrow"),
                              base.box("Head", (0, 0, 0), (0.7, 0.7, 0.7), "mission_arrow", rot=(45, 0, 45))]}

MISSION_TEMPLATES = ["template:YardBoss", "template:YardCarBoss", "template:YardBossHunt",
                     "template:YardSpawnerClear", "template:YardCarHunt"]
START = [0, 0.05, -150]
AT = [0, 0, -135]


def scene():
    s = base.yard()
    keep = []
    for o in s["objects"]:
        name = o.get("name")
        if name in ("AmmoStation", "RepairStation", "HealthPickup", "AmmoPickup", "Water", "Gate") or \
                (name and name.startswith("Lane")):
            continue
        if name == "Ground":
            o = copy.deepcopy(o)
            o["transform"] = {"position": [0, -0.5, 0], "scale": [200, 1, 360]}
        elif name == "Session":
            o = copy.deepcopy(o)
            o["components"][0].update({"missionsList": MISSION_TEMPLATES, "arrowGameObject": "template:MissionArrow",
                                       "despawnerGameObject": "template:Despawner"})
        elif name == "StartPoint":
            o = dict(o, transform={"position": START})
        elif name == "Main Camera":
            o = copy.deepcopy(o)
            o["transform"] = {"position": [0, 4.2, -160], "rotation": [11, 0, 0]}
            # The base camera carries the AISpawner already.
        elif name == "LevelMap":
            o = dict(o, transform={"position": [0, 0, -100]})
        elif name == "Missions":
            o = {"name": "Missions", "children": [
                {"template": t, "name": "Mission_%d" % (i + 1), "transform": {"position": AT}}
                for i, t in enumerate(MISSION_TEMPLATES)] + [
                # The boss again as a side mission, to the right of the start.
                {"template": MISSION_TEMPLATES[0], "name": "MissionAdditive_6 Yard butcher",
                 "transform": {"position": [40, 0, -150]}}]}
        keep.append(o)
    # Low walls round the yard keep the cars and enemies in.
    walls = [base.box("Wall%d" % i, p, sc, "station_slab", collider=True) for i, (p, sc) in enumerate([
        ((0, 1, 180), (200, 2, 1)), ((0, 1, -180), (200, 2, 1)), ((100, 1, 0), (1, 2, 360)), ((-100, 1, 0), (1, 2, 360))])]
    keep += walls + [{"name": "NavMeshSettings", "components": [{"type": "NavMeshSettings", "cellSize": 0.4,
                                                                 "cellHeight": 0.2}]}]
    return {"objects": keep}


def main():
    write(os.path.join(T, "MissionArrow.json"), MISSION_ARROW)
    write(os.path.join(T, "YardBoss.json"), BOSS)
    write(os.path.join(T, "YardCarBoss.json"), CARBOSS)
    write(os.path.join(T, "YardBossHunt.json"), HUNT)
    write(os.path.join(T, "YardSpawnerClear.json"), CLEAR)
    write(os.path.join(T, "YardCarHunt.json"), CARHUNT)
    write(os.path.join(S, "MissionYardBoss.json"), scene())


if __name__ == "__main__":
    main()
