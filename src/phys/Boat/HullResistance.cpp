// The skin-friction line of the hull physics.
#include "phys/Boat/HullResistance.h"

#include <cmath>

float CalcFrictionCoefficient(float density, float viscosity, float speed, float length) {
    float re = (density * 0.7f / viscosity) * speed * length;
    if (re > 50000.0f) {
        const float d = std::log10(re) - 2.0f;
        return 0.075f / (d * d);
    }
    // The negated test also catches NaN, as from zero viscosity at zero speed, so the result never
    // exceeds 515 / 1000 = 0.515.
    if (!(re >= 1000.0f))
        re = 1000.0f;
    return 515.0f / re;
}
