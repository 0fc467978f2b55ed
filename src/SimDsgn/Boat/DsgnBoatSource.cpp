// The boat design as the simulated-boat file's writer reads it.
#include "SimDsgn/Boat/DsgnBoatSource.h"

#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/BoatFile/BoatFileHeader.h"

void CDsgnBoatSource::FillHeader(CBoatFileHeader& header) {
    header.guid = *boat->GetBoatGUID();
    header.BoatVersion = *boat->GetBoatVersion();
    header.ProductID = boat->GetProductID();
    header.RaceClass = boat->GetRaceClass();
    header.ShipType = boat->GetShipType();
    header.Names.Add(*boat->CDsgnFrame::GetName(), nullptr);
}

const StrW* CDsgnBoatSource::GetHornFileName() { return boat->GetSndHorn(); }
const StrW* CDsgnBoatSource::GetName() { return boat->CDsgnFrame::GetName(); }
const GUID* CDsgnBoatSource::GetGUID() { return boat->CDsgnFrame::GetGUID(); }
const SDouble4x4* CDsgnBoatSource::GetMatrix0() { return boat->CDsgnFrame::GetMatrix(); }
CSimFrame* CDsgnBoatSource::GetSimFrame() { return boat->CDsgnFrame::GetSimFrame(); }
CDsgnFrame* CDsgnBoatSource::GetAnchor() { return boat->GetAnchor(); }
CDsgnFrame* CDsgnBoatSource::GetSimpleScrewUnit() { return boat->GetSimpleScrewUnit(); }
int32_t CDsgnBoatSource::GetHullCount() { return boat->GetHullCount(); }
CDsgnFrame* CDsgnBoatSource::GetHull(int32_t index) { return boat->GetHull(index); }
CDsgnFrame* CDsgnBoatSource::GetRudderCrossbar() { return boat->GetRudderCrossbar(); }
CDsgnFrame* CDsgnBoatSource::GetWaterBallast() { return boat->GetWaterBallast(); }
CDsgnFrame* CDsgnBoatSource::GetAirPTSensor() { return boat->GetAirPTSensor(); }
CDsgnFrame* CDsgnBoatSource::GetCompass() { return boat->GetCompass(); }
CDsgnFrame* CDsgnBoatSource::GetEchoSounder() { return boat->GetEchoSounder(); }
CDsgnFrame* CDsgnBoatSource::GetGPS() { return boat->GetGPS(); }
CDsgnFrame* CDsgnBoatSource::GetLog() { return boat->GetLog(); }
CDsgnFrame* CDsgnBoatSource::GetWindsensor() { return boat->GetWindsensor(); }
CDsgnFrame* CDsgnBoatSource::GetSelfTackingJibCar() { return boat->GetSelfTackingJibCar(); }
