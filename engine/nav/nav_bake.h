// The bake itself, as plain data: world triangles and settings in, Detour tile
// blobs out; and the cache file format. Used by the NavService.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/nav/nav_mesh.h"

namespace wt::navbake {

struct Tile {
    int x = 0, y = 0;
    std::vector<uint8_t> data;  // a Detour tile, as dtCreateNavMeshData makes it
};

struct Baked {
    float origin[3] = {0, 0, 0};
    float tileWidth = 0, tileHeight = 0;
    int maxTiles = 0, maxPolys = 0;
    int polygons = 0;
    std::vector<Tile> tiles;  // row by row; tiles without polygons are left out
};

// Content hash of the bake input (settings and every triangle).
uint64_t Hash(const NavGeometry& geo, const NavBuildSettings& s);

// Bakes; deterministic whatever the number of threads.
Baked Bake(const NavGeometry& geo, const NavBuildSettings& s, int threads);

// The cache blob of a bake. Read checks everything (magic, version, hash,
// sizes, checksum) and fails with a reason instead of trusting the bytes.
std::vector<uint8_t> Write(const Baked& b, uint64_t hash);
bool Read(const std::vector<uint8_t>& bytes, uint64_t hash, Baked* out, std::string* why);

}  // namespace wt::navbake
