// The wind turbine's frames: creation of nacelle, hub and blades, their turns, the nacelle's wind and
// the blade tips' sound.
#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "Sim/Mesh/SimMeshVisual.h"
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Scene/SimSound.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/Exception.hpp"

namespace {

// The angle enters the effective matrix through the frame's rotation hook.
void TurbineTurn(float angle, void (*preRotate)(double, double, SDouble4x4&), SDouble4x4& m) {
    float s, c;
    // SinCosF hands back the sine first, while the rotation functions take the cosine first.
    SinCosF(angle, s, c);
    preRotate(c, s, m);
}

// Stores the angle; only a change marks the frame dirty.
void TurbineSetAngle(CSimFrame* frame, float& angle, float value) {
    if (value == angle)
        return;
    angle = value;
    frame->MarkDirty();
}

} // namespace

int32_t SimBladeTipVolume(float speed) {
    float u = speed < 90.0f ? speed : 90.0f;
    u = u / 90.0f < 1.0f ? u / 90.0f : 1.0f;
    // The power of 0.3 lets the volume climb steeply at low speed and flatten later: at 45 m/s,
    // 0.5 to the 0.3 is about 0.812, giving 5077 - 7000 = -1923.
    return RoundEvenF(6250.0f * PowF(u, 0.3f)) - 7000;
}

CSimWindTurbine::CSimWindTurbine(CSimManager* manager, const GUID& guid)
    : CSimGlobalFrame(guid, guid, manager, kGlobalFrameSimulated, 0) {}

CSimNacelle* CSimWindTurbine::CreateNacelle(const GUID& guid) {
    nacelle = new CSimNacelle(GetManager(), guid);
    AddChild(nacelle);
    return nacelle;
}

CSimNacelle::CSimNacelle(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}

CSimHub* CSimNacelle::CreateHub(const GUID& guid) {
    // The hub passes this nacelle on to its blades, which read its wind and reach the tip radius
    // through it.
    hub = new CSimHub(GetManager(), guid, this);
    AddChild(hub);
    return hub;
}

void CSimNacelle::RefreshWind() {
    // Without a scene the last wind stays. One sample at the nacelle serves all its blades.
    if (scene)
        scene->GetHorizontalWindAt(GetGlobalPosition(), &wind);
}

void CSimNacelle::Start(const SSimStep* /*step*/) { RefreshWind(); }
void CSimNacelle::StepUpdate(const SSimStep* /*step*/) {
    RefreshWind();
}

void CSimNacelle::ApplyRotation(SDouble4x4& m) { TurbineTurn(yaw, MatrixPreRotateZ_d4x4, m); }

void CSimNacelle::SetYaw(float value) { TurbineSetAngle(this, yaw, value); }

CSimHub::CSimHub(CSimManager* manager, const GUID& guid, CSimNacelle* nacelleValue)
    : CSimFrame(guid, manager, 0), nacelle(nacelleValue) {}

CSimHub::~CSimHub() { blades.SetCount(0); }

void CSimHub::ApplyRotation(SDouble4x4& m) { TurbineTurn(rotorAngle, MatrixPreRotateX_d4x4, m); }

void CSimHub::SetRotorAngle(float value) { TurbineSetAngle(this, rotorAngle, value); }

void CSimHub::CreateBlades(const GUID* guids, int32_t count, float bladeX, float bladeRadius,
                           const StrW& meshFileName) {
    for (int32_t i = 0; i < count; ++i) {
        auto* blade = new CSimBlade(GetManager(), guids[i], nacelle);
        // Listed and attached before the mesh is tried, so a blade whose mesh fails remains with
        // the hub, just without a visual.
        blades.Append(blade);
        AddChild(blade);
        const float theta = float(i) * (kTwoPiF / float(count));
        float s, c;
        SinCosF(theta, s, c);
        SDouble4x4 m;
        MatrixRotationX_d4x4(c, s, m);
        m.m[3][0] = bladeX;
        // The offset points along the blade's own -y axis after the turn about x. With three
        // blades, blade 1 has c = -0.5 and s = 0.866, so it sits at y = 0.5 and z = -0.866 times
        // bladeRadius.
        m.m[3][1] = -bladeRadius * c;
        m.m[3][2] = -bladeRadius * s;
        blade->SetMatrix(&m);
        int32_t error = 0;
        auto* visual = new CSimMeshVisual(GetManager(), meshFileName, 0, nullptr, &error);
        if (error != 0) {
            // The visual has not been handed to the blade yet, so it must be freed here before the
            // throw.
            delete visual;
            throw CException(error, ErrorToStrFileLine(error, meshFileName, u"MvSimHub", 46));
        }
        blade->AddVisual(visual);
    }
    // Taken after the loop, when the blades have their meshes. Blades read tipRadius in Start, so
    // they have to be created before the simulation starts.
    if (count > 0)
        tipRadius = 2 * blades[0]->GetBoundingSphereRadius();
}

void CSimHub::DeleteBlades() {
    for (int32_t i = blades.count - 1; i >= 0; --i) {
        CSimBlade* blade = blades[i];
        // Detached before deletion, so that the hub's children do not keep a pointer to a freed
        // blade.
        RemoveChild(blade);
        delete blade;
    }
    blades.SetCount(0);
    blades.SetCapacity(0);
}

float CSimHub::GetRotorDiameter() { return blades.count > 0 ? 2 * blades[0]->GetBoundingSphereRadius() : 1.0f; }

CSimBlade::CSimBlade(CSimManager* manager, const GUID& guid, CSimNacelle* nacelleValue)
    : CSimFrame(guid, manager, 0), nacelle(nacelleValue) {
    tipSound = AddSound(true, 1);
    if (tipSound)
        tipSound->SetMinDistance(20);
}

void CSimBlade::ApplyRotation(SDouble4x4& m) { TurbineTurn(pitch, MatrixPreRotateY_d4x4, m); }

void CSimBlade::SetPitch(float value) { TurbineSetAngle(this, pitch, value); }

void CSimBlade::Start(const SSimStep* /*step*/) {
    // Falls back to 1 m when no nacelle or hub is there to give a radius.
    const float radius = nacelle && nacelle->hub ? nacelle->hub->tipRadius : 1.0f;
    tipPoint = {0, -radius, 0};
    if (auto* sound = dynamic_cast<CSimSoundImpl*>(tipSound))
        sound->SetLocalPosition(tipPoint);
    // Seeds the tip's global position, so the first step measures motion from the real place;
    // starting from the origin would give a huge false speed.
    VecTransform_f3_d4x4_d3(tipPoint, *GetGlobalMatrix(), previousTip);
}

void CSimBlade::StepUpdate(const SSimStep* step) {
    // A blade without a sound file skips the wind calculation altogether, as only the volume needs
    // it.
    if (!tipSound || tipSound->fileName.length == 0 || !scene || !step)
        return;
    SFloat3 apparent, trueWind;
    float height;
    SDouble3 current;
    SimPointGetApparentWind(step, &tipPoint, GetGlobalMatrix(), &previousTip, scene, &nacelle->wind,
                            GetHorToGlbMatrix(), GetGlbToHorMatrix(), GetGlobalMatrixInv(), &apparent, &trueWind,
                            &height, &current);
    // The tip's motion over a step comes from two successive positions, so the present one must be
    // kept for the next call.
    previousTip = current;
    tipVolume = SimBladeTipVolume(VecLength_f3(apparent));
    tipSound->SetVolume(tipVolume);
    tipSound->Play();
}
