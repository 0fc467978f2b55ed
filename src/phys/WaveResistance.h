// Wave-making resistance of a displacement hull from its speed-length ratio.
#pragma once

// Three laws of the speed-length ratio F = -flow / sqrt(length): a cubic rise with a pole at 1.4
// below the crossover, a quadratic middle range (-coefficient * F^2) and an inverse square beyond
// 1.4, each times `scale`. The laws join at the crossover A and at 1.4; a reversing hull is limited
// to the value at B = -A(2 * coefficient). Single precision throughout, reproducible bit for bit.
// Returns 0 when `scale` or |flow| is 0.001 or less; otherwise `length` must be above 0.
float WaveMakingResistance(float coefficient, float length, float scale, float flow);

// The positive ratio at which the cubic law meets the quadratic one for `coefficient`, held at
// 1.3986 just below the pole.
float WaveMakingCrossover(float coefficient);
