// The floater design as its simulation files' writers read it.
#include "SimDsgn/Floater/DsgnFloaterSources.h"

#include "SimDsgn/Floater/DsgnFloater.h"

// Lets the writers of a floater's simulation files read its design through two adapters, one for
// the model and one for the physical values. Both read the floater at the moment of the call and
// hold nothing but the pointer to it. Calls qualified with CDsgnFrame run that class's own getter,
// past any override in the floater. GUID, name and matrix come back as pointers into the frame, so
// later edits show through them, while waterline bounds and physical values are copied out.
const GUID* CDsgnFloaterSimSource::GetGUID() { return floater->CDsgnFrame::GetGUID(); }
const StrW* CDsgnFloaterSimSource::GetName() { return floater->CDsgnFrame::GetName(); }
const SDouble4x4* CDsgnFloaterSimSource::GetMatrix() { return floater->CDsgnFrame::GetMatrix(); }
int32_t CDsgnFloaterSimSource::GetFaceCount() { return floater->GetFaceCount(); }
bool CDsgnFloaterSimSource::GetHasAnchor() { return floater->GetHasAnchor(); }
bool CDsgnFloaterSimSource::GetShowAnchorLine() { return floater->GetShowAnchorLine(); }
const StrW* CDsgnFloaterSimSource::GetTextureFileName() { return floater->GetTextureFileName(); }
float CDsgnFloaterSimSource::GetTextureRepeat() { return floater->GetTextureRepeat(); }
CSimFrame* CDsgnFloaterSimSource::GetSimFrame() { return floater->CDsgnFrame::GetSimFrame(); }

// All four pointers are written without a null test, so the caller has to supply each one.
void CDsgnFloaterSimSource::GetWaterlineArea(float* xMin, float* xMax, float* yMin, float* yMax) {
    const SDsgnWaterline& w = *floater->GetWaterline();
    *xMin = w.xMin;
    *xMax = w.xMax;
    *yMin = w.yMin;
    *yMax = w.yMax;
}

void CDsgnFloaterPhysSource::GetPhysValues(SFloaterPhysValues* v) {
    CDsgnFloater& f = *floater;
    // Getters that return an address are dereferenced here, so v holds copies that later edits of
    // the floater do not change.
    v->AeroArea = *f.GetAeroArea();
    v->AeroCenter = *f.GetAeroCenter();
    v->AeroCd = *f.GetAeroCd();
    v->CG = *f.GetCG();
    v->EFactor = f.GetEFactor();
    v->HydroArea = f.GetHydroArea();
    v->HydroAreaProj = *f.GetHydroAreaProj();
    v->HydroCenter = *f.GetHydroCenter();
    v->HydroCd = *f.GetHydroCd();
    v->HydroCdRz = f.GetHydroCdRz();
    v->HydroDR = *f.GetHydroDR();
    v->HydroDz = f.GetHydroDz();
    v->HydroKR = *f.GetHydroKR();
    v->HydroKz = f.GetHydroKz();
    v->Inertia = *f.GetInertia();
    v->Mass = f.GetMass();
    v->MatE = f.GetMatE();
    v->MatStrainMax = f.GetMatStrainMax();
    v->MatStressMax = f.GetMatStressMax();
    v->PosFloater = *f.GetPosFloater();
    v->Radius = f.GetRadius();
}

SFloat3 CDsgnFloaterPhysSource::GetR0() { return *floater->CDsgnFrame::GetR0(); }
SFloat3 CDsgnFloaterPhysSource::GetPos0() { return *floater->CDsgnFrame::GetPos0(); }
