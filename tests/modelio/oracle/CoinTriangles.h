// Triangles of a VRML file as Coin reads and triangulates it, in world space and VRML axes.
#pragma once

#include <array>
#include <string>
#include <vector>

using CoinTriangle = std::array<std::array<double, 3>, 3>;

// False when Coin cannot read the file.
bool CoinTriangles(const std::string& path, std::vector<CoinTriangle>& out);
