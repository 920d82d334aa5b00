#!/usr/bin/env python3
"""Writes the foot enemies' templates (no asset pack: boxes, spheres and capsules on the
humanoid joints of tools/humanoid_rig.py) and the spawning helpers:

    tools/enemy_templates.py   -> assets/templates/{Gunman,MarkedGunman,Brawler,BossBrawler,
                                  SpawnZone,SpawnZoneGunman,SpawnZoneBrawler,Despawner,
                                  PistolMuzzleFire,ImpactMetalH}.json
                                  and their materials in assets/materials/enemy_*.json

Each enemy: root tagged "Enemy" with its capsule collider, navigation agent, audio source,
sounds and AI; the animated body under "Model" (Animator + AIAnimationEvents); the strike point
"attackObject" for brawlers; the pistol and its muzzle in the gunman's right hand.
"""
import json
import os
import re

import humanoid_rig

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "assets")

MATERIALS = {
    "enemy_gunman_cloth": "#2e3338",
    "enemy_marked_cloth": "#8a6a12",
    "enemy_brawler_cloth": "#7a2a22",
    "enemy_boss_cloth": "#3a1240",
    "enemy_skin": "#b08060",
    "enemy_pants": "#26262b",
    "enemy_pistol": "#1c1c1e",
}


def write(path, obj):
    text = json.dumps(obj, indent=1)
    text = re.sub(r"\[\s+([^\[\]{}]*?)\s+\]", lambda m: "[" + re.sub(r",\s+", ", ", m.group(1)) + "]", text)
    with open(path, "w") as f:
        f.write(text + "\n")
    print(os.path.normpath(path))


def find(node, name):
    if node.get("name") == name:
        return node
    for c in node.get("children", []):
        r = find(c, name)
        if r:
            return r
    return None


def body(cloth, scale=1.0, pistol=False, controller="Gunman"):
    rig = humanoid_rig.build("Model", {"cloth": cloth, "skin": "enemy_skin", "pants": "enemy_pants",
                                       "shoes": "humanoid_shoes"})
    if pistol:
        hand = find(rig, "HandR")
        hand["children"].append({
            "name": "Pistol",
            "transform": {"position": [0, -0.08, 0.06], "rotation": [90, 0, 0]},
            "children": [
                {"name": "PistolMesh", "transform": {"position": [0, 0, 0.05], "scale": [0.05, 0.09, 0.2]},
                 "components": [{"type": "MeshFilter", "mesh": "asset:mesh/box"},
                                {"type": "MeshRenderer", "materials": ["asset:material/enemy_pistol"]}]},
                # Where the flash shows; its own mesh is hidden when the gunman starts.
                {"name": "Muzzle", "transform": {"position": [0, 0, 0.17], "scale": [0.04, 0.04, 0.04]},
                 "components": [{"type": "MeshFilter", "mesh": "asset:mesh/sphere"},
                                {"type": "MeshRenderer", "materials": ["asset:material/enemy_pistol"]}]},
            ],
        })
    rig["transform"] = {"scale": [scale, scale, scale]}
    rig["components"] = [{"type": "Animator", "controller": "asset:anim/" + controller},
                         {"type": "AIAnimationEvents"}]
    return rig


def base_components(scale, speed, radius=0.35):
    return [
        {"type": "CapsuleCollider", "center": [0, 0.9 * scale, 0], "radius": radius * scale,
         "height": 1.8 * scale},
        {"type": "NavMeshAgent", "speed": speed, "acceleration": 12, "angularSpeed": 540,
         "radius": 0.4, "height": 1.8, "stoppingDistance": 0},
        {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1, "rolloffMode": "Linear",
         "maxDistance": 45, "volume": 0.8},
    ]


def gunman(name, cloth, marked=False):
    comps = base_components(1, 2.5)
    comps.append({"type": "AISounds",
                  "damageSound": ["asset:clip/enemy_hurt1", "asset:clip/enemy_hurt2"],
                  "detectSound": ["asset:clip/enemy_alert1", "asset:clip/enemy_alert2"],
                  "dieSound": ["asset:clip/enemy_die1", "asset:clip/enemy_die2"],
                  "attackSound": "asset:clip/pistol"})
    ai = {"type": "MarkedShooterAI" if marked else "ShooterAI",
          "aiDamage": 2, "aiHealth": 100, "aiScores": 50, "aiSpeed": 2.5, "tochnost": 60,
          "attackRange": 14, "detectRange": 30,
          "attackEffect": {"object": "Model/Hips/Spine/ArmR/ForearmR/HandR/Pistol/Muzzle"}}
    if marked:
        ai.update({"aiHealth": 200, "aiScores": 150, "particleHit": "template:ImpactMetalH"})
    comps.append(ai)
    children = [body(cloth, pistol=True, controller="Gunman")]
    if marked:
        children.append({"template": "template:HealthBar", "name": "HealthBar",
                         "transform": {"position": [-0.6, 2.3, 0]}})
    return {"name": name, "tag": "Enemy", "layer": 0, "components": comps, "children": children}


def brawler(name, cloth, scale=1.0, health=100, damage=10, scores=25, speed=3.2):
    comps = base_components(scale, speed)
    comps.append({"type": "SimpleAISounds", "moveSound": "asset:clip/footsteps",
                  "damageSound": "asset:clip/enemy_hurt1", "dieSound": "asset:clip/enemy_die1",
                  "attackSound": "asset:clip/punch"})
    comps.append({"type": "MeleeAI", "aiDamage": damage, "aiHealth": health, "aiScores": scores,
                  "aiSpeed": speed, "attackRange": 1.2, "preAttackRange": 5, "stopDistance": 0.5})
    children = [body(cloth, scale=scale, controller="Brawler"),
                # The strike point: the reach of the fists, ahead of the chest.
                {"name": "attackObject", "transform": {"position": [0, 1.1 * scale, 0.45 * scale]}}]
    return {"name": name, "tag": "Enemy", "layer": 0, "components": comps, "children": children}


def zone(name, z_list):
    return {"name": name, "components": [{"type": "SpawnZone", "zList": z_list}]}


def main():
    for m, color in MATERIALS.items():
        write(os.path.join(ASSETS, "materials", m + ".json"), {"shader": "diffuse", "color": color})
    t = os.path.join(ASSETS, "templates")
    write(os.path.join(t, "Gunman.json"), gunman("Gunman", "enemy_gunman_cloth"))
    write(os.path.join(t, "MarkedGunman.json"), gunman("MarkedGunman", "enemy_marked_cloth", marked=True))
    write(os.path.join(t, "Brawler.json"), brawler("Brawler", "enemy_brawler_cloth"))
    write(os.path.join(t, "BossBrawler.json"),
          brawler("BossBrawler", "enemy_boss_cloth", scale=1.35, health=800, damage=40, scores=300, speed=3.0))
    write(os.path.join(t, "SpawnZone.json"), zone("SpawnZone", ["template:Gunman", "template:Brawler"]))
    write(os.path.join(t, "SpawnZoneGunman.json"), zone("SpawnZoneGunman", ["template:Gunman"]))
    write(os.path.join(t, "SpawnZoneBrawler.json"), zone("SpawnZoneBrawler", ["template:Brawler"]))
    write(os.path.join(t, "Despawner.json"), {"name": "Despawner", "components": [{"type": "AIDespawner"}]})
    write(os.path.join(t, "PistolMuzzleFire.json"), {
        "name": "PistolMuzzleFire",
        "components": [{"type": "ParticleSystem", "loop": False, "duration": 0.05, "rate": 0, "burstCount": 6,
                        "startSpeed": 2, "startSize": 0.25, "startLifetime": 0.08, "shapeAngle": 15,
                        "shapeRadius": 0.02, "startColor": "#fff2b0ff", "endColor": "#ff802000",
                        "endSize": 0.05, "material": "asset:material/particle_additive"}]})
    write(os.path.join(t, "ImpactMetalH.json"), {
        "name": "ImpactMetalH",
        "components": [
            {"type": "ParticleSystem", "loop": False, "duration": 0.1, "rate": 0, "burstCount": 8,
             "startSpeed": 4, "startSize": 0.1, "startLifetime": 0.25, "shapeAngle": 40, "shapeRadius": 0.03,
             "gravityModifier": 1, "startColor": "#fff0a0ff", "endColor": "#ff600000", "endSize": 0.3,
             "material": "asset:material/particle_additive"},
            {"type": "AudioSource", "clip": "asset:clip/hit3", "playOnAwake": True, "volume": 0.4,
             "spatialBlend": 1, "rolloffMode": "Linear", "maxDistance": 30}]})


if __name__ == "__main__":
    main()
