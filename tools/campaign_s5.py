"""The missions of Rustport: the objects under "Missions" and the templates of the main missions.

make_flow_scenes.py calls missions() when it writes the level's scene (and extra_objects(),
camera_components(), weapon_balance() for what the level needs besides). Writing the scene also
writes the Rustport mission templates (assets/templates/Campaign_1..10.json, RustportSide1..4.json,
RustportStandalone.json).

Every place below is in world coordinates on Rustport's streets (x, z = -256, -192, ..., 256,
road 14 m wide, kerb 7 m from the street's middle) or on an open lot (the market square, the
dock lanes); a mission's children are stored relative to its point. The layout test
(tests/game/campaign_layout_test.cpp) checks every one of them on the level's navigation mesh."""
import copy
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boss_mission_assets as boss_assets  # noqa: E402
import make_defence_assets as defence  # noqa: E402
import make_mission_assets as base  # noqa: E402
import make_target_missions as targets  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TEMPLATES = os.path.join(ROOT, "assets", "templates")

STREET = 0.0   # the road's top
LOT = 0.15     # pavements and the lots' paving stand a kerb higher

# The rewards are fixed by the economy table (docs/CAMPAIGN.md).
MAIN_MONEY = [3000, 3750, 4500, 5250, 7500, 6000, 6750, 7500, 8250, 10500]
SIDE_MONEY = [1800, 2250, 2700, 3000]
STANDALONE_MONEY = 3750


def local(world, origin):
    return [round(world[0] - origin[0], 3), round(world[1] - origin[1], 3), round(world[2] - origin[2], 3)]


def moved(node, pos, rot=None):
    node = copy.deepcopy(node)
    t = {"position": list(pos)}
    if rot is not None:
        t["rotation"] = list(rot)
    node["transform"] = t
    return node


def kill_zone(name, pos, kind="Brawler"):
    # Dormant until the mission's start turns it into its enemy.
    return {"name": name, "active": False, "transform": {"position": list(pos), "rotation": [0, 180, 0]},
            "components": [{"type": "SpawnZone", "zList": ["template:" + kind]}]}


def main_mission(name, briefing, component, children):
    return {"name": name, "components": [base.trigger((3, 3, 3), (0, 1, 0)), briefing, component],
            "children": [base.map_objects()] + children}


def intro(title, text, title_ru, text_ru, bg, ch):
    return base.intro(title, text, title_ru, text_ru, bg=bg, ch=ch)


# ---- the main missions ---------------------------------------------------------------------------
# Each entry: the point (world), and a builder that takes the point and returns the template.

def street_sweep(p):
    # The market square (cell (2, 2), centre -96, -96): stalls in two rows at z = centre +- 11.5,
    # the clock tower in the middle; the brawlers wait in the free aisles between them.
    zones = [(-84, LOT, -96), (-108, LOT, -96), (-96, LOT, -84.5), (-96, LOT, -107.5), (-80, LOT, -79)]
    return main_mission(
        "Campaign_1",
        intro("Street Sweep", "The harbour gang has taken the market. Drive in and clear the square; "
              "more of them will come running once the fight starts.",
              "Зачистка улиц", "Портовая банда захватила рынок. Въезжай и очисти площадь: "
              "как только начнётся драка, прибегут ещё.", 0, 2),
        {"type": "KillAllMission", "missionMoney": MAIN_MONEY[0], "ais": {"object": "Enemies"},
         "spawnList": ["template:SpawnZoneBrawler"] * 2},
        [{"name": "Enemies", "children": [kill_zone("Zone%d" % (i + 1), local(z, p)) for i, z in enumerate(zones)]}])


def cry_for_help(p):
    # The crossing of x -192 and z -64 in the old town: the woman in its north-east corner.
    woman_at = (-187, STREET, -58.5)
    zones = [(-192, STREET, -50), (-199, STREET, -64), (-187, STREET, -73)]
    woman = moved(defence.woman(), local(woman_at, p), (0, 225, 0))
    return main_mission(
        "Campaign_2",
        intro("Cry for Help", "Thugs have cornered the laundress at the old-town crossing. "
              "Get there before the clock runs out and drive them off.",
              "Крик о помощи", "Бандиты зажали прачку на перекрёстке старого города. "
              "Успей, пока не вышло время, и отбей её.", 1, 0),
        {"type": "RescueMission", "missionMoney": MAIN_MONEY[1], "missionTime": 45, "spawnInterval": 1,
         "ct": "template:MissionTimer", "ais": {"object": "Ais"}, "woman": {"object": "Woman"},
         "womanSounds": ["asset:clip/help_short", "asset:clip/help"],
         "spawnList": ["template:SpawnZoneBrawler"] * 2},
        [woman, {"name": "Ais", "children": defence.zones([local(z, p) for z in zones])}])


def hot_cargo(p):
    # From the new town north along x 128, over the canal bridge, to the clinic in the harbour quarter.
    # The clock allows for a standing start facing east (the way a car comes in from the west), the
    # turn with the trailer on the street and the ammunition station's stop at x 128, z -96.
    dest = (127, STREET, 100)
    harass = [(122, STREET, -4), (136, STREET, 66)]
    return main_mission(
        "Campaign_3",
        intro("Hot Cargo", "The clinic by the harbour is out of medicine. Tow the trailer north over "
              "the canal bridge before the clock runs out; the gang's gunmen watch the quays.",
              "Горячий груз", "В клинике у гавани кончились лекарства. Отвези прицеп на север через "
              "мост над каналом, пока не вышло время; на набережных ждут стрелки банды.", 2, 1),
        {"type": "TimedDeliveryMission", "missionMoney": MAIN_MONEY[2], "missionTime": 38,
         "pPosition": [0, 0, -4.55], "pricepPrefab": "template:Trailer", "ct": "template:MissionTimer",
         "ais": {"object": "Ais"}},
        [{"name": "Ais", "active": False,
          "children": defence.zones([local(z, p) for z in harass], "template:SpawnZoneGunman")},
         base.goal("Destination", "TimedDeliveryPoint", local(dest, p), False)])


def pump(name, pos, attackers, reinforcements):
    # A fuel pump on the generator's slab: the attackers' group stays relative to the pump.
    d = defence.defended(name, pos, attackers, reinforcements, health=300)
    for c in d["children"]:
        if c["name"] == "Body":
            c["transform"]["scale"] = [1.6, 2.4, 1.2]
        elif c["name"] == "Top":
            c["transform"]["scale"] = [1.2, 0.2, 1.2]
    d["children"].append(base.box("Hose", (0.9, 1.2, 0), (0.2, 1.6, 0.2), "gate_post"))
    return d


def hold_the_pumps(p):
    # Two pumps in the road corners of the crossings x -192 and x -128 on the harbour street z 128.
    pumps = [("PumpA", (-187.5, STREET, 132.5), [(-183, STREET, 145), (-174, STREET, 124)]),
             ("PumpB", (-123.5, STREET, 132.5), [(-128, STREET, 145), (-137, STREET, 124)])]
    group = [pump(n, local(at, p), [local(a, at) for a in att], 1) for n, at, att in pumps]
    return main_mission(
        "Campaign_4",
        intro("Hold the Pumps", "The gang wants the harbour's fuel: raiders are wrecking the two pumps "
              "on the harbour street. Keep both standing and kill every raider.",
              "Удержи колонки", "Банде нужно топливо гавани: налётчики ломают две колонки "
              "на портовой улице. Сохрани обе и перебей всех налётчиков.", 0, 1),
        {"type": "DefendTargetsMission", "missionMoney": MAIN_MONEY[3]},
        [{"name": "Targets", "children": group}])


def butcher(p):
    # The dock lot of cell (3, 7) (centre -32, 224): lanes 7-8 m wide cross in its middle.
    boss_at = (-32, LOT, 224)
    guards = [(-44, LOT, 224), (-20, LOT, 224), (-32, LOT, 212), (-32, LOT, 236)]
    return main_mission(
        "Campaign_5",
        intro("Butcher of the Docks", "The gang's butcher runs the container yard with his crew. "
              "Take him down among the stacks; his crew does not matter.",
              "Мясник из доков", "Мясник банды держит контейнерный двор со своими людьми. "
              "Убей его среди штабелей; его люди не в счёт.", 2, 2),
        {"type": "BossMission", "missionMoney": MAIN_MONEY[4], "mainAIHealth": 240,
         "mainAI": {"object": "Boss"}, "ais": {"object": "Guards"},
         "spawnList": ["template:SpawnZoneBrawler"] * 2, "spawnInterval": 1},
        [boss_assets.boss("Boss", local(boss_at, p), active=False),
         {"name": "Guards", "active": False,
          "children": [boss_assets.zone("Guard%d" % (i + 1), local(g, p)) for i, g in enumerate(guards)]}])


def cut_the_wires(p):
    # Three generators at the kerbs of the harbour quarter's east streets.
    gens = [(160, STREET, 133), (197, STREET, 160), (224, STREET, 187)]
    guards = [(150, STREET, 125), (188, STREET, 150), (232, STREET, 193)]
    return main_mission(
        "Campaign_6",
        intro("Cut the Wires", "Three generators feed the gang's lights and radios in the harbour quarter. "
              "Blow up all three; their guards shoot back.",
              "Перережь провода", "Три генератора питают свет и рации банды в портовом квартале. "
              "Взорви все три; охрана будет отстреливаться.", 1, 2),
        {"type": "TargetDestroyMission", "missionMoney": MAIN_MONEY[5], "explosionPrefab": "template:CarBoo",
         "targets": {"object": "Targets"}, "ais": {"object": "Ais"}},
        [{"name": "Targets", "children": [targets.placed("DestroyTarget", "Target_%d" % (i + 1), local(g, p))
                                          for i, g in enumerate(gens)]},
         targets.defenders([local(g, p) for g in guards])])


RACE_ROUTE = [(256, STREET, 240), (252, STREET, 196), (192, STREET, 190), (128, STREET, 190), (64, STREET, 190)]
RACE_FINISH = (256, STREET, 220)  # beside the lighthouse, clear of the kerb's furniture


def racer(name, pos, start_wp):
    with open(os.path.join(TEMPLATES, "RouteCar.json")) as f:
        car = json.load(f)
    base.prefix_refs(car, "Racers/" + name)
    car["name"] = name
    car["active"] = False
    car["transform"] = {"position": list(pos), "rotation": [0, 90, 0]}
    for c in car["components"]:
        if c["type"] == "RouteCarAI":
            c["wp"] = {"object": "Route"}
            c["cwpItem"] = start_wp
    return car


def finish(pos):
    # Any other car that reaches the line first loses the race: the trigger keeps to the road, off
    # the pavement's loose bins and benches.
    f = moved(base.finish_line(0), pos)
    f["components"][0]["size"] = [13, 4, 2]
    return f


def harbour_run(p):
    # East along the dock front (z 192) and north up the rim road to the lighthouse (cell (7, 7)).
    # Within 3.5 m of the street's middle: clear of the cars parked by the kerbs.
    grid = [(47, 0.05, 188.5), (47, 0.05, 195.5), (54, 0.05, 192)]
    last = len(RACE_ROUTE) - 1
    return main_mission(
        "Campaign_7",
        intro("Harbour Run", "Three gang drivers say the harbour road is theirs. Race them along the docks "
              "and be first at the lighthouse.",
              "Гонка по гавани", "Трое гонщиков банды считают портовую дорогу своей. Обгони их вдоль доков "
              "и первым приезжай к маяку.", 0, 0),
        {"type": "RaceMission", "missionMoney": MAIN_MONEY[6],
         "ais": [{"object": "Racers/Racer%d" % (i + 1)} for i in range(len(grid))],
         "finishObject": {"object": "FinishObject"}},
        [{"name": "Racers", "children": [racer("Racer%d" % (i + 1), local(g, p), last) for i, g in enumerate(grid)]},
         # Driven from the last point to the first: the point past the finish is 0.
         {"name": "Route", "children": [{"name": "WP%d" % i, "transform": {"position": local(w, p)}}
                                        for i, w in enumerate(RACE_ROUTE)]},
         finish(local(RACE_FINISH, p))])


DEPOT_GATE = (-224, STREET, 198)  # the barricade at the kerb before the depot's sliding gate (z 203.5), clear of the bench


def the_gate(p):
    gate = defence.gate_model()
    # The depot's wall stands on either side: the barricade needs no fences of its own.
    gate["children"] = [c for c in gate["children"] if not c["name"].startswith("Fence")]
    gate["transform"] = {"position": local(DEPOT_GATE, p), "rotation": [0, 90, 0]}
    zones = [(-246, STREET, 190), (-238, STREET, 189), (-204, STREET, 194), (-212, STREET, 189.5)]
    return main_mission(
        "Campaign_8",
        intro("The Gate", "Our people hold the old depot, and the gang is coming for its gate. "
              "Hold the barricade until the last attacker is down.",
              "Ворота", "Старый склад держат наши люди, и банда идёт ломать его ворота. "
              "Удержи баррикаду, пока не ляжет последний нападающий.", 2, 0),
        {"type": "GateDefenseMission", "missionMoney": MAIN_MONEY[7], "gateHealth": 300, "spawnInterval": 1.5,
         "gate": {"object": "Gate"}, "ais": {"object": "Ais"},
         "spawnList": ["template:SpawnZoneBrawler"] * 3},
        [gate, {"name": "Ais", "children": defence.zones([local(z, p) for z in zones])}])


BOMBS = [(48, STREET, 254), (110, STREET, 258), (150, STREET, 254), (96, LOT, 224)]


def ticking_harbour(p):
    guards = [(80, STREET, 256), (130, STREET, 232)]
    return main_mission(
        "Campaign_9",
        intro("Ticking Harbour", "Four bombs are set along the sea quay. Shoot each from a safe distance "
              "before the clock runs out; do not drive up to them.",
              "Тикающая гавань", "На морской набережной заложены четыре бомбы. Расстреляй каждую издалека, "
              "пока не вышло время; не подъезжай к ним вплотную.", 1, 1),
        {"type": "BombMission", "missionMoney": MAIN_MONEY[8], "missionTime": 55, "ct": "template:MissionTimer",
         "bombs": {"object": "Bombs"}, "ais": {"object": "Ais"}},
        [{"name": "Bombs", "children": [targets.bomb_slot("Bomb_%d" % (i + 1), local(b, p))
                                        for i, b in enumerate(BOMBS)]},
         targets.defenders([local(g, p) for g in guards])])


def dark_signal(p):
    # The dishes stand where the dock lanes cross in cells (1, 7) and (2, 7): the car's guns fire
    # level, so a dish on a roof could not be hit.
    dishes = [(-160, LOT, 224), (-96, LOT, 224)]
    guards = [(-160, LOT, 212), (-148, LOT, 224), (-96, LOT, 236), (-84, LOT, 224)]
    return main_mission(
        "Campaign_10",
        intro("Dark Signal", "Two dishes on the docks carry the gang's signal out of town. Bring both down "
              "and find out who is listening.",
              "Тёмный сигнал", "Две антенны в доках передают сигнал банды за город. Снеси обе "
              "и узнай, кто его слушает.", 0, 1),
        {"type": "SatelliteMission", "missionMoney": MAIN_MONEY[9], "explosionPrefab": "template:CarBoo",
         "satelite": {"object": "Satelite"}, "ais": {"object": "Ais"}},
        [{"name": "Satelite", "children": [targets.placed("SatelliteDish", "Dish_%d" % (i + 1), local(d, p), arrow_y=7)
                                           for i, d in enumerate(dishes)]},
         targets.defenders([local(g, p) for g in guards])])


# The mission points: on the street, each beside its action.
MAIN = [
    ((-62, STREET, -100), street_sweep),     # 1 street x -64, east of the market square
    ((-126, STREET, -24), cry_for_help),     # 2 street x -128, north of the z -64 crossing
    ((150, STREET, -130), hot_cargo),        # 3 street z -128 in the new town
    ((-160, STREET, 126), hold_the_pumps),   # 4 harbour street z 128, between the pumps
    ((-30, STREET, 190), butcher),           # 5 dock front z 192, at the lane into the containers
    ((130, STREET, 142), cut_the_wires),     # 6 street x 128, north of the z 128 crossing
    ((40, STREET, 189), harbour_run),        # 7 dock front z 192, east-bound lane, past the ammunition pickup
    ((-170, STREET, 190), the_gate),         # 8 dock front z 192, east of the depot
    ((66, STREET, 205), ticking_harbour),    # 9 street x 64 between the docks
    ((-126, STREET, 188), dark_signal),      # 10 dock front z 192 at the x -128 crossing
]


# ---- side missions and the stand-alone fight -----------------------------------------------------
SIDE = [
    # (number, name suffix, point, enemies (world, kind), reinforcements, EN title, EN text, RU title, RU text)
    (1, "Old quarter", (-224, STREET, -208),
     [((-224, STREET, -176), "Brawler"), ((-208, STREET, -192), "Brawler"), ((-224, STREET, -188), "Brawler")], 1,
     "Lane Rats", "Three of the gang's runners hide in the lanes of the old quarter. Flush them out.",
     "Крысы переулков", "Трое посыльных банды прячутся в переулках старого квартала. Выкури их."),
    (2, "Canal quay", (110, STREET, -2),
     [((150, STREET, -2), "Brawler"), ((160, STREET, 4), "Gunman"), ((170, STREET, -3), "Brawler")], 1,
     "Quay Toll", "Thugs are taking a toll on the canal quay. Mind the water and clear them off.",
     "Пошлина на набережной", "Громилы собирают пошлину на набережной канала. Берегись воды и прогони их."),
    (3, "Park gate", (194, STREET, -210),
     [((190, STREET, -170), "Brawler"), ((196, STREET, -150), "Gunman"), ((176, STREET, -130), "Brawler"),
      ((186, STREET, -136), "Brawler")], 1,
     "Park Patrol", "A gang patrol has taken the streets round the park. Break it up.",
     "Патруль у парка", "Патруль банды занял улицы вокруг парка. Разгони его."),
    (4, "Warehouse row", (-24, STREET, 130),
     [((20, STREET, 126), "Brawler"), ((44, STREET, 131), "Gunman"), ((4, STREET, 150), "Brawler"),
      ((64, STREET, 140), "Brawler")], 2,
     "Warehouse Row", "The gang is looting the warehouses on the harbour street. Stop them, and the ones "
     "who come to help.",
     "Склады", "Банда грабит склады на портовой улице. Останови их и тех, кто придёт на помощь."),
]

STANDALONE_AT = (64, STREET, -190)
STANDALONE_GANG = [(61, STREET, -214), (64, STREET, -220), (67, STREET, -212), (60, STREET, -228)]


def side_template(n, suffix, p, enemies, reinf, t, x, tr, xr):
    name = "RustportSide%d" % n
    kinds = {"Brawler": "template:SpawnZoneBrawler", "Gunman": "template:SpawnZoneGunman"}
    return name, {
        "name": name,
        "components": [base.trigger((3, 3, 3), (0, 1, 0)), intro(t, x, tr, xr, n % 3, (n + 1) % 3),
                       # A side mission has no entry in the session's list: it rebuilds itself.
                       {"type": "SideKillMission", "missionMoney": SIDE_MONEY[n - 1],
                        "spawnList": [kinds[enemies[0][1]]] * reinf, "missionTemplate": "template:" + name}],
        "children": [base.map_objects(),
                     {"name": "Enemy", "children": [kill_zone("Zone%d" % (i + 1), local(e, p), k)
                                                    for i, (e, k) in enumerate(enemies)]}]}


def standalone_template():
    t = copy.deepcopy(base.STANDALONE)
    t["name"] = "RustportStandalone"
    t["components"].append(base.intro(
        "Back Alley Brawl", "Four of the gang's muscle are shaking down the shops south of here. "
        "Nobody pays you for this one but the shopkeepers. Make it quick.",
        "Драка в переулке", "Четверо громил банды трясут лавки к югу отсюда. "
        "Платят за это только лавочники. Управься быстро.", 0, 1))
    for c in t["components"]:
        if c["type"] == "StandaloneKillMission":
            c["missionMoney"] = STANDALONE_MONEY
            c["ais"] = [{"object": "Gang/Brawler%d" % (i + 1)} for i in range(len(STANDALONE_GANG))]
    gang = [base.gang_member("Brawler%d" % (i + 1), local(g, STANDALONE_AT)) for i, g in enumerate(STANDALONE_GANG)]
    t["children"] = [c if c["name"] != "Gang" else {"name": "Gang", "children": gang} for c in t["children"]]
    return t


# ---- what make_flow_scenes.py asks for -----------------------------------------------------------
def write_templates():
    for n, (p, build) in enumerate(MAIN, 1):
        base.write(os.path.join(TEMPLATES, "Campaign_%d.json" % n), build(p))
    for s in SIDE:
        name, t = side_template(*s)
        base.write(os.path.join(TEMPLATES, name + ".json"), t)
    base.write(os.path.join(TEMPLATES, "RustportStandalone.json"), standalone_template())


def missions():
    """Returns (the mission objects under "Missions", the templates of the main missions in order).
    Both levels' scenes list all twenty main missions so that entry n - 1 is mission n."""
    write_templates()
    objs = [{"template": "template:Campaign_%d" % n, "name": "Mission_%d" % n,
             "transform": {"position": [float(c) for c in p]}} for n, (p, _) in enumerate(MAIN, 1)]
    for s in SIDE:
        objs.append({"template": "template:RustportSide%d" % s[0], "name": "MissionAdditive_%d %s" % (s[0], s[1]),
                     "transform": {"position": [float(c) for c in s[2]]}})
    return objs, [main_entry(n) for n in range(1, 21)]


# Stands in for a main mission of the other level whose template is not there yet (the scene would
# not load with a missing template); the entry is never used in this level, only its index counts.
STAND_IN = "template:PlaceholderMission1"


def main_entry(n):
    if n <= len(MAIN) or os.path.exists(os.path.join(TEMPLATES, "Campaign_%d.json" % n)):
        return "template:Campaign_%d" % n
    print("campaign_s5: no Campaign_%d.json yet; the level lists %s in its place" % (n, STAND_IN))
    return STAND_IN


def extra_objects():
    """Objects the level needs besides its missions: the stand-alone fight in the new town."""
    return [{"template": "template:RustportStandalone", "name": "StandaloneFight",
             "transform": {"position": [float(c) for c in STANDALONE_AT]}}]


def camera_components():
    """The reinforcements are placed out of the main camera's view: the spawner sits on it."""
    return [{"type": "AISpawner"}]


def weapon_balance():
    """The guns' figures for this level (without them the machine gun does 1 damage a hit and a
    brawler of 100 takes the whole magazine)."""
    return {k: v for k, v in targets.ARENA_BALANCE.items() if k.startswith("weaponBalance")}
