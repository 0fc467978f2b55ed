// The wind-turbine design as its simulation files' writers read it.
#include "SimDsgn/WindTurbine/DsgnWindTurbineSources.h"

#include "SimDsgn/Frame/DsgnVisual.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"

// Answers the simulation-file writers by forwarding their questions to the design objects, keeping
// nothing but pointers to them. Frame values and meshes go through the template's bodies. The hub,
// nacelle and turbine sources add their own values and lead the writer down the tree, from turbine
// to nacelle to hub to blades, through the Source() of the next part. A missing nacelle or hub
// comes back as null, or on the physics side as an empty table and direction 1.
template <class Base>
const StrW* TDsgnTurbinePartSource<Base>::GetName() {
    // The CDsgnFrame:: qualifier binds to the frame's own getter, so an override in a derived part
    // is not consulted; the next four getters do the same.
    return part->CDsgnFrame::GetName();
}
template <class Base>
const GUID* TDsgnTurbinePartSource<Base>::GetGUID() {
    return part->CDsgnFrame::GetGUID();
}
template <class Base>
const SDouble4x4* TDsgnTurbinePartSource<Base>::GetMatrix() {
    return part->CDsgnFrame::GetMatrix();
}
template <class Base>
CSimFrame* TDsgnTurbinePartSource<Base>::GetSimFrame() {
    return part->CDsgnFrame::GetSimFrame();
}
template <class Base>
int32_t TDsgnTurbinePartSource<Base>::GetMeshCount() {
    return part->CDsgnFrame::GetMeshCount();
}
template <class Base>
const StrW* TDsgnTurbinePartSource<Base>::GetMeshName(int32_t index) {
    // The visual is used without a test, so index must lie in 0 .. GetMeshCount() - 1.
    return part->Visual(index)->GetName();
}
template <class Base>
const StrW* TDsgnTurbinePartSource<Base>::GetMeshFileName(int32_t index) {
    return part->Visual(index)->GetFileName();
}
template <class Base>
CSimVisual* TDsgnTurbinePartSource<Base>::GetMeshSimVisual(int32_t index) {
    return part->Visual(index)->SimVisual();
}

// The template's bodies are in this .cpp, so other units can link only the bases instantiated
// here; a source with a new base needs its own line.
template class TDsgnTurbinePartSource<IWindTurbineDesignPart>;
template class TDsgnTurbinePartSource<IWindTurbineHubSource>;
template class TDsgnTurbinePartSource<IWindTurbineNacelleSource>;
template class TDsgnTurbinePartSource<IWindTurbineDesignSource>;

CDsgnHubSource::CDsgnHubSource(CDsgnHub* owner) : TDsgnTurbinePartSource(owner), hub(owner) {}
const StrW* CDsgnHubSource::GetBladeMeshFileName() { return hub->GetBladeMeshFileName(); }
float CDsgnHubSource::GetBladeRadius() { return hub->GetBladeRadius(); }
float CDsgnHubSource::GetBladeX() { return hub->GetBladeX(); }
int32_t CDsgnHubSource::GetBladeCount() { return hub->GetBladeCount(); }
// The blade is dereferenced at once, so index must be below GetBladeCount().
IWindTurbineDesignPart* CDsgnHubSource::GetBlade(int32_t index) { return hub->GetBlade(index)->Source(); }
const StrW* CDsgnHubSource::GetBladeTipSound(int32_t index) { return hub->GetBlade(index)->GetSndTip(); }

CDsgnNacelleSource::CDsgnNacelleSource(CDsgnNacelle* owner) : TDsgnTurbinePartSource(owner), nacelle(owner) {}
IWindTurbineHubSource* CDsgnNacelleSource::GetHub() {
    return nacelle->GetHub() ? nacelle->GetHub()->Source() : nullptr;
}

CDsgnWindTurbineSimSource::CDsgnWindTurbineSimSource(CDsgnWindTurbine* owner)
    : TDsgnTurbinePartSource(owner), turbine(owner) {}
IWindTurbineNacelleSource* CDsgnWindTurbineSimSource::GetNacelle() {
    return turbine->GetNacelle() ? turbine->GetNacelle()->Source() : nullptr;
}

bool CDsgnWindTurbinePhysSource::HasNacelle() { return turbine->GetNacelle() != nullptr; }
bool CDsgnWindTurbinePhysSource::HasHub() { return turbine->GetNacelle() && turbine->GetNacelle()->GetHub(); }

// Both outputs are cleared first, so a turbine without a nacelle gives a count of 0 and null
// pairs. Otherwise pairs receives the array's own data pointer, not a copy the caller would free.
void CDsgnWindTurbinePhysSource::GetLookup(EPhysTurbineTable table, int32_t* count, const SFloat2** pairs) {
    *count = 0;
    *pairs = nullptr;
    if (CDsgnNacelle* nacelle = turbine->GetNacelle()) {
        const CItemArray<SFloat2>& values = nacelle->Table(table);
        *count = values.count;
        *pairs = values.data;
    }
}

int32_t CDsgnWindTurbinePhysSource::GetDirection() {
    CDsgnNacelle* nacelle = turbine->GetNacelle();
    // Without a nacelle or hub to ask, the direction falls back to 1.
    return nacelle && nacelle->GetHub() ? nacelle->GetHub()->GetDirection() : 1;
}
