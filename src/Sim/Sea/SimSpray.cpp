/*
 * Simulates and draws spray particles, which live in one array and move between three linked
 * lists: free, flying and floating. An emit takes a particle from the free list into flight; a
 * step ages, moves and lands it on the water, where it drifts until its life ends and it returns
 * to the free list. Each step asks the wave engine for the water level and velocity under the
 * particles, and drawing turns both live lists into small three-sided sprites. Positions are
 * relative to the spray's frame, so each step also makes up for the movement of its origin.
 */
#include "Sim/Sea/SimSpray.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Scene/SimSound.h"
#include "Sim/Sea/SimWaveEngine.h"
#include "fx/FXSky.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/Matrix.h"
#include "korvanel/Sim.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kSimSprayEarthRadius = 6371007.181;
constexpr float kSimSprayGravity = 9.80665f;
constexpr float kDragFactor = 0.07418397f;
constexpr float kGasConstantInverse = 0.0034836126f; // 1 / 287.058 J/(kg K), dry air

// Applies only the rotation part of a row-vector matrix: for directions and differences, not for
// points.
SFloat3 RotateInto(const SDouble4x4& m, double x, double y, double z) {
    return {float(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0]), float(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1]),
            float(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2])};
}

// Moves the particles of `from` whose life has ended onto the free list, keeping the order of the rest;
// the others get `keep`.
template <class Keep>
void Sweep(SSprayList& from, SSprayList& freeList, float dt, Keep keep) {
    // The link is the pointer that leads to p, so unlinking needs no previous particle and the
    // head is no special case. It moves on only past a particle that stays.
    SSprayParticle** link = &from.head;
    while (SSprayParticle* p = *link) {
        p->age += dt;
        if (p->age <= p->life) {
            keep(p);
            link = &p->next;
        } else {
            *link = p->next;
            // The unlinking is done by hand, so the count is too. The link was already moved past
            // p, because the push reuses p->next.
            --from.count;
            freeList.Push(p);
        }
    }
}

} // namespace

CSimSprayImpl::CSimSprayImpl(CSimScene* owner, CSimWaveEngineImpl* waveEngine, uint32_t seed)
    : particles(1), randomState(seed), scene(owner), engine(waveEngine) {
    MatrixIdentity_d4x4(globalToSpray);
    MatrixIdentity_d4x4(sprayToGlobal);
    SetCapacity(1000);
}

// Buffers and texture go back through the device that made them, which must still be alive here.
CSimSprayImpl::~CSimSprayImpl() {
    ReleaseBuffers();
    if (device)
        device->GetTextureManager()->ReleaseTexture(texture);
}

// Builds a spray that the caller then owns. Manager, hull and scene may each be null: the spray
// then lacks its device, sound or waves. Whatever throws on the way, the half-built spray is
// deleted, and its destructor gives back the buffers and texture.
CSimSprayImpl* CSimSprayImpl::Create(CSimManager* manager, CSimScene* scene, CSimFrame* hull, const StrW& texturePath,
                                     const StrW& soundPath, uint32_t seed) {
    CSimWaveEngine* engine = scene ? scene->GetWaveEngine() : nullptr;
    auto* spray = new CSimSprayImpl(scene, dynamic_cast<CSimWaveEngineImpl*>(engine), seed);
    try {
        if (CQ3DDevice* device = manager ? manager->GetDevice() : nullptr) {
            // Attached before the texture loads, because the destructor reaches the texture's
            // manager through this device.
            spray->AttachDevice(device);
            spray->texture = device->GetTextureManager()->LoadTexture(texturePath, D3DFMT_UNKNOWN, 3, 0, true);
        }
        spray->sound = hull ? hull->AddSound(true, 1) : nullptr;
        // A sound outside any sound manager (a stand-in's) has nothing to load its file with.
        if (spray->sound && spray->sound->manager) {
            if (auto* positional = dynamic_cast<CSimSoundImpl*>(spray->sound))
                positional->SetMinDistance(7.5f);
            int32_t error = 0;
            spray->sound->LoadWave(soundPath, &error);
            if (error != 0)
                throw CException(error, ErrorToStrFileLine(error, soundPath, u"MvSimSpray", 51));
            // Plays from the start at the lowest volume, which is also the floor in UpdateSound;
            // from then on only volume and frequency change.
            spray->sound->SetVolume(-10000);
            spray->sound->Play();
        }
    } catch (...) {
        delete spray;
        throw;
    }
    return spray;
}

void CSimSprayImpl::Render(const SViewDrawContext* context) {
    CFXSpray* effect = scene ? scene->GetSprayEffect() : nullptr;
    if (!context->camera || !effect)
        return;
    const SDouble4x4& cameraMatrix = *context->camera->GetMatrix();
    const SDouble3 cameraGlobal = {cameraMatrix.m[3][0], cameraMatrix.m[3][1], cameraMatrix.m[3][2]};
    Render(effect, *context->camera->GetInverseMatrix(), cameraGlobal, texture);
}

void CSimSprayImpl::AttachDevice(CQ3DDevice* q3dDevice) {
    // The old buffers must go back to the old device, so this comes before the pointer changes.
    ReleaseBuffers();
    device = q3dDevice;
    MakeBuffers();
}

void CSimSprayImpl::ReleaseBuffers() {
    if (device) {
        device->bufferManager->ReleaseBuffer(vertexBuffer);
        device->bufferManager->ReleaseBuffer(indexBuffer);
    }
    // Nulled so that Render draws nothing until new buffers exist.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

void CSimSprayImpl::MakeBuffers() {
    if (!device || capacity == 0)
        return;
    // Four vertices and nine indices a particle: a capacity of 1000 takes 4000 and 9000. The
    // indices depend on the capacity alone, so they are copied once here, while the vertices are
    // rewritten at each draw.
    vertexBuffer = device->bufferManager->CreateVertexBuffer(uint32_t(4 * capacity), sizeof(SSprayVertex), true);
    indexBuffer = device->bufferManager->CreateIndexBuffer(uint32_t(9 * capacity), D3DFMT_INDEX16, false);
    void* out = indexBuffer->buffer->Lock(0, 0, 0);
    std::memcpy(out, indices.data, size_t(indices.count) * sizeof(uint16_t));
    indexBuffer->buffer->Unlock();
}

void CSimSprayImpl::Render(CFXSpray* effect, const SDouble4x4& globalToCamera, const SDouble3& cameraGlobal,
                           CQ3DTexture* texture) {
    // Returning here also avoids locking the buffer when no particle is alive.
    if (!vertexBuffer || !effect || flyingList.count + floatingList.count == 0)
        return;
    const int32_t n = FillVertices();
    // Discard hands out fresh memory, so the GPU may still be reading the previous frame's
    // vertices.
    void* out = vertexBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD);
    std::memcpy(out, vertices.data, size_t(4 * n) * sizeof(SSprayVertex));
    vertexBuffer->buffer->Unlock();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    SDouble4x4 sprayToCamera;
    // Combined in double precision, so the large global offsets cancel before anything is narrowed
    // to float. The camera position below is likewise narrowed only after its transform.
    MatrixMultiplyAffine_d4x4(sprayToGlobal, globalToCamera, sprayToCamera);
    const SDouble3& c = cameraGlobal;
    const SDouble4x4& m = globalToSpray;
    const SFloat3 camera = {float(c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0]),
                            float(c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1]),
                            float(c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2])};
    effect->Render(sprayToCamera, texture, camera, 4 * n, 3 * n);
}

// Resizes the pool. A new capacity drops every live particle, since the lists point into the array
// being resized; an unchanged one returns early and keeps them.
void CSimSprayImpl::SetCapacity(int32_t count) {
    count = std::clamp(count, 0, kSprayMaxCapacity);
    if (count == capacity)
        return;
    particles.SetSize(count);
    freeList = {};
    floatingList = {};
    flyingList = {};
    const int32_t n = atlasSize;
    const float f = 1.0f / float(n);
    for (int32_t i = count - 1; i >= 0; --i) {
        SSprayParticle& p = particles[i];
        p = {};
        // Each particle draws three numbers in a fixed order, whichever way it is flipped, so a
        // flip does not shift the sequence for those after it.
        const uint32_t r1 = NextRandom(), r2 = NextRandom(), r3 = NextRandom();
        const bool flip = (r1 & 0x80000000u) != 0;
        // Scales a 32-bit random number to a cell 0 to n - 1 without a modulo. With n = 4,
        // 0xC0000000 gives cell 3 and u = 0.75.
        const float u = float(uint32_t((uint64_t(r2) * uint32_t(n)) >> 32)) * f;
        const float v = float(uint32_t((uint64_t(r3) * uint32_t(n)) >> 32)) * f;
        // Corners 1 and 2 lie on one diagonal of the atlas cell; the flip chooses on which side of
        // it corner 0 and the tip lie. With u = 0.5 and f = 0.25 the tip samples 0.5825 or 0.665.
        if (flip) {
            p.texCoords[0][0] = u, p.texCoords[0][1] = v;
            p.texCoords[3][0] = u + 0.33f * f, p.texCoords[3][1] = v + 0.33f * f;
        } else {
            p.texCoords[0][0] = u + f, p.texCoords[0][1] = v + f;
            p.texCoords[3][0] = u + 0.66f * f, p.texCoords[3][1] = v + 0.66f * f;
        }
        p.texCoords[1][0] = u + f, p.texCoords[1][1] = v;
        p.texCoords[2][0] = u, p.texCoords[2][1] = v + f;
        freeList.Push(&p);
    }
    // These were sized for the old capacity. MakeBuffers at the end needs the new capacity and the
    // finished index list.
    ReleaseBuffers();
    capacity = count;
    vertices.SetSize(4 * count);
    UpdateSizeFactor();
    indices.SetSize(9 * count);
    for (int32_t i = 0; i < count; ++i) {
        // Indices are 16 bits wide, so 4 * count must not exceed 65536, which bounds
        // kSprayMaxCapacity at 16384.
        const uint16_t b = uint16_t(4 * i);
        // Three triangles, 0-1-3, 1-2-3 and 2-0-3, share the tip, vertex 3: the sides of a flat
        // pyramid without its base.
        const uint16_t pattern[9] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2),
                                     uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 3)};
        for (int32_t k = 0; k < 9; ++k)
            indices[9 * i + k] = pattern[k];
    }
    MakeBuffers();
}

// The size grows with the waterline: 0.25 at length 0, 0.375 at 5, 0.5 at 10 and 1 at 20. Above
// 2500 particles it shrinks with the square root of the capacity, so 10000 halves it and the total
// sprite area stays level. It must be worked out again whenever either input changes.
void CSimSprayImpl::UpdateSizeFactor() {
    const float lw = waterlineLength;
    float s = lw / 20 + (0.25f - 0.25f * std::min(lw / 10, 1.0f));
    if (capacity > 2500)
        s /= std::sqrt(float(capacity) / 2500.0f);
    sizeFactor = s;
}

// Moves one particle from the free list into flight. The tip is an offset from the position, and
// the texture coordinates stay those dealt out by SetCapacity. Water level and velocity are filled
// in by the next step.
void CSimSprayImpl::EmitParticle(const SFloat3& position, const SFloat3& tipOffset, float life,
                                 const SFloat3& velocity, float size, const float corners[3][2], bool emit) {
    // The emitter checks the free count; an empty list is refused here as well.
    if (!emit || !freeList.head)
        return;
    SSprayParticle* p = freeList.head;
    // Unlinked before the push below, which reuses p->next.
    freeList.head = p->next;
    --freeList.count;
    p->position = position;
    p->tip = tipOffset;
    p->life = life;
    p->velocity = velocity;
    p->size = size;
    for (int32_t i = 0; i < 3; ++i) {
        p->corners[i][0] = corners[i][0];
        p->corners[i][1] = corners[i][1];
    }
    p->age = 0;
    p->landingAge = 0;
    flyingList.Push(p);
}

// Eases volume and frequency toward targets set by the spray level relative to the waterline
// length; levels under 1 count as 1.
void CSimSprayImpl::UpdateSound(float level, float dt) {
    intensity = level;
    const float x = level > 1 ? level : 1;
    // A hull without a waterline length yet: the ratio stays finite.
    const float y = waterlineLength > 0 ? x * 5 / waterlineLength : x * 5 / 1e-3f;
    // The share of the gap closed in this step: 0.03 s closes a tenth, and the cap of 0.9 keeps a
    // long step from overshooting.
    const float f = std::min(dt / 0.3f, 0.9f);
    // The arctangent squeezes any ratio into -10000 to 0. A ratio of 1 gives -5000, and 10 gives
    // about -1024.
    const float target = (std::atan(3 * std::log10(y)) * 2 / 3.14159265358979f - 1) * 5000;
    volume = std::clamp(volume + f * (target - volume), -10000.0f, 0.0f);
    soundFrequency = std::clamp(soundFrequency + f * (8000 + 800 * y - soundFrequency), 100.0f, 100000.0f);
    appliedVolume = int32_t(std::lround(volume));
    appliedFrequency = int32_t(std::lround(soundFrequency));
    if (sound) {
        sound->SetVolume(appliedVolume);
        sound->SetFrequency(uint32_t(appliedFrequency));
    }
}

// One air sample at the spray's origin serves all particles; an override replaces it entirely.
SSprayAir CSimSprayImpl::AirAtOrigin() const {
    if (airOverride)
        return *airOverride;
    const SDouble3 origin = Origin();
    const double height =
        std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z) - kSimSprayEarthRadius;
    float pressure = 0, temperature = 0;
    SimAtmosphereAtHeight(pressure, temperature, float(height), 1, 1);
    // Density from the ideal gas law: 101325 Pa at 288.15 K gives about 1.225 kg/m^3. A
    // temperature of zero or less gives zero density, and so no drag.
    SSprayAir air = {temperature > 0 ? pressure * kGasConstantInverse / temperature : 0, {0, 0, 0}};
    if (scene) {
        SFloat3 horizontal = {0, 0, 0}, wind = {0, 0, 0};
        float above = 0;
        scene->GetHorizontalWindAt(&origin, &horizontal);
        const SFloat3 zero = {0, 0, 0};
        scene->GetWindAt(&wind, &above, &horizontal, &sprayToGlobal, &zero, true);
        // The particles' velocities are in spray axes, so the wind must be as well.
        air.wind = RotateInto(globalToSpray, wind.x, wind.y, wind.z);
    }
    return air;
}

void CSimSprayImpl::FillNodes(SSprayList& list) {
    // Without an engine the particles keep the water values they already have.
    if (engine && list.head)
        engine->FillSprayNodes(&sprayToGlobal, list.head);
}

// Advances all particles by one step. Floating ones go first, so a particle that lands below is
// not aged or moved twice in the same step. The frame matrices must already be those of this step.
void CSimSprayImpl::Step(const SSimStep* step) {
    const float dt = step->dt;
    const SDouble3 origin = Origin();
    // How far a point fixed in the world shifts in spray axes because the origin moved: if the
    // spray advances 2 m along its x axis, d.x is -2.
    const SFloat3 d =
        RotateInto(globalToSpray, previousOrigin.x - origin.x, previousOrigin.y - origin.y, previousOrigin.z - origin.z);

    Sweep(floatingList, freeList, dt, [&](SSprayParticle* p) {
        // This is the water velocity from the last query; the next one comes after the move.
        p->velocity = p->waterVelocity;
        p->position.x += p->velocity.x * dt + d.x;
        p->position.y += p->velocity.y * dt + d.y;
        p->position.z += d.z;
    });
    // Asked after the move, so that the height belongs to the new place; the particle is then set
    // 0.05 above the surface.
    FillNodes(floatingList);
    for (SSprayParticle* p = floatingList.head; p; p = p->next)
        p->position.z = p->baseLevel + p->waveHeight + 0.05f;

    const SSprayAir air = AirAtOrigin();
    Sweep(flyingList, freeList, dt, [&](SSprayParticle* p) {
        p->position.x += d.x;
        p->position.y += d.y;
        p->position.z += d.z;
    });
    // The water line used below is that of the place before this step's flight.
    FillNodes(flyingList);
    const float k = air.density * kDragFactor;
    SSprayParticle** link = &flyingList.head;
    while (SSprayParticle* p = *link) {
        SFloat3& v = p->velocity;
        const float dx = air.wind.x - v.x, dy = air.wind.y - v.y, dz = air.wind.z - v.z;
        // Drag grows with the square of the relative speed on each axis; the product with the
        // absolute value keeps its sign, so -3 gives -9.
        v.x += dt * dx * k * std::fabs(dx);
        v.y += dt * dy * k * std::fabs(dy);
        v.z += dt * (dz * k * std::fabs(dz) - kSimSprayGravity);
        // Uses the velocity just updated.
        p->position.x += v.x * dt;
        p->position.y += v.y * dt;
        p->position.z += v.z * dt;
        const float waterLine = p->waveHeight + p->baseLevel + 0.05f;
        bool landed = false;
        if (p->position.z < waterLine) {
            // The base is lifted to the water line and the tip offset cut by the same amount, so
            // the tip keeps its height while the sprite flattens. With size 1 and tip 0.5, sinking
            // 0.2 leaves 0.3 and the particle flies on; it lands once less than 0.1 remains.
            p->tip.z -= waterLine - p->position.z;
            p->position.z = waterLine;
            if (p->tip.z < 0.1f * p->size) {
                p->tip.z = 0.1f * p->size;
                p->velocity = p->waterVelocity;
                p->landingAge = p->age;
                landed = true;
            }
        }
        // A landed particle changes lists without the link advancing, since the link already leads
        // to its successor.
        if (landed) {
            *link = p->next;
            --flyingList.count;
            floatingList.Push(p);
        } else {
            link = &p->next;
        }
    }
    // Saved last, because the shift above needs the origin of the step before.
    previousOrigin = origin;
}

// Writes four vertices for each live particle, flying ones first, and returns the number of
// particles, not vertices. Both lists draw on one pool, so the array of 4 * capacity cannot
// overflow.
int32_t CSimSprayImpl::FillVertices() {
    int32_t written = 0;
    auto write = [&](const SSprayParticle* p, float alpha) {
        // Fades out over the last four seconds of life: with one second left, a quarter of the
        // alpha remains.
        if (p->life - p->age < 4)
            alpha *= (p->life - p->age) * 0.25f;
        // The sprite opens during its first half second, corner 0 and the tip from 0.5 and the
        // other corners from 0.25. All reach 1 at age 0.5, so there is no jump.
        const float s0 = p->age < 0.5f ? p->age + 0.5f : 1.0f;
        const float s1 = p->age < 0.5f ? 1.5f * p->age + 0.25f : 1.0f;
        SSprayVertex* v = &vertices[4 * written];
        const SFloat3& c = p->position;
        v[0] = {c.x + s0 * p->corners[0][0], c.y + s0 * p->corners[0][1], c.z, alpha, p->texCoords[0][0],
                p->texCoords[0][1]};
        v[1] = {c.x + s1 * p->corners[1][0], c.y + s1 * p->corners[1][1], c.z, alpha, p->texCoords[1][0],
                p->texCoords[1][1]};
        v[2] = {c.x + s1 * p->corners[2][0], c.y + s1 * p->corners[2][1], c.z, alpha, p->texCoords[2][0],
                p->texCoords[2][1]};
        v[3] = {c.x + s0 * p->tip.x, c.y + s0 * p->tip.y, c.z + s0 * p->tip.z, alpha, p->texCoords[3][0],
                p->texCoords[3][1]};
        ++written;
    };
    for (const SSprayParticle* p = flyingList.head; p; p = p->next)
        write(p, 1.0f);
    // Counted from the landing, alpha falls from 1 to 0.5 in half a second and stays there until
    // the final fade.
    for (const SSprayParticle* p = floatingList.head; p; p = p->next)
        write(p, std::max(1 - (p->age - p->landingAge), 0.5f));
    return written;
}

// --- the engine's batch query for a spray's particles ---

void CSimWaveEngineImpl::FillSprayNodes(const SDouble4x4* frame, SSprayParticle* first) {
    // Height of the sphere's surface relative to the frame's origin: an origin 2 m above it gives
    // -2. The curvature drop then adjusts it for each particle.
    const double base = radius - std::sqrt(frame->m[3][0] * frame->m[3][0] + frame->m[3][1] * frame->m[3][1] +
                                           frame->m[3][2] * frame->m[3][2]);
    for (SSprayParticle* p = first; p; p = p->next) {
        const float offset[3] = {p->position.x, p->position.y, p->position.z};
        p->baseLevel = float(base + SimEarthCurvatureDrop(&radius, offset));
        p->waveHeight = 0;
        // Still water moves with the current; the trains add to it, so the values are complete
        // even at the early return below.
        p->waterVelocity = current;
    }
    if (sources.count == 0 && trains.count == 0)
        return;
    SDouble4x4 frameToHor;
    if (grid)
        FrameToHor(*frame, frameToHor);
    // Each particle's cell is found once here and reused for every train.
    for (SSprayParticle* p = first; p; p = p->next) {
        if (grid)
            grid->LocatePoint(&p->position, &frameToHor, &p->cell);
        else
            p->cell = {0, 0, -1, 0};
    }
    // The matrix is built once per source, outside the particle loop. Sources add height only; the
    // water velocity is left to the trains.
    for (int32_t s = sources.count - 1; s >= 0; --s) {
        SDouble4x4 localToSource;
        MatrixMultiplyAffine_d4x4(*frame, sources[s]->glbToSource, localToSource);
        for (SSprayParticle* p = first; p; p = p->next) {
            float h = 0;
            if (sources[s]->GetHeightAt(&localToSource, &p->position, &h))
                p->waveHeight += h;
        }
    }
    // One slot per train, so trains.count must not exceed kSimWaveTrainSlots.
    TrainSetup setups[kSimWaveTrainSlots];
    SetupTrains(*frame, setups);
    for (int32_t j = trains.count - 1; j >= 0; --j) {
        const SWaveTrain* t = trains[j];
        // Written as a negation so that a NaN weight is skipped too.
        if (!(setups[j].w > 0))
            continue;
        const bool exposed = grid && t->exposure.count > 0;
        for (SSprayParticle* p = first; p; p = p->next) {
            // One index reads both tables, which keeps the velocity in phase with the elevation.
            const int32_t n = t->TableIndex(p->position.x, p->position.y, setups[j].p);
            // Where the grid gives exposures, the train's weight is scaled by that of the
            // particle's cell, for height and velocity alike.
            const float we = exposed ? setups[j].w * t->GetExposure(p->cell) : setups[j].w;
            p->waveHeight += t->elevation[n] * we;
            p->waterVelocity.x += t->velocity[n].x * we;
            p->waterVelocity.y += t->velocity[n].y * we;
            p->waterVelocity.z += t->velocity[n].z * we;
        }
    }
}
