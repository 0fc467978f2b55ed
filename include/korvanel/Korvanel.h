/* Everything libKorvanel exports. */
#pragma once

#include "korvanel/Bitmap.h"
#include "korvanel/Foundation.h"
#include "korvanel/Physics.h"
#include "korvanel/IniFiles.h"
#include "korvanel/KDQFile.h"
#include "korvanel/Geodesy.h"
#include "korvanel/Grid.h"
#include "korvanel/Sim.h"
#include "korvanel/SimMesh.h"
#include "korvanel/SimScenery.h"
#include "korvanel/DXWrap.h"
#include "korvanel/Q3D.h"
#include "korvanel/Q3DLayer.h"
#include "korvanel/Input.h"
#include "korvanel/Charts.h"
