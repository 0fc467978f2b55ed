// The reviewed text of a boat with every underwater, steering, propulsion and anchor part: two hulls
// (the second without hydro mesh), the five keel kinds, two rudders (one with blade and tiller
// extension), two wheels, a crossbar with its extension, a screw unit with hydrofoil and meshes on
// unit, engine and propeller, and an anchor. Each key was checked against the part tables of the
// design file; values are exact in binary, or printed as the writer prints a float. The engine and
// the propeller carry GUIDs of their own (0x22, 0x23), which a load replaces with the unit's (0x20).
#pragma once

// Holds a whole boat as one text-form design, where nesting gives ownership: a count or Has flag
// stands before the child objects it announces, so adding or removing a part means changing both.
// Object names number each class through the whole text, as in CDsgnMesh1 to CDsgnMesh9 across all
// owners, and ClippingPlaneFrame uses these names to point at an enclosing or earlier object, or 0
// for none. The daggerboard repeats PosDelta and PosRel0, and the leeboard PosRel0, with equal
// values that must change together. Bracketed array sizes match their items: the port hull's six
// indices form two triangles over four vertices.
inline constexpr char kDsgnUnderwaterBoatText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ SDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {B0A7D516-0002-4002-8304-05060708090A};
BoatVersion: version = 1.0.0.0;
ShipType: int32 = 1;
Names: str[9] = "Underwater", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
ProductID: uint32 = 29;
object CDsgnBoat1: CDsgnBoat {
  GUID: guid = {00000001-0000-4000-8000-000000000000};
  Name: str = "Underwater";
  Pos0: double3 = (0, 0, 0);
  PosDelta: float3 = (0, 0, 0);
  PosRel0: float = 0;
  R0: float3 = (0, 0, 0);
  RMax: float3 = (0, 0, 0);
  RMin: float3 = (0, 0, 0);
  MassPointCount: int32 = 0;
  State0Z: float = 0;
  State0Rx: float = 0;
  State0Ry: float = 0;
  Mass: float = 0;
  Inertia: float3 = (0, 0, 0);
  CG: float3 = (0, 0, 0);
  CtrlRudderSensDsgn: float = 0.699999988;
  SndHorn: filelink = <>;
  RightMomentFactor: float = 1;
  RaceClass: int32 = 0;
  MeshCount: int32 = 0;
  ColSphereCount: int32 = 0;
  Material: int32 = 0;
  HasAnchor: bool = true;
  object CDsgnAnchor1: CDsgnAnchor {
    GUID: guid = {00000010-0000-4000-8000-000000000000};
    Name: str = "Anchor";
    Pos0: double3 = (4, 0, 0.5);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 12;
    Position: float3 = (4, 0, 0.5);
    FaceCount: int32 = 6;
    Radius: float = 0.0078125;
    EFactor: float = 1.5;
    MatE: float = 250000000;
    MatName: str = "Chain";
    MatStrainMax: float = 0.125;
    MatStressMax: float = 200000000;
    TextureFileName: filelink = <rope.tga>;
    TextureRepeat: float = 2.5;
    PosBoat: float3 = (3.5, 0, 0.25);
    MeshCount: int32 = 1;
    object CDsgnMesh1: CDsgnMesh {
      Name: str = "Fluke";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
  }
  HasPropulsionUnit: bool = true;
  object CDsgnSimpleScrewUnit1: CDsgnSimpleScrewUnit {
    GUID: guid = {00000020-0000-4000-8000-000000000000};
    Name: str = "Outboard";
    Pos0: double3 = (-3.5, 0, -0.25);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0.125, 0);
    RMax: float3 = (0, 0.5, 0.75);
    RMin: float3 = (0, -0.25, -0.75);
    MassPointCount: int32 = 1;
    Mass: float = 20;
    Position: float3 = (-3.5, 0, 0);
    HasSimpleScrewUnitHydroFoil: bool = true;
    object CDsgnHydroFoil1: CDsgnHydroFoil {
      GUID: guid = {00000021-0000-4000-8000-000000000000};
      Name: str = "Leg";
      Pos0: double3 = (0, 0, -0.5);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      ARCorrection: float = 1.5;
      Cd0: float = 0.0078125;
      Cl90: float = 0.25;
      ClippingPlaneFrame: object = CDsgnSimpleScrewUnit1;
      ClippingPlanePos: float3 = (0, 0, -0.125);
      ClippingPlaneNormal: float3 = (0, 0, 1);
      SourceFileName: str = "leg.obj";
      HydroMeshIndices: uint32[3] = 0, 1, 2;
      HydroMeshVertices: float3[3] = (0, 0, 0), (0.25, 0, -0.5), (0, 0.0625, -0.5);
    }
    MeshCount: int32 = 1;
    object CDsgnMesh2: CDsgnMesh {
      Name: str = "Cowling";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
    object CDsgnSimpleEngine1: CDsgnSimpleEngine {
      GUID: guid = {00000022-0000-4000-8000-000000000000};
      Name: str = "Engine";
      Pos0: double3 = (0, 0, 0.5);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      SndEngine: filelink = <engine.wav>;
      VRMax: float = 300;
      VRMin: float = 80;
      MeshCount: int32 = 1;
      object CDsgnMesh3: CDsgnMesh {
        Name: str = "Block";
        FileName: filelink = <deck.mvmesh>;
        SourceFileName: str = "deck.blend";
      }
      object CDsgnSimpleScrew1: CDsgnSimpleScrew {
        GUID: guid = {00000023-0000-4000-8000-000000000000};
        Name: str = "Propeller";
        Pos0: double3 = (0, 0, -0.625);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        BladeCount: int32 = 3;
        FMax: float = 1500;
        Radius: float = 0.125;
        MeshCount: int32 = 1;
        object CDsgnMesh4: CDsgnMesh {
          Name: str = "Blades";
          FileName: filelink = <deck.mvmesh>;
          SourceFileName: str = "deck.blend";
        }
      }
    }
  }
  HullCount: int32 = 2;
  object CDsgnHull1: CDsgnHull {
    GUID: guid = {00000030-0000-4000-8000-000000000000};
    Name: str = "Port";
    Pos0: double3 = (0, 1.5, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 2;
    Mass: float = 400;
    Position: float3 = (0, 0, -0.25);
    Mass: float = 100;
    Position: float3 = (2, 0, 0);
    ACStatic: float3 = (0.5, 1.25, 0.75);
    HCStatic: float3 = (0.25, 2, 1.5);
    WaterlineXMax: float = 3.5;
    WaterlineXMin: float = -3;
    WaterlineYMax: float = 0.5;
    WaterlineYMin: float = -0.5;
    WaveFieldClipMesh: filelink = <deck.mvmesh>;
    CdAero: float3 = (0.375, 0.875, 1);
    Cw: float = 0.3125;
    SourceFileName: str = "port.obj";
    HydroMeshIndicesHull: uint32[6] = 0, 1, 2, 0, 2, 3;
    HydroMeshVerticesHull: float3[4] = (-3, 0, 0), (3.5, 0, 0), (0, 0.5, -0.5), (0, -0.5, -0.5);
    MeshCount: int32 = 1;
    object CDsgnMesh5: CDsgnMesh {
      Name: str = "Topsides";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
    KeelCount: int32 = 3;
    object CDsgnFixedKeel1: CDsgnFixedKeel {
      GUID: guid = {00000031-0000-4000-8000-000000000000};
      Name: str = "Skeg";
      Pos0: double3 = (-2, 0, -0.5);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      ARCorrection: float = 2.5;
      Cd0: float = 0.0625;
      Cl90: float = 0.5;
      ClippingPlaneFrame: object = CDsgnHull1;
      ClippingPlanePos: float3 = (0, 0, -0.25);
      ClippingPlaneNormal: float3 = (0, 0, 2);
      SourceFileName: str = "skeg.obj";
      HydroMeshIndices: uint32[3] = 0, 1, 2;
      HydroMeshVertices: float3[3] = (0, 0, 0), (0.5, 0, 0), (0, 0, -0.75);
      MeshCount: int32 = 0;
    }
    object CDsgnCantingKeel1: CDsgnCantingKeel {
      GUID: guid = {00000032-0000-4000-8000-000000000000};
      Name: str = "Canter";
      Pos0: double3 = (0.5, 0, -0.25);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      CtrlSensDsgn: float = 0.875;
      Rx0: float = 0.300000012;
      RxMax: float = 0.5;
      RxMin: float = -0.5;
      ARCorrection: float = 2;
      Cd0: float = 0.00499999989;
      Cl90: float = 0.119999997;
      ClippingPlaneFrame: object = 0;
      ClippingPlanePos: float3 = (0, 0, 0);
      ClippingPlaneNormal: float3 = (0, 0, 0);
      SourceFileName: str = "";
      HydroMeshIndices: uint32[0] = ;
      HydroMeshVertices: float3[0] = ;
      MeshCount: int32 = 1;
      object CDsgnMesh6: CDsgnMesh {
        Name: str = "Bulb";
        FileName: filelink = <deck.mvmesh>;
        SourceFileName: str = "deck.blend";
      }
    }
    object CDsgnSwingKeel1: CDsgnSwingKeel {
      GUID: guid = {00000033-0000-4000-8000-000000000000};
      Name: str = "Swinger";
      Pos0: double3 = (1, 0, -0.25);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      Ry0: float = 0.25;
      RyMax: float = 1;
      RyMin: float = -0.125;
      ARCorrection: float = 2;
      Cd0: float = 0.00499999989;
      Cl90: float = 0.119999997;
      ClippingPlaneFrame: object = CDsgnCantingKeel1;
      ClippingPlanePos: float3 = (0, 0, 0);
      ClippingPlaneNormal: float3 = (0, 1, 0);
      SourceFileName: str = "";
      HydroMeshIndices: uint32[0] = ;
      HydroMeshVertices: float3[0] = ;
      MeshCount: int32 = 0;
    }
    RudderCount: int32 = 1;
    object CDsgnRudder1: CDsgnRudder {
      GUID: guid = {00000034-0000-4000-8000-000000000000};
      Name: str = "Port rudder";
      Pos0: double3 = (-3, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      Rz0: float = 0.100000001;
      RzMax: float = 0.600000024;
      RzMin: float = -0.600000024;
      MeshCount: int32 = 1;
      object CDsgnMesh7: CDsgnMesh {
        Name: str = "Stock";
        FileName: filelink = <deck.mvmesh>;
        SourceFileName: str = "deck.blend";
      }
      HasRudderFoil: bool = true;
      object CDsgnRudderFoil1: CDsgnRudderFoil {
        GUID: guid = {00000035-0000-4000-8000-000000000000};
        Name: str = "Blade";
        Pos0: double3 = (0, 0, -0.25);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        RyMax: float = 0;
        RyMin: float = -1.25;
        ARCorrection: float = 3;
        Cd0: float = 0.00499999989;
        Cl90: float = 0.119999997;
        ClippingPlaneFrame: object = CDsgnRudder1;
        ClippingPlanePos: float3 = (0, 0, 0.5);
        ClippingPlaneNormal: float3 = (0, 0, -4);
        SourceFileName: str = "blade.obj";
        HydroMeshIndices: uint32[3] = 0, 2, 1;
        HydroMeshVertices: float3[3] = (0, 0, 0), (0.25, 0, -1), (-0.125, 0, -1);
        MeshCount: int32 = 0;
      }
      HasJoystick: bool = true;
      object CDsgnJoystick1: CDsgnJoystick {
        GUID: guid = {00000036-0000-4000-8000-000000000000};
        Name: str = "Tiller";
        Pos0: double3 = (0.5, 0, 0.5);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 1;
        Mass: float = 1.5;
        Position: float3 = (0.75, 0, 0.5);
        MeshCount: int32 = 0;
      }
    }
    WheelCount: int32 = 2;
    object CDsgnWheel1: CDsgnWheel {
      GUID: guid = {00000037-0000-4000-8000-000000000000};
      Name: str = "Helm";
      Pos0: double3 = (-2.5, 0, 0.5);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0.25, 0, 0);
      RMax: float3 = (1.5, 0, 0);
      RMin: float3 = (-1.5, 0, 0);
      MassPointCount: int32 = 0;
      MeshCount: int32 = 1;
      object CDsgnMesh8: CDsgnMesh {
        Name: str = "Rim";
        FileName: filelink = <deck.mvmesh>;
        SourceFileName: str = "deck.blend";
      }
    }
    object CDsgnWheel2: CDsgnWheel {
      GUID: guid = {00000038-0000-4000-8000-000000000000};
      Name: str = "Spare helm";
      Pos0: double3 = (-2.5, 0.5, 0.5);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      MeshCount: int32 = 0;
    }
  }
  object CDsgnHull2: CDsgnHull {
    GUID: guid = {00000040-0000-4000-8000-000000000000};
    Name: str = "Starboard";
    Pos0: double3 = (0, -1.5, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    ACStatic: float3 = (0, 0, 0);
    HCStatic: float3 = (0, 0, 0);
    WaterlineXMax: float = 0.00999999978;
    WaterlineXMin: float = 0;
    WaterlineYMax: float = 0.00999999978;
    WaterlineYMin: float = 0;
    WaveFieldClipMesh: filelink = <>;
    CdAero: float3 = (0, 0, 0);
    Cw: float = 0.25999999;
    SourceFileName: str = "";
    HydroMeshIndicesHull: uint32[0] = ;
    HydroMeshVerticesHull: float3[0] = ;
    MeshCount: int32 = 0;
    KeelCount: int32 = 2;
    object CDsgnDaggerboard1: CDsgnDaggerboard {
      GUID: guid = {00000041-0000-4000-8000-000000000000};
      Name: str = "Board";
      Pos0: double3 = (0.5, 0, 0);
      PosDelta: float3 = (0, 0, -1.25);
      PosRel0: float = 0.75;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      PosDelta: float3 = (0, 0, -1.25);
      PosRel0: float = 0.75;
      ARCorrection: float = 2;
      Cd0: float = 0.00499999989;
      Cl90: float = 0.375;
      ClippingPlaneFrame: object = 0;
      ClippingPlanePos: float3 = (0, 0, 0);
      ClippingPlaneNormal: float3 = (0, 0, 0);
      SourceFileName: str = "";
      HydroMeshIndices: uint32[0] = ;
      HydroMeshVertices: float3[0] = ;
      MeshCount: int32 = 0;
    }
    object CDsgnLeeboard1: CDsgnLeeboard {
      GUID: guid = {00000042-0000-4000-8000-000000000000};
      Name: str = "Lee";
      Pos0: double3 = (0, -0.25, 0.25);
      PosDelta: float3 = (0, 0, -0.5);
      PosRel0: float = 0.25;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      PosRel0: float = 0.25;
      Ry0: float = -0.5;
      RyMax: float = 0.25;
      RyMin: float = -1;
      ARCorrection: float = 2;
      Cd0: float = 0.00499999989;
      Cl90: float = 0.119999997;
      ClippingPlaneFrame: object = 0;
      ClippingPlanePos: float3 = (0, 0, 0);
      ClippingPlaneNormal: float3 = (0, 0, 0);
      SourceFileName: str = "";
      HydroMeshIndices: uint32[0] = ;
      HydroMeshVertices: float3[0] = ;
      MeshCount: int32 = 0;
    }
    RudderCount: int32 = 1;
    object CDsgnRudder2: CDsgnRudder {
      GUID: guid = {00000043-0000-4000-8000-000000000000};
      Name: str = "Starboard rudder";
      Pos0: double3 = (-3, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      Rz0: float = 0;
      RzMax: float = 0.5;
      RzMin: float = -0.5;
      MeshCount: int32 = 0;
      HasRudderFoil: bool = false;
      HasJoystick: bool = false;
    }
    WheelCount: int32 = 0;
  }
  HasRudderCrossbar: bool = true;
  object CDsgnRudderCrossbar1: CDsgnRudderCrossbar {
    GUID: guid = {00000050-0000-4000-8000-000000000000};
    Name: str = "Crossbar";
    Pos0: double3 = (-3.25, 0, 0.25);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PosRudderAttach: float3 = (0.25, 0, 0.125);
    MeshCount: int32 = 1;
    object CDsgnMesh9: CDsgnMesh {
      Name: str = "Bar";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
    HasJoystick: bool = true;
    object CDsgnJoystick2: CDsgnJoystick {
      GUID: guid = {00000051-0000-4000-8000-000000000000};
      Name: str = "Extension";
      Pos0: double3 = (0, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      MeshCount: int32 = 0;
    }
  }
  HasMast: bool = false;
  HasWaterBallast: bool = false;
  HasJib: bool = false;
  HasGennakerPole: bool = false;
  HasGennaker: bool = false;
  HasAirPTSensor: bool = false;
  HasCompass: bool = false;
  HasEchoSounder: bool = false;
  HasGPS: bool = false;
  HasLog: bool = false;
  HasWindsensor: bool = false;
  HasTraveler: bool = false;
  HasRail: bool = false;
  HasSelfTackingJibCar: bool = false;
  object CDsgnCrew1: CDsgnCrew {
    CrewMemberGroupCount: int32 = 0;
  }
  CylinderCount: int32 = 0;
  HasDualBackstay: bool = false;
  HasForesheetP: bool = false;
  HasForesheetS: bool = false;
  HasSelfTackingJibSheet: bool = false;
  HasGennakerSheetP: bool = false;
  HasGennakerSheetS: bool = false;
  HasMainsheet: bool = false;
  HasSpinnakerSheetP: bool = false;
  HasSpinnakerSheetS: bool = false;
  HasJibStay: bool = false;
  HasBackstay: bool = false;
  RopeCount: int32 = 0;
}
)";
