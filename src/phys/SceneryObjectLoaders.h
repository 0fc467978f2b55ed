// The scenery's floating and wind-turbine objects load through these: the floater and wind-turbine
// files with their physics twins, the text form refused.
#pragma once

// The library-start step: sets SceneryObjectLoaders().floater and .windTurbine; its finalizer clears
// them.
void PhysSceneryLoadersInstall();
