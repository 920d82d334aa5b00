#!/usr/bin/env python3
"""Writes the mission, station, pickup and hazard templates and the MissionYard test scene.

Run from the repository root after changing a layout here:  python3 tools/make_mission_assets.py
"""
import json
import os

T = "assets/templates"
S = "assets/scenes"
M = "assets/materials"


def write(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def box(name, pos, scale, mat, rot=(0, 0, 0), collider=False, mesh="box"):
    comps = [{"type": "MeshFilter", "mesh": "asset:mesh/" + mesh},
             {"type": "MeshRenderer", "materials": ["asset:material/" + mat]}]
    if collider:
        comps.insert(0, {"type": "BoxCollider", "size": [1, 1, 1]})
    return {"name": name, "transform": {"position": list(pos), "rotation": list(rot), "scale": list(scale)},
            "components": comps}


def cyl(name, pos, scale, mat, rot=(0, 0, 0)):
    return box(name, pos, scale, mat, rot, mesh="cylinder")


def trigger(size, center=(0, 0, 0)):
    return {"type": "BoxCollider", "isTrigger": True, "size": list(size), "center": list(center)}


def arrow(name="arrow_2", y=3.2, on_start=False):
    bob = {"type": "ArrowBob"}
    if on_start:
        bob.update({"onStart": True, "onStartHeight": 0.55})
    return {"name": name, "transform": {"position": [0, y, 0]}, "components": [bob],
            "children": [box("Shaft", (0, 0.55, 0), (0.25, 0.8, 0.25), "mission_arrow"),
                         box("Head", (0, 0, 0), (0.7, 0.7, 0.7), "mission_arrow", rot=(45, 0, 45))]}


# ---- materials ----------------------------------------------------------------------------------
MATS = {
    "mission_marker": {"shader": "unlit_transparent", "color": "#F2C23070"},
    "mission_pillar": {"shader": "unlit_transparent", "color": "#F2C23040"},
    "mission_goal": {"shader": "unlit_transparent", "color": "#40E06070"},
    "mission_arrow": {"shader": "unlit", "color": "#F2C230"},
    "mission_crate": {"shader": "diffuse", "color": "#7A5A34"},
    "station_slab": {"shader": "diffuse", "color": "#6C6C70"},
    "station_post": {"shader": "diffuse", "color": "#D8D8D8"},
    "station_roof": {"shader": "diffuse", "color": "#2C3440"},
    "station_sign_ammo": {"shader": "unlit", "color": "#F29A28"},
    "station_sign_repair": {"shader": "unlit", "color": "#38C858"},
    "station_sign_text": {"shader": "unlit", "color": "#FFFFFF"},
    "pickup_health": {"shader": "unlit", "color": "#E0302C"},
    "pickup_white": {"shader": "unlit", "color": "#FFFFFF"},
    "pickup_ammo": {"shader": "unlit", "color": "#F2C230"},
    "pickup_ammo_box": {"shader": "diffuse", "color": "#3C5A2C"},
    "water": {"shader": "unlit_transparent", "color": "#2A6FB8C0"},
    "water_bank": {"shader": "diffuse", "color": "#8A7E66"},
    "gate_leaf": {"shader": "diffuse", "color": "#B03A2E"},
    "gate_stripe": {"shader": "diffuse", "color": "#E8E8E8"},
    "gate_post": {"shader": "diffuse", "color": "#505050"},
}

# ---- interface templates ------------------------------------------------------------------------
LABEL = {"type": "UILabel", "fontSize": 34, "color": "#FFFFFFFF", "alignment": "Center", "depth": 21,
         "font": "asset:font/DejaVuSans-Bold", "effect": "Outline", "effectColor": "#000000C0",
         "raycastTarget": False}


def timer(name, with_bar):
    children = [{"name": "TimeLabel", "transform": {"position": [0, 8 if with_bar else 0, 0]},
                 "components": [dict(LABEL, text="Time: 0")]}]
    if with_bar:
        children.append({"name": "BombBar", "transform": {"position": [0, -22, 0]},
                         "components": [{"type": "UIProgressBar", "size": [240, 14], "depth": 21,
                                         "color": "#2A2E38", "fillColor": "#E83A2C", "value": 1,
                                         "raycastTarget": False}]})
    return {"name": name, "transform": {"position": [0, -40, 0]},
            "components": [{"type": "UISprite", "color": "#0000008C", "depth": 20,
                            "size": [280, 84 if with_bar else 56], "anchorMin": [0.5, 1],
                            "anchorMax": [0.5, 1], "pivot": [0.5, 1], "raycastTarget": False}],
            "children": children}


def notice(name, text, life):
    return {"name": name, "transform": {"position": [0, 120, 0]},
            "components": [{"type": "UIPanel", "alpha": 1}, {"type": "SavingPanel", "life": life},
                           {"type": "UISprite", "color": "#000000A0", "depth": 30, "size": [520, 64],
                            "raycastTarget": False}],
            "children": [{"name": "Label", "components": [dict(LABEL, text=text, fontSize=30, depth=31)]}]}


# ---- mission templates --------------------------------------------------------------------------
def map_objects():
    return {"name": "MapObjects", "children": [
        {"template": "template:MapIcon", "name": "MapIcon"},
        cyl("Ground", (0, 0.02, 0), (3, 0.02, 3), "mission_marker"),
        cyl("Pillar", (0, 4, 0), (2.2, 4, 2.2), "mission_pillar")]}


def goal(name, comp, pos, with_arrow):
    children = [cyl("Ring", (0, 0.03, 0), (4, 0.02, 4), "mission_goal"),
                cyl("Beam", (0, 3, 0), (3, 3, 3), "mission_goal")]
    if with_arrow:
        children.append(arrow())
    return {"name": name, "transform": {"position": list(pos)},
            "components": [trigger((4, 4, 4), (0, 1, 0)), {"type": comp}], "children": children}


def intro(title, text, title_ru, text_ru, bg=0, ch=0):
    return {"type": "MissionIntro", "startBG": bg, "startCharacter": ch, "startTitle": title,
            "startText": text, "startTitleRus": title_ru, "startTextRus": text_ru}


def parked_trailer():
    # What waits at the pick-up place: the trailer's look without its physics.
    return {"name": "Trailer", "children": [
        box("Bed", (0, 1.0, 0), (2.2, 0.3, 4.4), "mission_crate"),
        box("Load", (0, 1.9, -0.3), (2.0, 1.5, 3.2), "mission_crate"),
        box("Bar", (0, 0.6, 2.7), (0.15, 0.15, 1.2), "gate_post"),
        cyl("WheelL", (-1.2, 0.4, 0), (0.8, 0.15, 0.8), "gate_post", rot=(0, 0, 90)),
        cyl("WheelR", (1.2, 0.4, 0), (0.8, 0.15, 0.8), "gate_post", rot=(0, 0, 90)),
        arrow(y=4.2)]}


TIMED = {
    "name": "YardTimedDelivery",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Hot cargo", "Tow the trailer to the green beacon before the clock runs out.",
                         "Горячий груз", "Отвези прицеп к зелёному маяку, пока не вышло время."),
                   {"type": "TimedDeliveryMission", "missionMoney": 1000, "missionTime": 25,
                    "pPosition": [0, 0, -4.55], "pricepPrefab": "template:Trailer",
                    "ct": "template:MissionTimer", "ais": {"object": "Ais"}}],
    "children": [map_objects(), {"name": "Ais", "children": []},
                 goal("Destination", "TimedDeliveryPoint", (0, 0, 60), False)]}

TRAILER = {
    "name": "YardTrailerDelivery",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Lost load", "Pick up the trailer ahead and bring it to the green beacon.",
                         "Потерянный груз", "Забери прицеп впереди и доставь его к зелёному маяку.",
                         bg=1, ch=1),
                   {"type": "TrailerDeliveryMission", "missionMoney": 1200, "pPosition": [0, 0, -4.55],
                    "pricepPrefab": "template:Trailer", "ct": "template:TrailerHitched",
                    "ais1": {"object": "Ais1"}, "ais2": {"object": "Ais2"}}],
    "children": [map_objects(), {"name": "Ais1", "children": []}, {"name": "Ais2", "children": []},
                 {"name": "Pickup", "transform": {"position": [0, 0, 30]},
                  "components": [trigger((4, 4, 4), (0, 1, 0)), {"type": "TrailerPickupPoint"}],
                  "children": [dict(parked_trailer(), transform={"position": [6, 0, 0]})]},
                 goal("Destination", "DeliveryPoint", (0, 0, 90), True)]}

SPEED = {
    "name": "YardSpeedBomb",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Speed bomb", "A bomb under the car goes off below 9 m/s. Keep moving until the time is up.",
                         "Бомба", "Бомба под машиной взорвётся ниже 9 м/с. Не останавливайся, пока не выйдет время.",
                         bg=2, ch=2),
                   {"type": "AudioSource", "clip": "asset:clip/beep", "playOnAwake": False, "volume": 0.6},
                   {"type": "SpeedBombMission", "missionMoney": 1500, "missionTime": 12, "minSpeed": 9,
                    "booParticle": "template:Explosion", "ct": "template:MissionTimerBar",
                    "ais": {"object": "Ais"}}],
    "children": [map_objects(), {"name": "Ais", "children": []}]}


def prefix_refs(node, prefix):
    # Object references inside a template are paths from its root; an inlined copy moves them.
    if isinstance(node, dict):
        for k, v in node.items():
            if k == "object" and isinstance(v, str) and not v.startswith("#"):
                node[k] = prefix + "/" + v if v != "." else prefix
            else:
                prefix_refs(v, prefix)
    elif isinstance(node, list):
        for v in node:
            prefix_refs(v, prefix)


def racer(name, x, start_wp):
    # The enemies' route car, driving the race's route from its last waypoint back to the first.
    with open(os.path.join(T, "RouteCar.json")) as f:
        car = json.load(f)
    prefix_refs(car, "Racers/" + name)
    car["name"] = name
    car["active"] = False
    car["transform"] = {"position": [x, 0.05, 6]}
    for c in car["components"]:
        if c["type"] == "RouteCarAI":
            c["wp"] = {"object": "Route"}
            c["cwpItem"] = start_wp
    return car


def finish_line(z):
    squares = [box("Square%d" % i, (-6.75 + 1.5 * i, 5.4, 0), (1.5, 0.75, 0.2),
                   "station_sign_text" if i % 2 == 0 else "station_roof") for i in range(10)]
    return {"name": "FinishObject", "transform": {"position": [0, 0, z]},
            "components": [trigger((16, 4, 2), (0, 2, 0)), {"type": "RaceFinish"}],
            "children": [box("PostL", (-8, 3, 0), (0.4, 6, 0.4), "station_post"),
                         box("PostR", (8, 3, 0), (0.4, 6, 0.4), "station_post"),
                         box("Banner", (0, 5.4, 0.15), (16, 1.6, 0.1), "station_roof")] + squares + [
                         dict(arrow(), transform={"position": [-8, 7.2, 0]}),
                         dict(arrow(), transform={"position": [8, 7.2, 0]}),
                         cyl("Line", (0, 0.02, 0), (16, 0.01, 0.6), "station_sign_text")]}


RACE = {
    "name": "YardRace",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Street race", "Beat the two cars to the finish line ahead.",
                         "Гонка", "Обгони две машины и первым пересеки финиш впереди.", bg=1, ch=2),
                   {"type": "RaceMission", "missionMoney": 1100,
                    "ais": [{"object": "Racers/Racer1"}, {"object": "Racers/Racer2"}],
                    "finishObject": {"object": "FinishObject"}}],
    "children": [map_objects(),
                 {"name": "Racers", "children": [racer("Racer1", -5, 2), racer("Racer2", 5, 2)]},
                 # Driven from the last point to the first: the finish is point 0.
                 {"name": "Route", "children": [
                     {"name": "WP0", "transform": {"position": [0, 0, 135]}},
                     {"name": "WP1", "transform": {"position": [0, 0, 70]}},
                     {"name": "WP2", "transform": {"position": [0, 0, 25]}}]},
                 finish_line(120)]}


def escort_truck():
    with open(os.path.join(T, "EscortTruck.json")) as f:
        truck = json.load(f)
    prefix_refs(truck, "EscortTruck")
    truck["active"] = False
    truck["transform"] = {"position": [4, 0.05, 10]}
    for c in truck["components"]:
        if c["type"] == "EscortTruckAI":
            c["wp"] = {"object": "Route"}
    truck["children"].append(arrow(y=4.6))
    return truck


def attacker_zone(name, pos):
    return {"name": name, "active": False, "transform": {"position": list(pos), "rotation": [0, 180, 0]},
            "components": [{"type": "SpawnZone", "zList": ["template:ShooterCar"]}]}


ESCORT = {
    "name": "YardEscort",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Convoy", "Keep the armoured truck alive until it reaches the depot.",
                         "Конвой", "Сохрани бронированный грузовик, пока он не доедет до базы.", bg=2, ch=1),
                   {"type": "EscortMission", "missionMoney": 1300}],
    "children": [map_objects(), escort_truck(),
                 {"name": "Route", "children": [
                     {"name": "WP0", "transform": {"position": [4, 0, 35]}},
                     {"name": "WP1", "transform": {"position": [4, 0, 80]}},
                     {"name": "WP2", "transform": {"position": [4, 0, 130]}}]},
                 {"name": "Enemy", "children": [attacker_zone("Zone1", (-25, 0, 70)),
                                                attacker_zone("Zone2", (25, 0, 100))]},
                 dict(goal("FinishObject", "EscortFinish", (4, 0, 120), True),
                      components=[trigger((10, 4, 10), (0, 2, 0)), {"type": "EscortFinish"}])]}


def kill_zone(name, pos, kind):
    return {"name": name, "active": False, "transform": {"position": list(pos), "rotation": [0, 180, 0]},
            "components": [{"type": "SpawnZone", "zList": ["template:" + kind]}]}


KILL = {
    "name": "YardKillAll",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Clean sweep", "A gang is waiting ahead. Leave nobody standing.",
                         "Зачистка", "Впереди ждёт банда. Не оставь никого.", bg=0, ch=2),
                   {"type": "KillAllMission", "missionMoney": 900, "ais": {"object": "Enemies"},
                    "spawnList": ["template:SpawnZoneBrawler"]}],
    "children": [map_objects(),
                 {"name": "Enemies", "children": [kill_zone("Zone1", (-2, 0, 18), "Brawler"),
                                                  kill_zone("Zone2", (0, 0, 22), "Brawler"),
                                                  kill_zone("Zone3", (2, 0, 18), "Brawler")]}]}


SIDE_KILL = {
    "name": "YardSideKill",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Yard brawl", "Two thugs are loitering by the wall. Run them off for good.",
                         "Драка во дворе", "У стены шатаются двое громил. Прогони их навсегда."),
                   # A side mission has no entry in the session's list: it rebuilds itself.
                   {"type": "SideKillMission", "missionMoney": 700, "spawnList": ["template:SpawnZoneBrawler"],
                    "missionTemplate": "template:YardSideKill"}],
    "children": [map_objects(),
                 {"name": "Enemy", "children": [kill_zone("Zone1", (0, 0, 18), "Brawler"),
                                                kill_zone("Zone2", (4, 0, 24), "Brawler")]}]}


def destination(name):
    # What marks one of the two places: a green ring and beam with its map icon.
    return {"name": name, "children": [{"template": "template:MapIcon", "name": "MapIcon"},
                                       cyl("Ring", (0, 0.03, 0), (6, 0.02, 6), "mission_goal"),
                                       cyl("Beam", (0, 3, 0), (0.6, 3, 0.6), "mission_goal")]}


TWO_POINTS = {
    "name": "YardTwoPoints",
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   intro("Two fronts", "Two gangs hold two corners of the yard. Clear both places.",
                         "Два фронта", "Две банды засели в двух углах двора. Зачисти оба места.", bg=1, ch=0),
                   {"type": "TwoPointsMission", "missionMoney": 1400, "ais1": {"object": "Ais1"},
                    "ais2": {"object": "Ais2"}, "bp": "template:TwoPointsHint"}],
    "children": [map_objects(),
                 {"name": "Ais1", "transform": {"position": [-14, 0, 25]},
                  "children": [destination("DestinationPoint1Map"),
                               kill_zone("Zone1", (-2, 0, 0), "Brawler"),
                               kill_zone("Zone2", (2, 0, 0), "Brawler")]},
                 {"name": "Ais2", "transform": {"position": [14, 0, 55]},
                  "children": [destination("DestinationPoint2Map"),
                               kill_zone("Zone1", (-2, 0, 0), "Brawler"),
                               kill_zone("Zone2", (2, 0, 0), "Gunman")]}]}


def gang_member(name, pos):
    return {"template": "template:Brawler", "name": name, "active": False,
            "transform": {"position": list(pos), "rotation": [0, 180, 0]}}


STANDALONE = {
    "name": "YardStandaloneKill",
    # Its first two children are the map icon and the ground marker, hidden at the start.
    "components": [trigger((3, 3, 3), (0, 1, 0)),
                   {"type": "StandaloneKillMission", "missionMoney": 600,
                    "ais": [{"object": "Gang/Brawler1"}, {"object": "Gang/Brawler2"}, {"object": "Gang/Brawler3"}]}],
    "children": [{"template": "template:MapIcon", "name": "MapIcon"},
                 {"name": "Beacon", "children": [cyl("Ground", (0, 0.02, 0), (3, 0.02, 3), "mission_marker"),
                                                 cyl("Pillar", (0, 4, 0), (2.2, 4, 2.2), "mission_pillar")]},
                 {"name": "Gang", "children": [gang_member("Brawler1", (-3, 0, 16)),
                                               gang_member("Brawler2", (0, 0, 19)),
                                               gang_member("Brawler3", (3, 0, 16))]}]}


# ---- stations, pickups, hazards ------------------------------------------------------------------
def station(name, kind, sign_mat, light):
    posts = [box("Post%d" % i, (x, 2.25, z), (0.3, 4.5, 0.3), "station_post")
             for i, (x, z) in enumerate([(-4, -3.5), (4, -3.5), (-4, 3.5), (4, 3.5)])]
    return {"name": name,
            "components": [trigger((7, 3, 8), (0, 1.5, 0)),
                           {"type": "ServiceStation", "stationType": kind, "price": 100},
                           {"type": "AudioSource", "clip": "asset:clip/buy", "playOnAwake": False}],
            "children": [box("Slab", (0, 0.05, 0), (10, 0.1, 9), "station_slab"),
                         box("Canopy", (0, 4.7, 0), (10, 0.4, 9), "station_roof"),
                         box("CanopyEdge", (0, 4.7, 0), (10.2, 0.25, 9.2), sign_mat)] + posts + [
                         box("SignPole", (6.5, 3, 4.5), (0.3, 6, 0.3), "station_post"),
                         box("Sign", (6.5, 6.6, 4.5), (2.6, 1.6, 0.3), sign_mat),
                         box("SignMark", (6.5, 6.6, 4.3), (1.2, 0.3, 0.1), "station_sign_text"),
                         box("SignMarkV", (6.5, 6.6, 4.3), (0.3, 1.2 if kind == "Health" else 0.3, 0.1),
                             "station_sign_text"),
                         {"name": "Lamp", "transform": {"position": [0, 4.2, 0]},
                          "components": [{"type": "Light", "lightType": "Point", "color": light,
                                          "intensity": 2.2, "range": 14}]}]}


def pickup(name, comp, field, model):
    return {"name": name,
            "components": [{"type": "SphereCollider", "isTrigger": True, "radius": 1.4, "center": [0, 1, 0]},
                           dict({"type": comp}, **field)],
            "children": [
                {"name": "Effect", "active": False, "transform": {"position": [0, 1, 0]},
                 "components": [
                     {"type": "ParticleSystem", "loop": False, "duration": 0.2, "rate": 0, "burstCount": 24,
                      "startSpeed": 4, "startSize": 0.5, "startLifetime": 0.6, "shapeAngle": 90,
                      "shapeRadius": 0.4, "startColor": "#FFFFFFC0", "endColor": "#FFFFFF00",
                      "simulationSpace": "World", "material": "asset:material/particle_additive"},
                     {"type": "AudioSource", "clip": "asset:clip/pickup", "playOnAwake": True}]},
                {"name": "Float", "transform": {"position": [0, 1, 0]},
                 "components": [{"type": "ArrowBob", "onStart": True, "onStartHeight": 0.35}],
                 "children": [{"name": "Spin", "components": [{"type": "Spinner", "rSpeed": 90}],
                               "children": model}]}]}


HEALTH_MODEL = [box("CrossH", (0, 0, 0), (1.2, 0.4, 0.4), "pickup_health"),
                box("CrossV", (0, 0, 0), (0.4, 1.2, 0.4), "pickup_health"),
                box("Back", (0, 0, -0.05), (1.4, 1.4, 0.2), "pickup_white")]
AMMO_MODEL = [box("Box", (0, -0.2, 0), (1.2, 0.5, 0.7), "pickup_ammo_box")] + [
    cyl("Shell%d" % i, (x, 0.35, 0), (0.2, 0.35, 0.2), "pickup_ammo") for i, x in enumerate([-0.35, 0, 0.35])]

WATER = {"name": "Water",
         # The yard's ground has no hollow: the water lies on it, edged by a low bank the car rolls over.
         "components": [trigger((30, 3, 20), (0, 0, 0)), {"type": "WaterKillZone"}],
         "children": [box("Surface", (0, 0.03, 0), (30, 0.04, 20), "water"),
                      box("Depth", (0, 0.01, 0), (29, 0.01, 19), "water"),
                      box("BankN", (0, 0.05, 10.5), (32, 0.1, 1), "water_bank"),
                      box("BankS", (0, 0.05, -10.5), (32, 0.1, 1), "water_bank"),
                      box("BankE", (15.5, 0.05, 0), (1, 0.1, 20), "water_bank"),
                      box("BankW", (-15.5, 0.05, 0), (1, 0.1, 20), "water_bank")]}

GATE = {"name": "SlidingGate",
        "children": [box("PostL", (-5.5, 1.75, 0), (0.6, 3.5, 0.6), "gate_post", collider=True),
                     box("PostR", (5.5, 1.75, 0), (0.6, 3.5, 0.6), "gate_post", collider=True),
                     box("WallL", (-10.5, 1.5, 0), (9.4, 3, 0.5), "gate_post", collider=True),
                     box("WallR", (15.5, 1.5, 0), (19.4, 3, 0.5), "gate_post", collider=True),
                     {"name": "Leaf", "transform": {"position": [0, 1.4, 0]},
                      "components": [{"type": "Rigidbody", "isKinematic": True, "useGravity": False},
                                     {"type": "BoxCollider", "size": [10.4, 2.6, 0.3]}],
                      "children": [box("Panel", (0, 0, 0), (10.4, 2.6, 0.3), "gate_leaf"),
                                   box("Stripe", (0, 0.6, -0.01), (10.4, 0.3, 0.32), "gate_stripe"),
                                   box("Stripe2", (0, -0.6, -0.01), (10.4, 0.3, 0.32), "gate_stripe"),
                                   {"name": "Trigger", "transform": {"position": [0, -1.4, 0]},
                                    "components": [trigger((10, 3, 16), (0, 1.5, 0)),
                                                   {"type": "SlidingGate", "x": 10, "speed": 10},
                                                   {"type": "AudioSource", "clip": "asset:clip/gate",
                                                    "playOnAwake": False, "spatialBlend": 1}]}]}]}

# ---- the scene ----------------------------------------------------------------------------------
MISSION_TEMPLATES = ["template:YardTimedDelivery", "template:YardTrailerDelivery", "template:YardSpeedBomb",
                     "template:YardRace", "template:YardEscort", "template:YardKillAll",
                     "template:YardTwoPoints"]
START = [0, 0.05, -300]


def yard():
    ground = {"name": "Ground", "transform": {"position": [0, -0.5, 0], "scale": [800, 1, 800]},
              "components": [{"type": "BoxCollider", "size": [1, 1, 1]},
                             {"type": "MeshFilter", "mesh": "asset:mesh/box_flat"},
                             {"type": "MeshRenderer", "materials": ["asset:material/track_ground"]}]}
    lanes = [box("Lane%d" % i, (x, 0.01, -150), (0.3, 0.02, 320), "station_post") for i, x in enumerate([-6, 6])]
    missions = {"name": "Missions", "children": [
        # One main mission shows at a time (the one "cMission" names); all start ahead of the car.
        {"template": MISSION_TEMPLATES[0], "name": "Mission_1", "transform": {"position": [0, 0, -285]}},
        {"template": MISSION_TEMPLATES[1], "name": "Mission_2", "transform": {"position": [0, 0, -285]}},
        {"template": MISSION_TEMPLATES[2], "name": "Mission_3", "transform": {"position": [0, 0, -285]}},
        {"template": MISSION_TEMPLATES[3], "name": "Mission_4", "transform": {"position": [0, 0, -285]}},
        {"template": MISSION_TEMPLATES[4], "name": "Mission_5", "transform": {"position": [0, 0, -285]}},
        {"template": MISSION_TEMPLATES[5], "name": "Mission_6", "transform": {"position": [0, 0, -285]}},
        {"template": MISSION_TEMPLATES[6], "name": "Mission_7", "transform": {"position": [0, 0, -285]}},
        # The speed bomb again as a side mission, to the right of the start.
        {"template": MISSION_TEMPLATES[2], "name": "MissionAdditive_4 Yard run",
         "transform": {"position": [40, 0, -300]}},
        # A kill mission as side mission 7, far to the right.
        {"template": "template:YardSideKill", "name": "MissionAdditive_7 Yard brawl",
         "transform": {"position": [80, 0, -300]}}]}
    return {"objects": [
        {"name": "RenderSettings", "components": [{"type": "RenderSettings", "ambientLight": [0.32, 0.33, 0.4, 1],
                                                   "fog": True, "fogMode": "ExponentialSquared",
                                                   "fogColor": [0.1, 0.1, 0.15, 1], "fogDensity": 0.005}]},
        {"name": "Moon", "transform": {"position": [0, 80, 0], "rotation": [42, -35, 0]},
         "components": [{"type": "Light", "lightType": "Directional", "color": [0.7, 0.75, 0.95, 1],
                         "intensity": 0.7}]},
        {"name": "Session", "components": [{
            "type": "MissionManager", "screanM": "template:ScreenMarker", "screanMDP": "template:ScreenMarkerDP",
            "screanMPoint": "template:ScreenMarkerPoint", "mapGameObject": "template:MapIcon",
            "playerCarList": ["template:Car0", "template:Car1", "template:Car2", "template:Car3"],
            "missionsList": MISSION_TEMPLATES, "healthBarGameObject": "template:HealthBar"}]},
        {"name": "GameBalance", "components": [{"type": "GameBalance"}]},
        {"name": "DriverInput", "components": [{"type": "DriverInput"}]},
        {"name": "StartPoint", "transform": {"position": START}, "components": [{"type": "StartPoint"}]},
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 4.2, -310], "rotation": [11, 0, 0]},
         "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 600},
                        {"type": "AudioListener"}, {"type": "CarCamera"}, {"type": "AISpawner"}]},
        ground] + lanes + [
        missions,
        {"template": "template:AmmoStation", "name": "AmmoStation", "transform": {"position": [-40, 0, -300]}},
        {"template": "template:RepairStation", "name": "RepairStation", "transform": {"position": [-40, 0, -260]}},
        {"template": "template:HealthPickup", "name": "HealthPickup", "transform": {"position": [40, 0, -260]}},
        {"template": "template:AmmoPickup", "name": "AmmoPickup", "transform": {"position": [40, 0, -240]}},
        {"template": "template:Water", "name": "Water", "transform": {"position": [-80, 0, -200]}},
        {"template": "template:SlidingGate", "name": "Gate", "transform": {"position": [80, 0, -200]}},
        {"template": "template:LevelMap", "name": "LevelMap", "transform": {"position": [0, 0, -240]}},
        {"template": "template:LevelMusic", "name": "LevelMusic"},
        {"template": "template:GameHud"},
        {"template": "template:SceneLoader", "name": "SceneLoader"}]}


def mission_yard():
    # What only the driving yard holds (the other yards build on yard() and bring their own): the
    # scene's own fight far to the left, outside the mission list, a navigation mesh for the
    # brawlers over a ground that just holds the yard (x -110..110, z -360..-130), so the bake
    # stays small, and a gun that can win a fight.
    scene = yard()
    objs = scene["objects"]
    by_name = {o.get("name"): o for o in objs}
    by_name["Ground"]["transform"] = {"position": [0, -0.5, -245], "scale": [220, 1, 230]}
    # The shotgun of the yard's cars with the Arena's pellet damage, so a brawler falls to the gun.
    by_name["GameBalance"]["components"] = [{"type": "GameBalance", "weaponBalanceShotgun": {
        "weaponType": "shotgun", "weaponDamage": 12, "weaponStartBullets": 100}}]
    at = objs.index(by_name["Missions"]) + 1
    objs.insert(at, {"template": "template:YardStandaloneKill", "name": "StandaloneFight",
                     "transform": {"position": [-80, 0, -300]}})
    objs.insert(objs.index(by_name["StartPoint"]), {"name": "NavMeshSettings",
                                                    "components": [{"type": "NavMeshSettings"}]})
    return scene


def main():
    for name, m in MATS.items():
        write(os.path.join(M, name + ".json"), m)
    write(os.path.join(T, "MissionTimer.json"), timer("MissionTimer", False))
    write(os.path.join(T, "MissionTimerBar.json"), timer("MissionTimerBar", True))
    write(os.path.join(T, "PanelSaving.json"), notice("PanelSaving", "Saving...", 1.5))
    write(os.path.join(T, "TrailerHitched.json"), notice("TrailerHitched", "Trailer hitched: to the beacon!", 3))
    write(os.path.join(T, "YardTimedDelivery.json"), TIMED)
    write(os.path.join(T, "YardTrailerDelivery.json"), TRAILER)
    write(os.path.join(T, "YardSpeedBomb.json"), SPEED)
    write(os.path.join(T, "YardRace.json"), RACE)
    write(os.path.join(T, "YardEscort.json"), ESCORT)
    write(os.path.join(T, "YardKillAll.json"), KILL)
    write(os.path.join(T, "YardSideKill.json"), SIDE_KILL)
    write(os.path.join(T, "YardTwoPoints.json"), TWO_POINTS)
    write(os.path.join(T, "YardStandaloneKill.json"), STANDALONE)
    write(os.path.join(T, "TwoPointsHint.json"), notice("TwoPointsHint", "One place cleared: on to the other!", 3))
    write(os.path.join(T, "AmmoStation.json"), station("AmmoStation", "Ammo", "station_sign_ammo", [1, 0.7, 0.35, 1]))
    write(os.path.join(T, "RepairStation.json"), station("RepairStation", "Health", "station_sign_repair",
                                                         [0.5, 1, 0.6, 1]))
    write(os.path.join(T, "HealthPickup.json"), pickup("HealthPickup", "HealthPickup", {"addHealth": 20}, HEALTH_MODEL))
    write(os.path.join(T, "AmmoPickup.json"), pickup("AmmoPickup", "AmmoPickup", {"addBullets": 20}, AMMO_MODEL))
    write(os.path.join(T, "Water.json"), WATER)
    write(os.path.join(T, "SlidingGate.json"), GATE)
    write(os.path.join(S, "MissionYard.json"), mission_yard())


if __name__ == "__main__":
    main()
