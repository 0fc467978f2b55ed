// The skin-friction coefficient of a hull from its Reynolds number.
#pragma once

// Water density (kg/m^3), dynamic viscosity (Pa s), flow speed (m/s) and waterline length (m). The
// Reynolds number is taken on 70 % of the length; above 50000 the ITTC 1957 line, below it a laminar
// 515 / Re with Re raised to at least 1000, so that a hull at rest still feels a finite value.
float CalcFrictionCoefficient(float density, float viscosity, float speed, float length);
