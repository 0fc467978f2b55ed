// Every export that takes a handle or a pointer, called with null for each of them: it answers its
// error code or an empty result and never touches memory through the null.
#include "korvanel/Exception.hpp"
#include "korvanel/Grid.hpp"
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// What the error slot says for the nulls: there is none, it tells why the call was refused, or the
// nulls are valid input (no progress record, nothing to report).
enum Reports { kNoSlot, kRefused, kAccepted };

// One export called with null (or zero) in every argument; `e` is its error slot where it has one.
// An export whose header says it throws for such values may throw the library's exception.
struct NullCall {
    const char* name;
    Reports reports;
    void (*call)(int32_t* e);
};

// Creators may hand out an object even for null arguments; the caller owns it.
template <typename Handle>
void Drop(Handle* handle) {
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

const NullCall kCalls[] = {
    // Charts.h
    {"RVK2ChartCreate", kRefused, [](int32_t* e) { Drop(RVK2ChartCreate({}, {}, e)); }},
    {"RVK2TileEncode", kNoSlot, [](int32_t*) { RVK2TileEncode({}, {}, {}, {}, {}, {}); }},
    {"RVK2TileEncodeAlpha", kNoSlot, [](int32_t*) { RVK2TileEncodeAlpha({}, {}, {}); }},
    {"RVK2TileDecode", kNoSlot, [](int32_t*) { RVK2TileDecode({}, {}, {}, {}, {}, {}, {}, {}, {}, {}); }},
    {"RVK2FileConvertToBmp24", kRefused, [](int32_t* e) { RVK2FileConvertToBmp24({}, {}, {}, {}, {}, e); }},
    // DsgnBoat.h
    {"DynCastCDsgnCantingKeel", kNoSlot, [](int32_t*) { DynCastCDsgnCantingKeel({}); }},
    {"DynCastCDsgnDaggerboard", kNoSlot, [](int32_t*) { DynCastCDsgnDaggerboard({}); }},
    {"DynCastCDsgnFixedKeel", kNoSlot, [](int32_t*) { DynCastCDsgnFixedKeel({}); }},
    {"DynCastCDsgnLeeboard", kNoSlot, [](int32_t*) { DynCastCDsgnLeeboard({}); }},
    {"DynCastCDsgnSwingKeel", kNoSlot, [](int32_t*) { DynCastCDsgnSwingKeel({}); }},
    {"DsgnBoatCreate", kNoSlot, [](int32_t*) { Drop(DsgnBoatCreate({}, {})); }},
    {"DsgnBoatLoad", kRefused, [](int32_t* e) { DsgnBoatLoad({}, {}, {}, e); }},
    {"DsgnBoatLoadFileHeader", kRefused, [](int32_t* e) { DsgnBoatLoadFileHeader({}, {}, {}, e); }},
    {"DsgnBoatSave1_0_0_0", kRefused, [](int32_t* e) { DsgnBoatSave1_0_0_0({}, {}, {}, e); }},
    // DsgnFloater.h
    {"DsgnFloaterCreate", kNoSlot, [](int32_t*) { Drop(DsgnFloaterCreate({})); }},
    {"DsgnFloaterLoad", kRefused, [](int32_t* e) { DsgnFloaterLoad({}, {}, {}, e); }},
    {"DsgnFloaterSave1_0_0_0", kRefused, [](int32_t* e) { DsgnFloaterSave1_0_0_0({}, {}, {}, e); }},
    {"DsgnFloaterLoadFileHeader", kRefused, [](int32_t* e) { DsgnFloaterLoadFileHeader({}, {}, {}, e); }},
    {"DsgnWindTurbineCreate", kNoSlot, [](int32_t*) { Drop(DsgnWindTurbineCreate({})); }},
    {"DsgnWindTurbineLoad", kRefused, [](int32_t* e) { DsgnWindTurbineLoad({}, {}, {}, e); }},
    {"DsgnWindTurbineSave1_0_0_0", kRefused, [](int32_t* e) { DsgnWindTurbineSave1_0_0_0({}, {}, {}, e); }},
    {"DsgnWindTurbineLoadFileHeader", kRefused,
     [](int32_t* e) { DsgnWindTurbineLoadFileHeader({}, {}, {}, e); }},
    // DsgnScenery.h
    {"DsgnSceneryCreate", kNoSlot, [](int32_t*) { Drop(DsgnSceneryCreate({}, {}, {}, {})); }},
    {"DsgnSceneryLoad", kRefused, [](int32_t* e) { DsgnSceneryLoad({}, {}, {}, e); }},
    {"DsgnScenerySave1_0_0_0", kRefused, [](int32_t* e) { DsgnScenerySave1_0_0_0({}, {}, {}, e); }},
    // DXWrap.h
    {"_D3DMultisampleTypeToStr", kNoSlot, [](int32_t*) { _D3DMultisampleTypeToStr({}, {}, {}); }},
    // Geodesy.h
    {"GeodeticsGetGlobals", kNoSlot, [](int32_t*) { GeodeticsGetGlobals({}, {}, {}, {}, {}); }},
    {"GeodeticEllipsoidCodeToStr", kNoSlot, [](int32_t*) { GeodeticEllipsoidCodeToStr({}, {}); }},
    {"GeodeticRefInitGeo", kNoSlot, [](int32_t*) { GeodeticRefInitGeo({}, {}); }},
    {"GeodeticRefInitGlobal", kNoSlot, [](int32_t*) { GeodeticRefInitGlobal({}, {}); }},
    {"GeodeticRefInitHorizontal", kNoSlot, [](int32_t*) { GeodeticRefInitHorizontal({}, {}, {}); }},
    {"GeodeticRefInitMercator", kNoSlot, [](int32_t*) { GeodeticRefInitMercator({}, {}, {}); }},
    {"GeodeticRefInitTransverseMercator", kNoSlot, [](int32_t*) { GeodeticRefInitTransverseMercator({}, {}, {}, {}, {}); }},
    {"GeodeticRefInitEquidistantCylindrical", kNoSlot, [](int32_t*) { GeodeticRefInitEquidistantCylindrical({}, {}, {}, {}); }},
    {"GeodeticRefInitLambertConformalConic", kNoSlot, [](int32_t*) { GeodeticRefInitLambertConformalConic({}, {}, {}, {}, {}, {}); }},
    {"GeodeticRefInitOrthographic", kNoSlot, [](int32_t*) { GeodeticRefInitOrthographic({}, {}, {}, {}); }},
    {"GeodeticRefInitObliqueStereographic", kNoSlot, [](int32_t*) { GeodeticRefInitObliqueStereographic({}, {}, {}, {}, {}); }},
    {"GeodeticRefInitRD", kNoSlot, [](int32_t*) { GeodeticRefInitRD({}); }},
    {"GeodeticRefInitPolarStereographic", kNoSlot, [](int32_t*) { GeodeticRefInitPolarStereographic({}, {}, {}, {}, {}); }},
    {"GeodeticRefIsEqual", kNoSlot, [](int32_t*) { GeodeticRefIsEqual({}, {}); }},
    {"GeodeticRefIsEqualExceptDatum", kNoSlot, [](int32_t*) { GeodeticRefIsEqualExceptDatum({}, {}); }},
    {"GeodeticRefIsEqualParams", kNoSlot, [](int32_t*) { GeodeticRefIsEqualParams({}, {}); }},
    {"GeodeticDatumIsEqualParams", kNoSlot, [](int32_t*) { GeodeticDatumIsEqualParams({}, {}); }},
    {"GeoToGlobal2", kNoSlot, [](int32_t*) { GeoToGlobal2({}, {}, {}); }},
    {"GeoToGlobal3", kNoSlot, [](int32_t*) { GeoToGlobal3({}, {}, {}); }},
    {"GlobalToGeo", kNoSlot, [](int32_t*) { GlobalToGeo({}, {}, {}); }},
    {"GeodeticDatumTransform", kNoSlot, [](int32_t*) { GeodeticDatumTransform({}, {}, {}, {}); }},
    {"GeodeticDatumTransform2", kNoSlot, [](int32_t*) { GeodeticDatumTransform2({}, {}, {}, {}); }},
    {"GeodeticDatumTransform3", kNoSlot, [](int32_t*) { GeodeticDatumTransform3({}, {}, {}, {}); }},
    {"GeoToMercator", kNoSlot, [](int32_t*) { GeoToMercator({}, {}, {}); }},
    {"MercatorToGeo", kNoSlot, [](int32_t*) { MercatorToGeo({}, {}, {}); }},
    {"GeoToTransverseMercator", kNoSlot, [](int32_t*) { GeoToTransverseMercator({}, {}, {}); }},
    {"TransverseMercatorToGeo", kNoSlot, [](int32_t*) { TransverseMercatorToGeo({}, {}, {}); }},
    {"GeoToTransverseMercatorScale", kNoSlot, [](int32_t*) { GeoToTransverseMercatorScale({}, {}); }},
    {"GeoToEquidistantCylindrical", kNoSlot, [](int32_t*) { GeoToEquidistantCylindrical({}, {}, {}); }},
    {"EquidistantCylindricalToGeo", kNoSlot, [](int32_t*) { EquidistantCylindricalToGeo({}, {}, {}); }},
    {"GeoToLambertConformalConic", kNoSlot, [](int32_t*) { GeoToLambertConformalConic({}, {}, {}); }},
    {"LambertConformalConicToGeo", kNoSlot, [](int32_t*) { LambertConformalConicToGeo({}, {}, {}); }},
    {"GeoToOrthographic", kNoSlot, [](int32_t*) { GeoToOrthographic({}, {}, {}); }},
    {"OrthographicToGeo", kNoSlot, [](int32_t*) { OrthographicToGeo({}, {}, {}); }},
    {"GeoToObliqueStereographic", kNoSlot, [](int32_t*) { GeoToObliqueStereographic({}, {}, {}); }},
    {"ObliqueStereographicToGeo", kNoSlot, [](int32_t*) { ObliqueStereographicToGeo({}, {}, {}); }},
    {"GeoToPolarStereographic", kNoSlot, [](int32_t*) { GeoToPolarStereographic({}, {}, {}); }},
    {"PolarStereographicToGeo", kNoSlot, [](int32_t*) { PolarStereographicToGeo({}, {}, {}); }},
    {"GeoToProj", kNoSlot, [](int32_t*) { GeoToProj({}, {}, {}); }},
    {"ProjToGeo", kNoSlot, [](int32_t*) { ProjToGeo({}, {}, {}); }},
    {"GeoToRD", kNoSlot, [](int32_t*) { GeoToRD({}, {}, {}); }},
    {"RDToGeo", kNoSlot, [](int32_t*) { RDToGeo({}, {}, {}); }},
    {"GeoToRDExact", kNoSlot, [](int32_t*) { GeoToRDExact({}, {}); }},
    {"RDToGeoExact", kNoSlot, [](int32_t*) { RDToGeoExact({}, {}); }},
    {"RDCalcDistance", kNoSlot, [](int32_t*) { RDCalcDistance({}, {}); }},
    {"UTMGeoToZone", kRefused, [](int32_t* e) { UTMGeoToZone({}, {}, {}, e); }},
    {"UTMGetZoneNumbers", kNoSlot, [](int32_t*) { UTMGetZoneNumbers({}, {}, {}); }},
    {"UTMZoneToGeo", kNoSlot, [](int32_t*) { UTMZoneToGeo({}, {}, {}); }},
    {"TransverseMercatorToUTM", kNoSlot, [](int32_t*) { TransverseMercatorToUTM({}, {}, {}); }},
    {"UTMToTransverseMercator", kNoSlot, [](int32_t*) { UTMToTransverseMercator({}, {}, {}); }},
    {"DistAlongGreatCircle", kNoSlot, [](int32_t*) { DistAlongGreatCircle({}, {}); }},
    {"DistAlongGreatCircle1", kNoSlot, [](int32_t*) { DistAlongGreatCircle1({}, {}); }},
    {"GeoToGreatCirclePoint", kNoSlot, [](int32_t*) { GeoToGreatCirclePoint({}, {}); }},
    {"GreatCirclePointToGeo", kNoSlot, [](int32_t*) { GreatCirclePointToGeo({}, {}); }},
    {"HeadingAlongLine", kNoSlot, [](int32_t*) { HeadingAlongLine({}, {}, {}); }},
    {"DistAndHeadingAlongLine", kNoSlot, [](int32_t*) { DistAndHeadingAlongLine({}, {}, {}, {}, {}); }},
    {"GeodeticDatumFinderFind", kNoSlot, [](int32_t*) { GeodeticDatumFinderFind({}, {}); }},
    {"GeodeticDatumFinderGetCount", kNoSlot, [](int32_t*) { GeodeticDatumFinderGetCount({}); }},
    {"GeodeticDatumFinderGetResult", kNoSlot, [](int32_t*) { GeodeticDatumFinderGetResult({}, {}); }},
    {"ValidateCalibration2", kRefused, [](int32_t* e) { ValidateCalibration2({}, {}, {}, {}, {}, {}, {}, e); }},
    {"ValidateCalibration3", kRefused, [](int32_t* e) { ValidateCalibration3({}, {}, {}, {}, {}, {}, {}, {}, {}, e); }},
    {"PixTransform", kNoSlot, [](int32_t*) { PixTransform({}, {}, {}, {}); }},
    {"PixTransform1", kNoSlot, [](int32_t*) { PixTransform1({}, {}, {}, {}); }},
    {"PixTransform2", kNoSlot, [](int32_t*) { PixTransform2({}, {}, {}, {}); }},
    {"PixTransform3", kNoSlot, [](int32_t*) { PixTransform3({}, {}, {}, {}); }},
    {"GeoMagneticField", kNoSlot, [](int32_t*) { GeoMagneticField({}, {}, {}); }},
    // Grid.h
    {"GridFileCreate", kRefused, [](int32_t* e) { Drop(GridFileCreate({}, {}, e)); }},
    {"GridsetCreate", kAccepted, [](int32_t* e) { Drop(GridsetCreate({}, {}, e)); }},
    {"SaveGridToMVMESH", kRefused, [](int32_t* e) { SaveGridToMVMESH({}, {}, {}, {}, {}, {}, e); }},
    // IniFiles.h
    {"MervaleIniFileCreate", kNoSlot, [](int32_t*) { Drop(MervaleIniFileCreate({}, {})); }},
    {"MervaleIniFileOpen", kNoSlot, [](int32_t*) { MervaleIniFileOpen({}, {}); }},
    // Input.h
    {"QInputCreate", kNoSlot, [](int32_t*) { Drop(QInputCreate({}, {}, {}, {}, {}, {}, {})); }},
    // KDQFile.h
    {"KDQFileReaderCreate", kRefused, [](int32_t* e) { Drop(KDQFileReaderCreate({}, {}, {}, {}, e)); }},
    {"KDQFileWriterCreate", kRefused, [](int32_t* e) { Drop(KDQFileWriterCreate({}, {}, {}, {}, e)); }},
    {"KDQFileWriterFinish", kRefused, [](int32_t* e) { KDQFileWriterFinish({}, e); }},
    {"KDQFileWriterDiscard", kNoSlot, [](int32_t*) { KDQFileWriterDiscard({}); }},
    {"KDQFileConvert", kRefused, [](int32_t* e) { KDQFileConvert({}, {}, {}, {}, {}, {}, {}, e); }},
    {"KDQFileGetDependencies", kRefused, [](int32_t* e) { KDQFileGetDependencies({}, {}, {}, {}, e); }},
    {"KDQFileGetDependenciesRecursive", kRefused, [](int32_t* e) { KDQFileGetDependenciesRecursive({}, {}, {}, {}, e); }},
    // ModelIO.h
    {"SimFrameLoadVRML", kRefused, [](int32_t* e) { SimFrameLoadVRML({}, {}, e); }},
    {"SimFrameSaveVRML", kRefused, [](int32_t* e) { SimFrameSaveVRML({}, {}, {}, e); }},
    {"SimFrameLoadOBJ", kRefused, [](int32_t* e) { SimFrameLoadOBJ({}, {}, {}, e); }},
    {"SimFrameLoadMVOBJ", kRefused, [](int32_t* e) { SimFrameLoadMVOBJ({}, {}, {}, {}, {}, e); }},
    {"SimFrameSaveMVOBJ", kRefused, [](int32_t* e) { SimFrameSaveMVOBJ({}, {}, {}, e); }},
    {"SimFrameLoadMVGEOOBJ", kRefused, [](int32_t* e) { SimFrameLoadMVGEOOBJ({}, {}, {}, {}, e); }},
    {"SimFrameSaveMVGEOOBJ", kRefused, [](int32_t* e) { SimFrameSaveMVGEOOBJ({}, {}, {}, e); }},
    {"SimFrameLoadSKP", kRefused, [](int32_t* e) { SimFrameLoadSKP({}, {}, {}, {}, e); }},
    // Physics.h
    {"ProfilePolarHydroFoilCalcCoefficients", kNoSlot, [](int32_t*) { ProfilePolarHydroFoilCalcCoefficients({}, {}, {}, {}, {}, {}, {}, {}, {}, {}); }},
    {"ProfilePolarSailCalcCoefficients", kNoSlot, [](int32_t*) { ProfilePolarSailCalcCoefficients({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}); }},
    // Q3D.h
    {"Q3DGetFormatDesc", kNoSlot, [](int32_t*) { Q3DGetFormatDesc({}, {}); }},
    {"_Q3DDispModeToStr", kNoSlot, [](int32_t*) { _Q3DDispModeToStr({}, {}); }},
    {"Q3DShaderModelToVersions", kNoSlot, [](int32_t*) { Q3DShaderModelToVersions({}, {}, {}); }},
    {"Q3DShaderModelToStr", kNoSlot, [](int32_t*) { Q3DShaderModelToStr({}, {}); }},
    // Q3DLayer.h
    {"Q3DCreate", kNoSlot, [](int32_t*) { Drop(Q3DCreate({}, {}, {}, {}, {}, {}, {})); }},
    {"Q3DGetAdapterCount", kNoSlot, [](int32_t*) { Q3DGetAdapterCount({}); }},
    {"Q3DGetAdapter", kNoSlot, [](int32_t*) { Q3DGetAdapter({}, {}); }},
    {"Q3DGetSupportedAdapterCount", kNoSlot, [](int32_t*) { Q3DGetSupportedAdapterCount({}); }},
    {"Q3DGetSupportedAdapter", kNoSlot, [](int32_t*) { Q3DGetSupportedAdapter({}, {}); }},
    {"Q3DReadSettings", kNoSlot, [](int32_t*) { Q3DReadSettings({}, {}, {}, {}); }},
    {"Q3DWriteSettings", kRefused, [](int32_t* e) { Q3DWriteSettings({}, {}, {}, reinterpret_cast<uint32_t*>(e)); }},
    {"Q3DAdapterGetName", kNoSlot, [](int32_t*) { Q3DAdapterGetName({}, {}); }},
    {"Q3DAdapterGetReasonUnsupported", kNoSlot, [](int32_t*) { Q3DAdapterGetReasonUnsupported({}); }},
    {"Q3DAdapterGetShaderModel", kNoSlot, [](int32_t*) { Q3DAdapterGetShaderModel({}); }},
    {"Q3DAdapterGetDeviceType", kNoSlot, [](int32_t*) { Q3DAdapterGetDeviceType({}); }},
    {"Q3DAdapterGetHeadCount", kNoSlot, [](int32_t*) { Q3DAdapterGetHeadCount({}); }},
    {"Q3DAdapterGetHead", kNoSlot, [](int32_t*) { Q3DAdapterGetHead({}, {}); }},
    {"Q3DAdapterHeadGetName", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetName({}, {}, {}); }},
    {"Q3DAdapterHeadGetVideoMemory", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetVideoMemory({}); }},
    {"Q3DAdapterHeadGetLocalVideoMemory", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetLocalVideoMemory({}); }},
    {"Q3DAdapterHeadGetNonLocalVideoMemory", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetNonLocalVideoMemory({}); }},
    {"Q3DAdapterHeadGetTextureMemory", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetTextureMemory({}); }},
    {"Q3DAdapterHeadGetModeCount", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetModeCount({}); }},
    {"Q3DAdapterHeadGetMode", kNoSlot, [](int32_t*) { Q3DAdapterHeadGetMode({}, {}, {}); }},
    {"Q3DAdapterHeadFindClosestMode", kNoSlot, [](int32_t*) { Q3DAdapterHeadFindClosestMode({}, {}); }},
    {"Q3DSetWindowHost", kNoSlot, [](int32_t*) { Q3DSetWindowHost(static_cast<KvQ3DWindowHost*>(nullptr)); }},
    {"Q3DPickedFaceArrayClear", kNoSlot, [](int32_t*) { Q3DPickedFaceArrayClear({}); }},
    {"Q3DPickedFaceArrayGetCount", kNoSlot, [](int32_t*) { Q3DPickedFaceArrayGetCount({}); }},
    {"Q3DPickedFaceArrayGetFace", kNoSlot, [](int32_t*) { Q3DPickedFaceArrayGetFace({}, {}); }},
    {"Q3DPickedFaceArraySetCount", kNoSlot, [](int32_t*) { Q3DPickedFaceArraySetCount({}, {}); }},
    // Sim.h
    {"SimFrameCreate", kNoSlot, [](int32_t*) { Drop(SimFrameCreate({}, {}, {})); }},
    {"SimGlobalFrameCreate", kNoSlot, [](int32_t*) { Drop(SimGlobalFrameCreate({}, {}, {}, {}, {})); }},
    {"SimGeoToGlobal2", kNoSlot, [](int32_t*) { SimGeoToGlobal2({}, {}); }},
    {"SimGeoToGlobal3", kNoSlot, [](int32_t*) { SimGeoToGlobal3({}, {}); }},
    {"SimGlobalToGeo", kNoSlot, [](int32_t*) { SimGlobalToGeo({}, {}); }},
    {"SimMatrixCreateHorToGlb", kNoSlot, [](int32_t*) { SimMatrixCreateHorToGlb({}, {}); }},
    {"SimFrameGetFrameCount", kNoSlot, [](int32_t*) { SimFrameGetFrameCount({}); }},
    {"SimFrameGetVisualCount", kNoSlot, [](int32_t*) { SimFrameGetVisualCount({}); }},
    {"SimFrameGetFaceCount", kNoSlot, [](int32_t*) { SimFrameGetFaceCount({}, {}); }},
    {"SimFrameGetVerticesCount", kNoSlot, [](int32_t*) { SimFrameGetVerticesCount({}, {}); }},
    {"SimFrameGetMaterialCount", kNoSlot, [](int32_t*) { SimFrameGetMaterialCount({}); }},
    {"SimFrameInvertFaceOrientation", kNoSlot, [](int32_t*) { SimFrameInvertFaceOrientation({}); }},
    {"SimFrameMerge1", kNoSlot, [](int32_t*) { SimFrameMerge1({}, {}, {}); }},
    {"SimFrameMerge", kNoSlot, [](int32_t*) { SimFrameMerge({}); }},
    {"SimFrameOptimize", kNoSlot, [](int32_t*) { SimFrameOptimize({}, {}, {}, {}); }},
    {"SimFrameScale", kNoSlot, [](int32_t*) { SimFrameScale({}, {}); }},
    {"SimFrameTransform", kNoSlot, [](int32_t*) { SimFrameTransform({}, {}); }},
    {"SimIsValidMassInertia", kNoSlot, [](int32_t*) { SimIsValidMassInertia({}, {}); }},
    {"SimManagerCreate", kNoSlot, [](int32_t*) { Drop(SimManagerCreate({}, {}, {}, {}, {}, {}, {})); }},
    {"SimSceneCreate", kNoSlot, [](int32_t*) { Drop(SimSceneCreate({}, {}, {}, {}, {}, {}, {}, {})); }},
    {"SimDesignTrackerCreate", kNoSlot, [](int32_t*) { Drop(SimDesignTrackerCreate({})); }},
    {"SimGlobalTrackerCreate", kNoSlot, [](int32_t*) { Drop(SimGlobalTrackerCreate({})); }},
    {"SimCameraCreate", kNoSlot, [](int32_t*) { Drop(SimCameraCreate({})); }},
    {"SimWindowCreate", kNoSlot, [](int32_t*) { Drop(SimWindowCreate({}, {})); }},
    {"SimDesignToolsCreate", kNoSlot, [](int32_t*) { Drop(SimDesignToolsCreate({})); }},
    // SimDsgnMesh.h
    {"SimDsgnMeshVisualCreate", kNoSlot, [](int32_t*) { Drop(SimDsgnMeshVisualCreate({})); }},
    {"SimDsgnMeshVisualCreateFromFile", kRefused, [](int32_t* e) { Drop(SimDsgnMeshVisualCreateFromFile({}, {}, e)); }},
    {"DynCastCSimDsgnMeshVisual", kNoSlot, [](int32_t*) { DynCastCSimDsgnMeshVisual({}); }},
    // SimMesh.h
    {"SimMeshVisualCreate", kRefused, [](int32_t* e) { Drop(SimMeshVisualCreate({}, {}, e)); }},
    // SimScenery.h
    {"SimSceneryCreate", kNoSlot, [](int32_t*) { Drop(SimSceneryCreate({})); }},
    {"SimSceneryLoadFileHeader", kRefused, [](int32_t* e) { SimSceneryLoadFileHeader({}, {}, {}, e); }},
    // bitmap/ImageFiles.h
    {"BmpLoadHeader", kRefused, [](int32_t* e) { BmpLoadHeader({}, {}, {}, e); }},
    {"BmpLoad", kRefused, [](int32_t* e) { BmpLoad({}, {}, {}, {}, {}, {}, {}, {}, {}, e); }},
    {"BmpSave", kRefused, [](int32_t* e) { BmpSave({}, {}, {}, {}, {}, {}, {}, e); }},
    {"BmpLoaderCreate", kRefused, [](int32_t* e) { Drop(BmpLoaderCreate({}, {}, {}, {}, {}, e)); }},
    {"BmpLoaderRead", kRefused, [](int32_t* e) { BmpLoaderRead({}, {}, {}, {}, e); }},
    {"BmpSaverCreate", kRefused, [](int32_t* e) { Drop(BmpSaverCreate({}, {}, {}, {}, {}, {}, e)); }},
    {"BmpSaverWrite", kRefused, [](int32_t* e) { BmpSaverWrite({}, {}, {}, {}, e); }},
    {"BmpSaverFinish", kRefused, [](int32_t* e) { BmpSaverFinish({}, e); }},
    // bitmap/ImageScaling.h
    {"ImageScale", kNoSlot, [](int32_t*) { ImageScale({}, {}, {}, {}, {}, {}, {}, {}); }},
    {"ImageScale_A8R8G8B8", kNoSlot, [](int32_t*) { ImageScale_A8R8G8B8({}, {}, {}, {}, {}, {}); }},
    // bitmap/PixelFormats.h
    {"PaletteSwap", kNoSlot, [](int32_t*) { PaletteSwap({}, {}, {}); }},
    {"BmpSurfaceDescCreate", kRefused, [](int32_t* e) { BmpSurfaceDescCreate({}, {}, {}, e); }},
    // foundation/AngleText.h
    {"_AngleToStr1", kNoSlot, [](int32_t*) { _AngleToStr1({}, {}, {}, {}, {}, {}, {}, {}); }},
    {"_AngleToStr2", kNoSlot, [](int32_t*) { _AngleToStr2({}, {}, {}, {}, {}); }},
    {"StrToAngleTry", kNoSlot, [](int32_t*) { StrToAngleTry({}, {}, {}, {}, {}, {}); }},
    // foundation/Angles.h
    {"ReduceAngleFF", kNoSlot, [](int32_t*) { ReduceAngleFF({}, {}); }},
    {"ReduceAngleDD", kNoSlot, [](int32_t*) { ReduceAngleDD({}, {}); }},
    {"Angle_f2_f2", kNoSlot, [](int32_t*) { Angle_f2_f2({}, {}); }},
    {"Angle_d2_d2", kNoSlot, [](int32_t*) { Angle_d2_d2({}, {}); }},
    {"Angle_f2_f", kNoSlot, [](int32_t*) { Angle_f2_f({}, {}); }},
    {"Angle_d2_d", kNoSlot, [](int32_t*) { Angle_d2_d({}, {}); }},
    {"Angle_f_f2", kNoSlot, [](int32_t*) { Angle_f_f2({}, {}); }},
    {"Angle_d_d2", kNoSlot, [](int32_t*) { Angle_d_d2({}, {}); }},
    {"AngleAbs_f2_f2", kNoSlot, [](int32_t*) { AngleAbs_f2_f2({}, {}); }},
    {"AngleAbs_d2_d2", kNoSlot, [](int32_t*) { AngleAbs_d2_d2({}, {}); }},
    {"AngleAbs_f2_f", kNoSlot, [](int32_t*) { AngleAbs_f2_f({}, {}); }},
    {"AngleAbs_d2_d", kNoSlot, [](int32_t*) { AngleAbs_d2_d({}, {}); }},
    {"AngleAbsNormalized_f2_f2", kNoSlot, [](int32_t*) { AngleAbsNormalized_f2_f2({}, {}); }},
    {"AngleAbsNormalized_d2_d2", kNoSlot, [](int32_t*) { AngleAbsNormalized_d2_d2({}, {}); }},
    {"AngleAbsNormalized_f2_f", kNoSlot, [](int32_t*) { AngleAbsNormalized_f2_f({}, {}); }},
    {"AngleAbsNormalized_d2_d", kNoSlot, [](int32_t*) { AngleAbsNormalized_d2_d({}, {}); }},
    {"AngleAbsNormalized_f3_f3", kNoSlot, [](int32_t*) { AngleAbsNormalized_f3_f3({}, {}); }},
    {"AngleAbsNormalized_d3_d3", kNoSlot, [](int32_t*) { AngleAbsNormalized_d3_d3({}, {}); }},
    // foundation/Application.h
    {"InitApplication", kNoSlot, [](int32_t*) { InitApplication({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}); }},
    {"ActivateWindowSetHook", kNoSlot, [](int32_t*) { ActivateWindowSetHook({}, {}); }},
    {"SystemColorsSetHooks", kNoSlot, [](int32_t*) { SystemColorsSetHooks({}, {}, {}); }},
    // foundation/CrashLog.h
    {"ExceptionReportGenerate", kNoSlot, [](int32_t*) { ExceptionReportGenerate({}, {}); }},
    {"SetExceptionLogFileName", kNoSlot, [](int32_t*) { SetExceptionLogFileName({}); }},
    {"SetExceptionLogMailAddress", kNoSlot, [](int32_t*) { SetExceptionLogMailAddress({}); }},
    // foundation/Dates.h
    {"_DayToStr", kNoSlot, [](int32_t*) { _DayToStr({}, {}); }},
    {"_DayToStrShort", kNoSlot, [](int32_t*) { _DayToStrShort({}, {}); }},
    {"_MonthToStr", kNoSlot, [](int32_t*) { _MonthToStr({}, {}); }},
    {"_MonthToStrShort", kNoSlot, [](int32_t*) { _MonthToStrShort({}, {}); }},
    {"GetDateOrder", kNoSlot, [](int32_t*) { GetDateOrder({}); }},
    // foundation/Desktop.h
    {"MessageBoxSetHook", kNoSlot, [](int32_t*) { MessageBoxSetHook({}, {}); }},
    // foundation/Directories.h
    {"DirCreate", kRefused, [](int32_t* e) { DirCreate({}, e); }},
    {"_DirCreateUnique", kRefused, [](int32_t* e) { _DirCreateUnique({}, {}, {}, e); }},
    {"DirDelete", kRefused, [](int32_t* e) { DirDelete({}, e); }},
    {"DirDeleteTree", kRefused, [](int32_t* e) { DirDeleteTree({}, {}, {}, {}, e); }},
    {"FileFindFirst", kRefused, [](int32_t* e) { FileFindFirst({}, {}, {}, e); }},
    {"FileFindNext", kRefused, [](int32_t* e) { FileFindNext({}, {}, e); }},
    {"FileFindClose", kNoSlot, [](int32_t*) { FileFindClose({}); }},
    {"FindDirs", kNoSlot, [](int32_t*) { FindDirs({}, {}); }},
    {"FindFilesEx", kNoSlot, [](int32_t*) { FindFilesEx({}, {}, {}, {}, {}, {}, {}); }},
    {"FindFiles", kNoSlot, [](int32_t*) { FindFiles({}, {}, {}, {}); }},
    {"_GetTempDir", kNoSlot, [](int32_t*) { _GetTempDir({}); }},
    {"_PathGetLongName", kRefused, [](int32_t* e) { _PathGetLongName({}, {}, e); }},
    {"_PathGetShortName", kRefused, [](int32_t* e) { _PathGetShortName({}, {}, e); }},
    {"DiskGetFreeSpace", kRefused, [](int32_t* e) { DiskGetFreeSpace({}, {}, {}, {}, e); }},
    {"BackupCreate", kRefused, [](int32_t* e) { BackupCreate({}, e); }},
    {"BackupRestore", kRefused, [](int32_t* e) { BackupRestore({}, e); }},
    {"BackupDelete", kRefused, [](int32_t* e) { BackupDelete({}, e); }},
    // foundation/Exceptions.h
    {"ExceptionHandlerShowException", kNoSlot, [](int32_t*) { ExceptionHandlerShowException({}, {}); }},
    {"ExceptionHandlerAddFromSEH", kNoSlot, [](int32_t*) { ExceptionHandlerAddFromSEH({}, {}); }},
    {"ExceptionHandlerAddRecord", kNoSlot, [](int32_t*) { ExceptionHandlerAddRecord({}, {}, {}); }},
    // foundation/Files.h
    {"FileCreate", kRefused, [](int32_t* e) { FileCreate({}, {}, {}, {}, {}, e); }},
    {"FileClose", kRefused, [](int32_t* e) { FileClose({}, e); }},
    {"FileRead", kRefused, [](int32_t* e) { FileRead({}, {}, {}, {}, {}, e); }},
    {"FileWrite", kRefused, [](int32_t* e) { FileWrite({}, {}, {}, {}, {}, e); }},
    {"FileSeek", kRefused, [](int32_t* e) { FileSeek({}, {}, {}, {}, e); }},
    {"FileSetEOF", kRefused, [](int32_t* e) { FileSetEOF({}, e); }},
    {"FileFlushBuffers", kRefused, [](int32_t* e) { FileFlushBuffers({}, e); }},
    {"FileGetSize", kRefused, [](int32_t* e) { FileGetSize({}, e); }},
    {"FileGetSize_F", kRefused, [](int32_t* e) { FileGetSize_F({}, e); }},
    {"FileGetAttributes", kRefused, [](int32_t* e) { FileGetAttributes({}, e); }},
    {"FileSetAttributes", kRefused, [](int32_t* e) { FileSetAttributes({}, {}, e); }},
    {"FileGetTimeUTC", kRefused, [](int32_t* e) { FileGetTimeUTC({}, {}, {}, {}, e); }},
    {"FileSetTimeUTC", kRefused, [](int32_t* e) { FileSetTimeUTC({}, {}, {}, {}, e); }},
    {"FileGetTimeUTC_F", kRefused, [](int32_t* e) { FileGetTimeUTC_F({}, {}, {}, {}, e); }},
    {"FileSetTimeUTC_F", kRefused, [](int32_t* e) { FileSetTimeUTC_F({}, {}, {}, {}, e); }},
    {"FileGetTimeCreated", kRefused, [](int32_t* e) { FileGetTimeCreated({}, e); }},
    {"FileGetTimeModified", kRefused, [](int32_t* e) { FileGetTimeModified({}, e); }},
    {"FileDelete", kRefused, [](int32_t* e) { FileDelete({}, e); }},
    {"FileMove", kRefused, [](int32_t* e) { FileMove({}, {}, {}, e); }},
    {"FileSetReadOnly", kRefused, [](int32_t* e) { FileSetReadOnly({}, {}, e); }},
    {"_FileCreateUnique", kRefused, [](int32_t* e) { _FileCreateUnique({}, {}, {}, e); }},
    {"FileGetChecksum32", kRefused, [](int32_t* e) { FileGetChecksum32({}, e); }},
    {"FileGetChecksum64", kRefused, [](int32_t* e) { FileGetChecksum64({}, e); }},
    {"FileCopyEx", kRefused, [](int32_t* e) { FileCopyEx({}, {}, {}, {}, {}, {}, {}, {}, e); }},
    {"FileCopy", kRefused, [](int32_t* e) { FileCopy({}, {}, {}, {}, {}, {}, e); }},
    {"FileReadText", kRefused, [](int32_t* e) { FileReadText({}, {}, {}, e); }},
    {"FileWriteText", kRefused, [](int32_t* e) { FileWriteText({}, {}, {}, {}, e); }},
    // foundation/Geometry.h
    {"DistToLineSegment_f", kNoSlot, [](int32_t*) { DistToLineSegment_f({}, {}, {}, {}); }},
    {"DistToLineSegment_d", kNoSlot, [](int32_t*) { DistToLineSegment_d({}, {}, {}, {}); }},
    {"IntersectLinesF", kNoSlot, [](int32_t*) { IntersectLinesF({}, {}, {}, {}, {}); }},
    {"IntersectLinesD", kNoSlot, [](int32_t*) { IntersectLinesD({}, {}, {}, {}, {}); }},
    {"IntersectLineAndPlaneF", kNoSlot, [](int32_t*) { IntersectLineAndPlaneF({}, {}, {}, {}, {}, {}); }},
    {"IntersectLineAndPlaneD", kNoSlot, [](int32_t*) { IntersectLineAndPlaneD({}, {}, {}, {}, {}, {}); }},
    // foundation/Languages.h
    {"LanguageIDToLanguage", kNoSlot, [](int32_t*) { LanguageIDToLanguage({}); }},
    {"StrToLanguage", kNoSlot, [](int32_t*) { StrToLanguage({}); }},
    // foundation/Memory.h
    {"MemMgrFree", kNoSlot, [](int32_t*) { MemMgrFree({}); }},
    {"MemMgrRealloc", kNoSlot, [](int32_t*) { MemMgrFree(MemMgrRealloc({}, {})); }},
    {"ObjectDelete", kNoSlot, [](int32_t*) { ObjectDelete({}); }},
    // foundation/Processes.h
    {"RunAndWait", kRefused, [](int32_t* e) { RunAndWait({}, {}, {}, {}, {}, {}, {}, {}, e); }},
    {"ShlExecuteEx", kRefused, [](int32_t* e) { ShlExecuteEx({}, e); }},
    {"ShlExecuteDocument", kRefused, [](int32_t* e) { ShlExecuteDocument({}, {}, {}, e); }},
    {"ShlExecuteFile", kRefused, [](int32_t* e) { ShlExecuteFile({}, {}, {}, {}, {}, {}, e); }},
    {"ProcessHandleWait", kNoSlot, [](int32_t*) { ProcessHandleWait({}, {}); }},
    {"ProcessHandleGetExitCode", kNoSlot, [](int32_t*) { ProcessHandleGetExitCode({}); }},
    {"ProcessHandleClose", kNoSlot, [](int32_t*) { ProcessHandleClose({}); }},
    {"PipeCreate", kRefused, [](int32_t* e) { PipeCreate({}, {}, {}, {}, e); }},
    {"ShlGetSpecialFolderPath", kNoSlot, [](int32_t*) { ShlGetSpecialFolderPath({}, {}); }},
    {"VersionInfoGetProgVersion", kRefused, [](int32_t* e) { VersionInfoGetProgVersion({}, {}, e); }},
    {"VersionInfoGetProgNameAndVersion", kRefused, [](int32_t* e) { VersionInfoGetProgNameAndVersion({}, {}, {}, e); }},
    // foundation/Progress.h
    {"ProgressStageInit1", kNoSlot, [](int32_t*) { ProgressStageInit1({}, {}, {}, {}, {}, {}); }},
    {"ProgressLoopInit1", kNoSlot, [](int32_t*) { ProgressLoopInit1({}, {}, {}, {}, {}, {}, {}); }},
    {"ProgressStageInit", kNoSlot, [](int32_t*) { ProgressStageInit({}, {}, {}, {}); }},
    {"ProgressStageNext", kNoSlot, [](int32_t*) { ProgressStageNext({}, {}, {}); }},
    {"ProgressLoopInit", kNoSlot, [](int32_t*) { ProgressLoopInit({}, {}, {}, {}, {}); }},
    {"ProgressLoopNext", kNoSlot, [](int32_t*) { ProgressLoopNext({}); }},
    {"ProgressCall", kAccepted, [](int32_t* e) { ProgressCall({}, {}, {}, e); }},
    // foundation/Registry.h
    {"_GetUserGUID", kNoSlot, [](int32_t*) { _GetUserGUID({}, {}); }},
    // foundation/Sounds.h
    {"SoundCreate1", kRefused, [](int32_t* e) { Drop(SoundCreate1({}, e)); }},
    {"SoundLoadFromFile", kRefused, [](int32_t* e) { SoundLoadFromFile({}, {}, e); }},
    {"SoundPlay", kNoSlot, [](int32_t*) { SoundPlay({}); }},
    {"SoundSetEnabled", kNoSlot, [](int32_t*) { SoundSetEnabled({}, {}); }},
    {"SoundIsEnabled", kNoSlot, [](int32_t*) { SoundIsEnabled({}); }},
    // foundation/StringLists.h
    {"StrWListAdd", kNoSlot, [](int32_t*) { StrWListAdd({}, {}, {}); }},
    {"StrWListClear", kNoSlot, [](int32_t*) { StrWListClear({}); }},
    {"StrWListGetCount", kNoSlot, [](int32_t*) { StrWListGetCount({}); }},
    {"StrWListGetStr", kNoSlot, [](int32_t*) { StrWListGetStr({}, {}); }},
    {"StrWListGetText", kNoSlot, [](int32_t*) { StrWListGetText({}, {}); }},
    {"StrWListSetText", kNoSlot, [](int32_t*) { StrWListSetText({}, {}); }},
    // foundation/Strings.h
    {"StrWCreate", kNoSlot, [](int32_t*) { StrWDelete(StrWCreate({}, {})); }},
    {"StrWDelete", kNoSlot, [](int32_t*) { StrWDelete({}); }},
    // foundation/SystemInfo.h
    {"GetCPUInfo", kNoSlot, [](int32_t*) { GetCPUInfo({}); }},
    {"GetWindowsVersion", kNoSlot, [](int32_t*) { GetWindowsVersion({}); }},
    {"DXGetVersionViaDXDiag", kNoSlot, [](int32_t*) { DXGetVersionViaDXDiag({}, {}, {}); }},
    // foundation/Text.h
    {"MultiByteToUnicode", kNoSlot, [](int32_t*) { MultiByteToUnicode({}, {}, {}, {}, {}); }},
    {"MultiByteToUnicode_GetBufSize", kNoSlot, [](int32_t*) { MultiByteToUnicode_GetBufSize({}, {}, {}); }},
    {"UnicodeToMultiByte", kNoSlot, [](int32_t*) { UnicodeToMultiByte({}, {}, {}, {}, {}, {}); }},
    {"UnicodeToMultiByte_GetBufSize", kNoSlot, [](int32_t*) { UnicodeToMultiByte_GetBufSize({}, {}, {}, {}); }},
    {"StrCapitalizeFirstChars", kNoSlot, [](int32_t*) { StrCapitalizeFirstChars({}, {}); }},
    {"StrFindTrailingNumber", kNoSlot, [](int32_t*) { StrFindTrailingNumber({}, {}); }},
    {"StrCompareByTrailingNumber", kNoSlot, [](int32_t*) { StrCompareByTrailingNumber({}, {}); }},
    {"_SizeToStr1", kNoSlot, [](int32_t*) { _SizeToStr1({}, {}, {}, {}, {}, {}, {}); }},
    {"_SizeToStr2", kNoSlot, [](int32_t*) { _SizeToStr2({}, {}, {}, {}, {}, {}); }},
    {"_SizeToStr3", kNoSlot, [](int32_t*) { _SizeToStr3({}, {}, {}); }},
    // foundation/Threads.h
    {"ThreadIDGetName", kNoSlot, [](int32_t*) { ThreadIDGetName({}, {}); }},
    {"DbgExceptionThreadCreate", kNoSlot, [](int32_t*) { Drop(DbgExceptionThreadCreate({})); }},
    {"DbgExceptionThreadRaise", kNoSlot, [](int32_t*) { DbgExceptionThreadRaise({}, {}, {}); }},
    // foundation/Units.h
    {"UnitConvertD", kNoSlot, [](int32_t*) { UnitConvertD({}, {}, {}, {}, {}); }},
    {"UnitConvertF", kNoSlot, [](int32_t*) { UnitConvertF({}, {}, {}, {}, {}); }},
    {"StrToUnit", kNoSlot, [](int32_t*) { StrToUnit({}); }},
    {"_UnitToStr", kNoSlot, [](int32_t*) { _UnitToStr({}, {}); }},
    {"GetDisplayValue", kNoSlot, [](int32_t*) { GetDisplayValue({}, {}, {}, {}, {}); }},
    {"FormatDistance", kNoSlot, [](int32_t*) { FormatDistance({}, {}, {}, {}, {}); }},
};

class HostNullArguments : public testing::TestWithParam<NullCall> {
protected:
    void SetUp() override { MvLibInitialize(nullptr, "Korvanel.dll"); }
    void TearDown() override { MvLibFinalize(); }
};

// The call, with the library's exception taken as an answer; true when it threw.
bool CallCatching(const NullCall& call, int32_t* error) {
    try {
        call.call(error);
        return false;
    } catch (const CException&) {
        return true;
    }
}

TEST_P(HostNullArguments, NullErrorSlotToo) { CallCatching(GetParam(), nullptr); }

TEST_P(HostNullArguments, ErrorSlotTellsWhy) {
    if (GetParam().reports != kRefused)
        GTEST_SKIP() << "nothing to refuse";
    int32_t error = 0;
    if (!CallCatching(GetParam(), &error)) {
        EXPECT_NE(error, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, HostNullArguments, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<NullCall>& info) { return std::string(info.param.name); });

// Nulls beside valid arguments: a readable file with a null error slot, and the grid operations
// that take a file.
TEST(HostNullBesideValid, FilesOpenWithoutAnErrorSlotAndGridsRefuseANullFile) {
    MvLibInitialize(nullptr, "Korvanel.dll");
    std::string pattern = (std::filesystem::temp_directory_path() / "kvnull-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data());
    auto pathOf = [&](const std::string& name) {
        const std::string text = root + "/" + name;
        const std::u16string wide(text.begin(), text.end());
        return StrWCreate(wide.c_str(), int32_t(wide.size()));
    };
    StrW* kdq = pathOf("a.kdq");
    KvKDQFileWriter* writer = KDQFileWriterCreate(kdq, 0, nullptr, 0, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(KDQFileWriterFinish(writer, nullptr));
    ObjectDelete(reinterpret_cast<KvObject*>(writer));
    KvKDQFileReader* reader = KDQFileReaderCreate(kdq, false, nullptr, 0, nullptr);
    EXPECT_NE(reader, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(reader));

    std::ofstream(root + "/g.hdr") << "ncols 1\nnrows 1\nxllcorner 4\nyllcorner 52\ncellsize 0.0025\nbyteorder LSBFIRST\n";
    std::ofstream(root + "/g.flt", std::ios::binary) << std::string(4, '\0');
    StrW* hdr = pathOf("g.hdr");
    KvGridFile* file = GridFileCreate(hdr, 0, nullptr);
    EXPECT_NE(file, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(file));

    IFloatGrid* grid = KvInterfaceOf<IFloatGrid>(FloatGridCreate());
    IDEM* dem = KvInterfaceOf<IDEM>(DEMCreate());
    int32_t error = 0;
    grid->LoadFromGridFile(nullptr, nullptr, &error);
    EXPECT_EQ(error, 0xc);
    error = 0;
    dem->LoadFromGridFile(nullptr, nullptr, &error);
    EXPECT_EQ(error, 0xc);
    grid->LoadFromGridFile(nullptr, nullptr, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(static_cast<CObject*>(grid)));
    ObjectDelete(reinterpret_cast<KvObject*>(static_cast<CObject*>(dem)));
    StrWDelete(kdq);
    StrWDelete(hdr);
    std::filesystem::remove_all(root);
    MvLibFinalize();
}

} // namespace
