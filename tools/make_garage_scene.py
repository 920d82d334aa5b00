#!/usr/bin/env python3
"""Writes the garage scene, assets/scenes/S2.json: the hall with its four lit bays and the cars
car1..car4 (templates Car0..Car3), the camera viewpoints p0..p3, the catalogue (GarageTexts) and
the garage screens on a 1280 x 720 canvas.

The catalogue below (names, prices, texts in English and Russian) is the one place the garage's
figures live. Run it from the repository root after changing anything here:

    python3 tools/make_garage_scene.py
"""
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---- catalogue -------------------------------------------------------------------------------

CARS = [  # template, English, Russian, price, bar bases (speed, deadliness, protection)
    ("Car0", "Sparrow", "Воробей", 8000, (0.45, 0.25, 0.30)),
    ("Car1", "Viper", "Гадюка", 25000, (0.75, 0.35, 0.35)),
    ("Car2", "Mule", "Мул", 42000, (0.55, 0.55, 0.55)),
    ("Car3", "Rhino", "Носорог", 70000, (0.45, 0.70, 0.80)),
]
START_MONEY = 10000


def level(name, name_ru, desc, desc_ru, price):
    return {"uLevelName": name, "uLevelNameRu": name_ru, "uLevelDescription": desc,
            "uLevelDescriptionRu": desc_ru, "uLevelPrice": price}


def upgrade(name, name_ru, levels):
    u = {"upgradeName": name, "upgradeNameRu": name_ru}
    for key, lv in zip(("L1", "L2", "L3"), levels):
        u[key] = lv
    return u


PARTS = {
    "uEngine": upgrade("Engine", "Двигатель", [
        level("Street tune", "Уличный тюнинг", "A freer exhaust and a new chip: +10% power.",
              "Прямоточный выхлоп и новая прошивка: +10% мощности.", 1500),
        level("Sport intake", "Спортивный впуск", "Twin intakes feed the engine: +20% power.",
              "Двойной впуск кормит мотор: +20% мощности.", 3500),
        level("Supercharger", "Нагнетатель", "A blower on the hood: +30% power.",
              "Компрессор на капоте: +30% мощности.", 6000)]),
    "uArmor": upgrade("Armor", "Броня", [
        level("Side plates", "Боковые листы", "Steel plates on the doors: +20% health.",
              "Стальные листы на дверях: +20% прочности.", 1200),
        level("Heavy plates", "Тяжёлые листы", "Thick plates front to back: +50% health.",
              "Толстые листы по всему кузову: +50% прочности.", 3000),
        level("Full armor", "Полная броня", "Grilles, roof and plates: +70% health.",
              "Решётки, крыша и листы: +70% прочности.", 5500)]),
    "uBumper": upgrade("Bumper", "Бампер", [
        level("Ram bar", "Таранная балка", "A steel bar up front: +20% health.",
              "Стальная балка спереди: +20% прочности.", 1000),
        level("Brush guard", "Кенгурятник", "A welded guard takes the hits: +50% health.",
              "Сварная защита принимает удары: +50% прочности.", 2500),
        level("Battering ram", "Таран", "A wedge that clears the road: +70% health.",
              "Клин, который расчищает дорогу: +70% прочности.", 4500)]),
    "uSpikes": upgrade("Spikes", "Шипы", [
        level("Studs", "Шипы", "Short spikes on the front: +20% ramming damage.",
              "Короткие шипы спереди: +20% урона тараном.", 1000),
        level("Spike row", "Ряд шипов", "A row of long spikes: +50% ramming damage.",
              "Ряд длинных шипов: +50% урона тараном.", 2500),
        level("Spike wall", "Стена шипов", "Spikes from wheel to wheel: +70% ramming damage.",
              "Шипы от колеса до колеса: +70% урона тараном.", 4500)]),
}

# Weapons in index order: machinegun, rocketLauncher, firegun, shotgun, carabin.
WEAPONS = [
    ("Machine gun", "Пулемёт", 1500, (1000, 2500, 5000),
     "Fast and steady. Holds the trigger as long as you do.",
     "Быстрый и надёжный. Стреляет, пока держишь кнопку."),
    ("Rocket launcher", "Ракетница", 6000, (2000, 4000, 8000),
     "Slow to reload, but one rocket wrecks a crowd.",
     "Долго перезаряжается, но одна ракета разносит толпу."),
    ("Flamethrower", "Огнемёт", 4500, (1500, 3500, 7000),
     "A fan of fire at short range.",
     "Веер огня на короткой дистанции."),
    ("Shotgun", "Дробовик", 2500, (1000, 2500, 5000),
     "Seven pellets a shot. Deadly up close.",
     "Семь дробин за выстрел. Смертелен вблизи."),
    ("Carbine", "Карабин", 3500, (1500, 3000, 6000),
     "Single shots that hit hard and far.",
     "Одиночные выстрелы: далеко и сильно."),
]


def weapon_upgrades(name, name_ru, prices):
    return upgrade(name, name_ru, [
        level("Extended magazine", "Большой магазин", "+50% ammunition.", "+50% боеприпасов.", prices[0]),
        level("Hardened rounds", "Усиленные заряды", "+50% damage per hit.", "+50% урона за попадание.",
              prices[1]),
        level("Twin mount", "Спаренная установка", "A mirrored second gun on the other side.",
              "Вторая, зеркальная установка с другой стороны.", prices[2])])


def garage_texts():
    t = {"type": "GarageTexts", "titleWeapons": "Weapons", "titleWeaponsRu": "Оружие",
         "playerStartMoney": START_MONEY, "procentPerLevel": 10,
         "selectTextCar": "Select car", "selectTextCarRu": "Выбери машину",
         "carUpgrText": "Upgrade car", "carUpgrTextRus": "Улучшить машину",
         "upgrText": "Upgrade", "upgrTextRu": "Улучшение:",
         "weaponPrice": [w[2] for w in WEAPONS]}
    for i, (_, en, ru, price, bars) in enumerate(CARS):
        t["car%dName" % (i + 1)] = en
        t["car%dNameRu" % (i + 1)] = ru
        t["car%dPrice" % (i + 1)] = price
        t["car%dUpgradeBar" % (i + 1)] = {"speedPB": bars[0], "deadlinessPB": bars[1], "protectionPB": bars[2]}
    t.update(PARTS)
    for i, (en, ru, _, up, desc, desc_ru) in enumerate(WEAPONS):
        t["uW%d" % (i + 1)] = weapon_upgrades(en, ru, up)
        t["wDescription%d" % (i + 1)] = desc
        t["wDescription%dRu" % (i + 1)] = desc_ru
    return t


# ---- the hall ----------------------------------------------------------------------------------

BAY_X = [-9.0, -3.0, 3.0, 9.0]
CAR_YAW = 205  # the cars show their front three-quarter to the camera


def box(name, pos, scale, material, rot=(0, 0, 0), mesh="box"):
    return {"name": name, "transform": {"position": list(pos), "rotation": list(rot), "scale": list(scale)},
            "components": [{"type": "MeshFilter", "mesh": "asset:mesh/" + mesh},
                           {"type": "MeshRenderer", "materials": ["asset:material/" + material]}]}


def point_light(name, pos, color, intensity, rng):
    return {"name": name, "transform": {"position": list(pos)},
            "components": [{"type": "Light", "lightType": "Point", "color": list(color) + [1],
                            "intensity": intensity, "range": rng}]}


def look_at(eye, target):
    dx, dy, dz = (target[i] - eye[i] for i in range(3))
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = -math.degrees(math.atan2(dy, math.hypot(dx, dz)))
    return [round(pitch, 2), round(yaw, 2), 0]


def viewpoint(i):
    x = BAY_X[i]
    eye = (x + 2.3, 2.75, -8.1)
    target = (x + 0.25, 0.75, 0.2)
    return {"name": "p%d" % i, "transform": {"position": list(eye), "rotation": look_at(eye, target)}}


def hall():
    parts = []
    # Floor, walls, ceiling.
    parts.append(box("Floor", (0, -0.05, 2), (34, 0.1, 22), "garage_floor"))
    parts.append(box("BackWall", (0, 3.5, 8), (34, 7, 0.3), "garage_wall"))
    parts.append(box("WallLeft", (-17, 3.5, 2), (0.3, 7, 22), "garage_wall"))
    parts.append(box("WallRight", (17, 3.5, 2), (0.3, 7, 22), "garage_wall"))
    parts.append(box("FrontWall", (0, 3.5, -9), (34, 7, 0.3), "garage_wall"))
    parts.append(box("Ceiling", (0, 7, 2), (34, 0.2, 22), "garage_dark"))
    parts.append(box("Skirting", (0, 0.25, 7.8), (34, 0.5, 0.1), "garage_stripe"))
    for k, z in enumerate((-2, 2, 6)):
        parts.append(box("Beam%d" % k, (0, 6.7, z), (34, 0.4, 0.3), "garage_steel"))
    for i, x in enumerate(BAY_X):
        bay = {"name": "Bay%d" % i, "transform": {"position": [x, 0, 0]}, "children": []}
        ch = bay["children"]
        # Painted bay lines and the number on the floor in front.
        ch.append(box("LineL", (-2.6, 0.006, 1.5), (0.12, 0.01, 9), "garage_line"))
        ch.append(box("LineR", (2.6, 0.006, 1.5), (0.12, 0.01, 9), "garage_line"))
        ch.append(box("LineFront", (0, 0.006, -3.0), (5.3, 0.01, 0.12), "garage_line"))
        # Turntable under the car, with a glowing rim.
        ch.append(box("TurntableRim", (0, 0.02, 0), (4.9, 0.04, 4.9), "garage_neon", mesh="cylinder"))
        ch.append(box("Turntable", (0, 0.04, 0), (4.6, 0.06, 4.6), "garage_turntable", mesh="cylinder"))
        # The bay's lamp: a lit box in the ceiling and the light it throws.
        ch.append(box("LampHousing", (0, 6.55, 0.5), (2.6, 0.15, 0.6), "garage_steel"))
        ch.append(box("LampTube", (0, 6.45, 0.5), (2.4, 0.06, 0.4), "garage_lamp"))
        ch.append(point_light("Lamp", (0, 5.2, -0.5), (1.0, 0.93, 0.82), 2.2, 13))
        # The back wall of the bay: a pegboard, a number plate and a neon strip.
        ch.append(box("Pegboard", (0, 2.6, 7.78), (4.2, 2.4, 0.06), "garage_panel"))
        ch.append(box("NeonStrip", (0, 4.4, 7.8), (4.6, 0.08, 0.05), "garage_neon"))
        ch.append(box("NumberPlate", (0, 5.05, 7.8), (1.0, 0.7, 0.05), "garage_sign"))
        for k in range(4):
            ch.append(box("Tool%d" % k, (-1.4 + k * 0.95, 2.7 + (k % 2) * 0.3, 7.72),
                          (0.12, 0.9 - (k % 2) * 0.3, 0.05), "garage_steel"))
        parts.append(bay)
    # Numbers 1..4 drawn as lit bars on the plates would need a font in the world; the plates
    # carry a stripe per bay instead.
    for i, x in enumerate(BAY_X):
        for k in range(i + 1):
            parts.append(box("Mark%d_%d" % (i, k), (x - 0.12 * i + 0.24 * k, 5.05, 7.76),
                             (0.1, 0.45, 0.02), "garage_line"))
    # Props between and beside the bays.
    props = {"name": "Props", "children": []}
    pc = props["children"]
    for k, x in enumerate((-14.5, 14.5)):
        pc.append(box("Cabinet%d" % k, (x, 0.6, 6.8), (1.6, 1.2, 0.7), "garage_red"))
        pc.append(box("CabinetTop%d" % k, (x, 1.22, 6.8), (1.65, 0.05, 0.75), "garage_steel"))
        for t in range(3):
            pc.append(box("Tyre%d_%d" % (k, t), (x, 0.16 + t * 0.3, 3.0), (0.9, 0.28, 0.9), "vehicle_tyre",
                          mesh="cylinder"))
        pc.append(box("Barrel%d" % k, (x + (1.2 if x < 0 else -1.2), 0.45, 6.6), (0.6, 0.9, 0.6),
                      "garage_barrel", mesh="cylinder"))
    for k, x in enumerate((-6.0, 0.0, 6.0)):
        pc.append(box("Pillar%d" % k, (x, 3.5, 7.4), (0.4, 7, 0.4), "garage_steel"))
        pc.append(box("PillarStripe%d" % k, (x, 0.6, 7.18), (0.42, 1.2, 0.02), "garage_stripe"))
    parts.append(props)
    # Fill light over the hall and a soft light from the camera side.
    parts.append(point_light("FillFront", (0, 4.5, -6.5), (0.75, 0.8, 0.95), 1.1, 20))
    parts.append(point_light("FillBack", (0, 5.5, 6.5), (0.9, 0.75, 0.6), 0.8, 16))
    return {"name": "Hall", "children": parts}


def car(i):
    template, *_ = CARS[i]
    return {"template": "template:" + template, "name": "car%d" % (i + 1),
            "transform": {"position": [BAY_X[i], 0.07, 0.2], "rotation": [0, CAR_YAW, 0]},
            "components": [{"type": "CarUpgradeVisuals"}, {"type": "BlobShadow", "size": [2.4, 4.8], "opacity": 0.55}]}


# ---- the screens -------------------------------------------------------------------------------

BOLD = "asset:font/DejaVuSans-Bold"
GOLD = "#F2C230FF"
WHITE = "#FFFFFFFF"
DIM = "#C8CCD4FF"
CARD = "#141A26E6"
GREEN = "#2E9E4FFF"
BLUE = "#2F6FB5FF"
GREY = "#3A4150FF"
RED = "#B8332BFF"


def rect(anchor, pos, size, pivot=None):
    r = {"anchorMin": list(anchor), "anchorMax": list(anchor), "size": list(size)}
    if pivot:
        r["pivot"] = list(pivot)
    return r, {"position": list(pos) + [0]}


def label(name, text, ru, pos=(0, 0), size=24, color=WHITE, bold=True, align="Center", depth=5,
          wrap=0, anchor=None, lines=0, oid=None, pivot=None):
    comp = {"type": "UILabel", "text": text, "fontSize": size, "color": color, "alignment": align,
            "depth": depth, "raycastTarget": False, "effect": "Outline", "effectColor": "#000000B0"}
    if bold:
        comp["font"] = BOLD
    if wrap:
        comp["overflowWidth"] = wrap
    if lines:
        comp["maxLines"] = lines
    if anchor:
        comp["anchorMin"] = list(anchor)
        comp["anchorMax"] = list(anchor)
    if pivot:
        comp["pivot"] = list(pivot)
    o = {"name": name, "transform": {"position": list(pos) + [0]}, "components": [comp]}
    if ru is not None:
        o["components"].append({"type": "BilingualLabel", "textEng": text, "textRus": ru})
    if oid:
        o["id"] = oid
    return o


def sprite(name, size, color, pos=(0, 0), depth=1, anchor=None, pivot=None, sprite_name=None, ray=True):
    comp = {"type": "UISprite", "size": list(size), "color": color, "depth": depth, "raycastTarget": ray}
    if anchor:
        comp["anchorMin"] = list(anchor)
        comp["anchorMax"] = list(anchor)
    if pivot:
        comp["pivot"] = list(pivot)
    if sprite_name:
        comp["sprite"] = "asset:sprite/" + sprite_name
    return {"name": name, "transform": {"position": list(pos) + [0]}, "components": [comp], "children": []}


def button(name, text, ru, size, color, pos=(0, 0), anchor=None, font=26, depth=3, oid=None, active=True,
           extra_children=(), on_click=None):
    b = sprite(name, size, color, pos, depth, anchor)
    b["components"].append({"type": "UIButton", **({"onClick": on_click} if on_click else {})})
    b["children"].append(label("Label", text, ru, size=font, depth=depth + 1))
    b["children"].extend(extra_children)
    b["id"] = oid or name
    if not active:
        b["active"] = False
    return b


def panel(name, children, active=True, depth=0, oid=None):
    p = {"name": name, "id": oid or name,
         "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                        {"type": "UIPanel", "alpha": 1, "depth": depth}],
         "children": children}
    if not active:
        p["active"] = False
    return p


def modal(name, width, height, children, depth=60):
    dim = sprite("Dim", (0, 0), "#05070CB8", depth=1)
    dim["components"][0].update({"anchorMin": [0, 0], "anchorMax": [1, 1]})
    window = sprite("Window", (width, height), "#1B2230F5", depth=2)
    window["children"].append(sprite("Frame", (width, 6), GOLD, pos=(0, height / 2 - 3), depth=3))
    window["children"].extend(children)
    return panel(name, [dim, window], active=False, depth=depth)


def bar_row(name, text, ru, y, oid, color):
    row = {"name": name, "transform": {"position": [0, y, 0]}, "children": [
        label("Caption", text, ru, pos=(-150, 16), size=19, color=DIM, align="Left", pivot=(0, 0.5)),
        {"name": "Bar", "id": oid, "transform": {"position": [0, -8, 0]},
         "components": [{"type": "UIProgressBar", "size": [300, 16], "color": "#2A2F3CFF", "fillColor": color,
                         "depth": 4, "raycastTarget": False, "value": 0.3}]}]}
    return row


def ui():
    top = sprite("TopBar", (0, 78), "#0C1018E0", depth=1)
    top["components"][0].update({"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1]})
    top["children"].append(sprite("Edge", (0, 4), GOLD, pos=(0, -78), depth=2, pivot=(0.5, 0)))
    top["children"][0]["components"][0].update({"anchorMin": [0, 1], "anchorMax": [1, 1]})
    heading = label("PaneLabel", "Select car", None, pos=(0, -39), size=30, oid="paneLabel", anchor=(0.5, 1))
    heading["components"][0]["upperCase"] = True
    top["children"].append(heading)
    back = button("BtnBack", "◀  Back", "◀  Назад", (190, 56), GREY, pos=(24 + 95, -39), anchor=(0, 1), font=24)
    top["children"].append(back)
    money_box = sprite("MoneyBox", (230, 56), "#00000080", pos=(-24 - 115, -39), depth=2, anchor=(1, 1))
    money_box["children"].append(label("PlayerMoney", "$0", None, size=32, color=GOLD, oid="playerMoneyText"))
    top["children"].append(money_box)

    title = label("CTitle", "Car", None, pos=(0, -128), size=46, anchor=(0.5, 1), oid="cTitle", lines=1)

    stats = sprite("Stats", (340, 178), CARD, pos=(24 + 170, -96 - 89 - 16), depth=1, anchor=(0, 1), ray=False)
    stats["children"] += [
        bar_row("Speed", "Speed", "Скорость", 52, "sProgressBar", "#4FC3F7FF"),
        bar_row("Deadliness", "Deadliness", "Убойность", -2, "dProgressBar", "#EF5350FF"),
        bar_row("Protection", "Protection", "Защита", -56, "pProgressBar", "#66BB6AFF"),
    ]

    arrow_y = 24 + 40
    btn_l = button("BtnL", "◀", None, (96, 80), GREY, pos=(-240, arrow_y), anchor=(0.5, 0), font=40)
    btn_r = button("BtnR", "▶", None, (96, 80), GREY, pos=(240, arrow_y), anchor=(0.5, 0), font=40)

    primary = dict(size=(340, 80), pos=(0, arrow_y), anchor=(0.5, 0), font=28)
    secondary = dict(size=(270, 72), pos=(-24 - 135, 24 + 36), anchor=(1, 0), font=24)

    price_label = lambda: label("Price", "$0", None, size=28, depth=5)  # noqa: E731
    buy_car = sprite("BtnBuyCar", primary["size"], GREEN, primary["pos"], 3, primary["anchor"])
    buy_car["id"] = "BtnBuyCar"
    buy_car["components"].append({"type": "UIButton"})
    buy_car["children"] += [label("Price", "$0", None, pos=(60, 0), size=28, depth=5),
                            label("Caption", "BUY", "КУПИТЬ", pos=(-80, 0), size=28, depth=5)]

    panel_start = panel("PanelStart", [
        button("BtnStart", "▶  START", "▶  СТАРТ", color=GREEN, **primary),
        buy_car,
        button("BtnUpgrade", "⚙  Upgrade", "⚙  Улучшить", color=BLUE, **secondary),
    ])

    icons = []
    hints = (("Guns for the roof", "Оружие на крышу"), ("More power", "Больше мощности"),
             ("More health", "Больше прочности"), ("Health and rams", "Прочность и таран"),
             ("Ramming damage", "Урон тараном"))
    for k, (glyph, color) in enumerate((("⚔", "#C0392BFF"), ("⚙", "#2F6FB5FF"), ("◆", "#7F8C8DFF"),
                                         ("▬", "#D68910FF"), ("▲", "#8E44ADFF"))):
        icon = {"name": "Icon%d" % k, "id": "Icon%d" % k, "transform": {"position": [-24 - 130, 30, 0]},
                "components": [{"type": "UIRect", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "size": [260, 220]},
                               {"type": "UIPanel"}],
                "children": [sprite("Plate", (260, 220), CARD, depth=2, ray=False),
                             label("Glyph", glyph, None, pos=(0, 18), size=110, color=color, bold=False, depth=4),
                             label("Hint", hints[k][0], hints[k][1], pos=(0, -76), size=20, color=DIM, depth=4,
                                   wrap=240, lines=1)]}
        icon["children"][0]["children"].append(sprite("Rim", (260, 5), color, pos=(0, -107), depth=3, ray=False))
        if k != 0:
            icon["active"] = False
        icons.append(icon)
    panel_upgrade = panel("PanelUpgrade", icons + [
        button("BtnContinue", "Choose", "Выбрать", color=GREEN, **primary),
    ], active=False)

    info = sprite("Info", (420, 230), CARD, pos=(-24 - 210, 30), depth=1, anchor=(1, 0.5), ray=False)
    info["children"] += [
        label("CUpgrName", "", None, pos=(-190, 84), size=28, align="Left", pivot=(0, 0.5), oid="cUpgrName",
              wrap=380, lines=1),
        label("CUpgradeDescl", "", None, pos=(-190, 56), size=20, color=DIM, bold=False, align="Left",
              pivot=(0, 1), wrap=380, lines=3, oid="cUpgradeDescl"),
        label("CTitleDescription", "", None, pos=(-190, 90), size=20, color=DIM, bold=False, align="Left",
              pivot=(0, 1), wrap=380, lines=4, oid="cTitleDescription"),
        {"name": "WeaponPips", "id": "wuPipsRoot", "active": False, "transform": {"position": [0, -10, 0]},
         "children": [label("Caption", "Upgrades", "Улучшения", pos=(-190, 0), size=20, color=DIM, align="Left",
                            pivot=(0, 0.5), depth=4)] +
                     [dict(sprite("Pip%d" % k, (54, 14), GREY, pos=(40 + k * 64, 0), depth=4, ray=False),
                           id="Pip%d" % k) for k in range(3)]},
        dict(sprite("InstalledBadge", (220, 48), "#1E6B3AFF", pos=(0, -78), depth=3, ray=False),
             id="installedObject", active=False),
        dict(sprite("LevelLocked", (380, 48), "#5A2323FF", pos=(0, -78), depth=3, ray=False),
             id="spriteLocked", active=False),
    ]
    byname = {c["name"]: c for c in info["children"]}
    byname["InstalledBadge"]["children"].append(label("Label", "✔  Installed", "✔  Установлено", size=22, depth=4))
    byname["LevelLocked"]["children"].append(
        label("Label", "Locked: buy the level before", "Закрыто: купи прошлый уровень", size=18, depth=4))

    buy_upgrade = sprite("BtnBuyUpgrade", primary["size"], GREEN, primary["pos"], 3, primary["anchor"])
    buy_upgrade.update(id="BtnBuyUpgrade", active=False)
    buy_upgrade["components"].append({"type": "UIButton"})
    buy_upgrade["children"] += [label("Price", "$0", None, pos=(60, 0), size=28, depth=5),
                                label("Caption", "BUY", "КУПИТЬ", pos=(-80, 0), size=28, depth=5)]
    buy_weapon = json.loads(json.dumps(buy_upgrade).replace("BtnBuyUpgrade", "BtnBuyWeapon"))
    panel_u = panel("PanelU", [
        info, buy_upgrade, buy_weapon,
        button("BtnInstall", "Install", "Установить", color=BLUE, active=False, **primary),
        button("BtnUpgradeWeapon", "⚙  Upgrades", "⚙  Улучшения", color=BLUE, active=False, **secondary),
    ], active=False, oid="panelU")

    rows = []
    for r in range(3):
        y = 100 - r * 112
        row = sprite("Row%d" % r, (700, 100), "#243049FF", pos=(0, y), depth=3)
        row["id"] = "Row%d" % r
        row["components"].append({"type": "UIButton"})
        name = label("RowName%d" % r, "Upgrade", None, pos=(-325, 18), size=24, align="Left", pivot=(0, 0.5), depth=5,
                     wrap=380, lines=1)
        name["id"] = "RowName%d" % r
        name.setdefault("children", []).append(
            label("Descr", "", None, pos=(0, -32), size=18, color=DIM, bold=False, align="Left",
                  pivot=(0, 0.5), depth=5, wrap=380, lines=2, anchor=(0, 0.5)))
        price = {"name": "RowPrice%d" % r, "id": "RowPrice%d" % r, "transform": {"position": [285, 0, 0]},
                 "children": [label("Label", "$0", None, size=28, color=GOLD, depth=5)]}
        bought = dict(sprite("RowBought%d" % r, (150, 44), "#1E6B3AFF", pos=(255, 0), depth=4, ray=False),
                      id="RowBought%d" % r, active=False)
        bought["children"].append(label("Label", "✔ Bought", "✔ Куплено", size=20, depth=5))
        locked = dict(sprite("RowLocked%d" % r, (130, 40), "#5A2323FF", pos=(140, 0), depth=4, ray=False),
                      id="RowLocked%d" % r, active=False)
        locked["children"].append(label("Label", "✖ Locked", "✖ Закрыто", size=20, depth=5))
        row["children"] += [name, price, bought, locked]
        rows.append(row)
    close = button("BtnWUClose", "Close", "Закрыть", (220, 60), GREY, pos=(0, -236), font=24,
                   on_click=[{"target": {"object": "Garage", "component": "GarageController"}, "op": "BtnBack"}])
    wu_panel = modal("WUPanel", 760, 560, [
        label("Caption", "Weapon upgrades", "Улучшения оружия", pos=(0, 236), size=30, depth=4)] + rows + [close],
        depth=40)
    wu_panel["id"] = "wuPanel"

    ok = button("BtnMoneyOk", "OK", "Понятно", (220, 60), GREEN, pos=(0, -78), font=24,
                on_click=[{"target": {"object": "Garage", "component": "GarageController"}, "op": "BtnBack"}])
    panel_money = modal("PanelMoney", 560, 270, [
        label("Caption", "Not enough money", "Не хватает денег", pos=(0, 76), size=32, color=GOLD, depth=4),
        label("Text", "Win missions to earn more.", "Выполняй задания, чтобы заработать.", pos=(0, 16),
              size=21, color=DIM, bold=False, depth=4, wrap=500),
        ok], depth=70)
    panel_buy = modal("PanelBuyCar", 560, 270, [
        label("Caption", "Car bought!", "Машина куплена!", pos=(0, 76), size=32, color=GOLD, depth=4),
        label("Paid", "-$0", None, pos=(0, 20), size=30, depth=4, oid="buyCarMoneyText"),
        button("BtnBuyContinue", "Continue", "Дальше", (220, 60), GREEN, pos=(0, -78), font=24)], depth=70)

    canvas = {"name": "GarageCanvas", "components": [{"type": "UICanvas", "referenceResolution": [1280, 720],
                                                      "match": 1, "sortOrder": 10}],
              "children": [top, title, stats, panel_start, panel_upgrade, panel_u, btn_l, btn_r,
                           wu_panel, panel_money, panel_buy]}
    return canvas


def controller():
    def obj(i):
        return {"object": "#" + i}

    def btn(i):
        return {"object": "#" + i, "component": "UIButton"}

    def lab(i):
        return {"object": "#" + i, "component": "UILabel"}

    c = {"type": "GarageController",
         "panelStart": obj("PanelStart"), "panelUpgrade": obj("PanelUpgrade"), "panelMoney": obj("PanelMoney"),
         "panelBuyCar": obj("PanelBuyCar"), "playerMoneyText": lab("playerMoneyText"),
         "buyCarMoneyText": lab("buyCarMoneyText"),
         "clickSound": "asset:clip/click", "swipeSound": "asset:clip/swipe", "buySound": "asset:clip/buy",
         "installSound": "asset:clip/install",
         "guiCarUpgrades": [{"cuSprite": obj("Icon%d" % k), "cuLevel": 5 if k == 0 else 3} for k in range(5)],
         "cTitle": lab("cTitle"), "cTitleDescription": lab("cTitleDescription"), "cUpgradeDescl": lab("cUpgradeDescl"),
         "cUpgrName": lab("cUpgrName"), "paneLabel": lab("paneLabel"), "panelU": obj("panelU"),
         "installedObject": obj("installedObject"), "spriteLocked": obj("spriteLocked"),
         "wuPipsRoot": obj("wuPipsRoot"), "wuPips": [{"object": "#Pip%d" % k, "component": "UISprite"} for k in range(3)],
         "sProgressBar": {"object": "#sProgressBar", "component": "UIProgressBar"},
         "dProgressBar": {"object": "#dProgressBar", "component": "UIProgressBar"},
         "pProgressBar": {"object": "#pProgressBar", "component": "UIProgressBar"},
         "wuPanel": obj("wuPanel"),
         "wuList": [{"wuObject": obj("Row%d" % r), "priceObject": obj("RowPrice%d" % r),
                     "instObject": obj("RowBought%d" % r), "wudescrObject": obj("RowName%d" % r),
                     "wuLockedObject": obj("RowLocked%d" % r)} for r in range(3)]}
    for b in ("BtnUpgrade", "BtnBack", "BtnR", "BtnL", "BtnStart", "BtnContinue", "BtnBuyContinue", "BtnBuyCar",
              "BtnBuyUpgrade", "BtnBuyWeapon", "BtnInstall", "BtnUpgradeWeapon"):
        c["b" + b[1:]] = btn(b)
    return {"name": "Garage", "components": [{"type": "AudioSource", "playOnAwake": False, "spatialBlend": 0}, c,
                                             garage_texts()]}


def scene():
    cam_pose = viewpoint(0)["transform"]
    objects = [
        {"name": "RenderSettings", "components": [{"type": "RenderSettings", "ambientLight": [0.26, 0.26, 0.3, 1],
                                                   "fog": True, "fogMode": "Linear", "fogColor": [0.05, 0.05, 0.07, 1],
                                                   "fogStartDistance": 18, "fogEndDistance": 60,
                                                   "skyTop": [0.03, 0.03, 0.04, 1], "skyHorizon": [0.05, 0.05, 0.06, 1],
                                                   "skyGround": [0.03, 0.03, 0.03, 1]}]},
        {"name": "KeyLight", "transform": {"position": [0, 10, -4], "rotation": [50, 20, 0]},
         "components": [{"type": "Light", "lightType": "Directional", "color": [1.0, 0.95, 0.88, 1], "intensity": 0.55}]},
        controller(),
        {"name": "Main Camera", "tag": "MainCamera", "transform": dict(cam_pose),
         "components": [{"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.2, "farClipPlane": 80},
                        {"type": "AudioListener"}]},
        {"name": "Viewpoints", "children": [viewpoint(i) for i in range(4)]},
        hall(),
    ] + [car(i) for i in range(4)] + [
        ui(),
        {"template": "template:SceneLoader", "name": "SceneLoader"},
    ]
    return {"objects": objects}


MATERIALS = {
    "garage_floor": {"shader": "diffuse", "color": "#4a4d52"},
    "garage_wall": {"shader": "diffuse", "color": "#5b5550"},
    "garage_dark": {"shader": "diffuse", "color": "#1e2024"},
    "garage_steel": {"shader": "diffuse", "color": "#8a9099"},
    "garage_panel": {"shader": "diffuse", "color": "#3b4a5a"},
    "garage_red": {"shader": "diffuse", "color": "#a3281f"},
    "garage_barrel": {"shader": "diffuse", "color": "#2d6b3a"},
    "garage_turntable": {"shader": "diffuse", "color": "#2a2c31"},
    "garage_stripe": {"shader": "unlit", "color": "#d9a81c"},
    "garage_line": {"shader": "unlit", "color": "#e3b62a"},
    "garage_lamp": {"shader": "unlit", "color": "#fff4dc"},
    "garage_neon": {"shader": "unlit", "color": "#3fc7ff"},
    "garage_sign": {"shader": "unlit", "color": "#1a1d24"},
}


def main():
    with open(os.path.join(ROOT, "assets/scenes/S2.json"), "w", encoding="utf-8") as f:
        json.dump(scene(), f, ensure_ascii=False, indent=1)
        f.write("\n")
    for name, m in MATERIALS.items():
        with open(os.path.join(ROOT, "assets/materials/%s.json" % name), "w", encoding="utf-8") as f:
            json.dump(m, f)
            f.write("\n")


if __name__ == "__main__":
    main()
