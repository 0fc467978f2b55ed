// A readable summary of a boat's physics model in a property tree: the state at rest, the total mass,
// centre of gravity and inertia, and part by part the coefficients and dimensions the physics uses.
#pragma once

class CPhysBoat;
class CPropertyNode;

// Adds its entries to the node; reads only.
void PhysBoatReport(CPropertyNode* node, CPhysBoat* boat);
