// The reviewed text of a boat with a rig and no hull: a mast with its visual, a boom bracket with its
// boom (and a boom mesh), a gaff, a sprit, a vane and a spinnaker pole whose gybe-frame GUID is null
// (a load draws one), the mainsail tuner's seven values, a gennaker pole whose start 1.5 lies beyond
// its travel, a rail, cylinders D, B and A on the boat (D without attach frame, A with meshes on
// body and rod) and C on the mast, and a dual backstay whose mast positions are not in height order.
// Each key was checked against the part tables of the design file; values are exact in binary, or
// printed as the writer prints a float.
#pragma once

// This raw string literal is a whole boat design in the text form, and the rig tests both load it
// and compare a saved boat with it. Edits in the tests look lines up by their exact text, so
// indentation, key order and values must stay in step with them. Parts that are referred to by
// name, such as CDsgnMast1 in a cylinder's AttachFrame, stand before the cylinders. PosDelta and
// PosRel0 occur twice in the gennaker pole and the rail, once among the general frame keys and
// once among the part's own, with equal values. A cylinder's two MeshCount keys are for its body,
// then its rod.
inline constexpr char kDsgnRigBoatText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ SDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {B0A7D516-0003-4003-8304-05060708090A};
BoatVersion: version = 1.0.0.0;
ShipType: int32 = 1;
Names: str[9] = "", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
ProductID: uint32 = 29;
object CDsgnBoat1: CDsgnBoat {
  GUID: guid = {00000001-0000-4000-8000-000000000000};
  Name: str = "";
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
  Material: int32 = 1;
  HasAnchor: bool = false;
  HasPropulsionUnit: bool = false;
  HullCount: int32 = 0;
  HasRudderCrossbar: bool = false;
  HasMast: bool = true;
  object CDsgnMast1: CDsgnMast {
    GUID: guid = {00000003-0000-4000-8000-000000000000};
    Name: str = "";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    BendParams0: float3 = (0.25, -0.5, 0.125);
    Cd: float = 1.125;
    Len: float = 12;
    Mass: float = 45;
    RadiusFoot: float2 = (0.0625, 0.0874999985);
    RadiusTop: float2 = (0.03125, 0.0399999991);
    object CDsgnMastVisual1: CDsgnMastVisual {
      Name: str = "Mast";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "mast.blend";
    }
    HasBoomBracket: bool = true;
    object CDsgnBoomBracket1: CDsgnBoomBracket {
      GUID: guid = {00000004-0000-4000-8000-000000000000};
      Name: str = "";
      Pos0: double3 = (0, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      RzMax: float = 1.25;
      RzMin: float = -1.25;
      InertiaAddZ: float = 2.5;
      object CDsgnBoom1: CDsgnBoom {
        GUID: guid = {00000005-0000-4000-8000-000000000000};
        Name: str = "";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        Ry0: float = 0.0625;
        RyMax: float = 0.25;
        RyMin: float = -0.125;
        Cd: float = 0.875;
        Len: float = 4.5;
        Mass: float = 18;
        RadiusStartY: float = 0.0500000007;
        RadiusStartZ: float = 0.0625;
        RadiusEndY: float = 0.03125;
        RadiusEndZ: float = 0.0399999991;
        MeshCount: int32 = 1;
        object CDsgnMesh1: CDsgnMesh {
          Name: str = "BoomMesh";
          FileName: filelink = <deck.mvmesh>;
          SourceFileName: str = "deck.blend";
        }
      }
      HasMainSail: bool = false;
      MeshCount: int32 = 0;
    }
    HasGaff: bool = true;
    object CDsgnGaff1: CDsgnGaff {
      GUID: guid = {00000006-0000-4000-8000-000000000000};
      Name: str = "";
      Pos0: double3 = (0, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      Ry0: float = 0.375;
      MeshCount: int32 = 0;
    }
    HasSprit: bool = true;
    object CDsgnSprit1: CDsgnSprit {
      GUID: guid = {00000007-0000-4000-8000-000000000000};
      Name: str = "";
      Pos0: double3 = (0, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      GaffDistance: float = 0.75;
      GaffPos: float3 = (-1, 0, 0.5);
      MastDistance: float = 1.5;
      MastPos: float3 = (0, 0, 6);
      MeshCount: int32 = 0;
    }
    HasVane: bool = true;
    object CDsgnVane1: CDsgnVane {
      GUID: guid = {00000008-0000-4000-8000-000000000000};
      Name: str = "";
      Pos0: double3 = (0, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      MeshCount: int32 = 0;
    }
    HasSpinnakerPole: bool = true;
    object CDsgnSpinnakerPole1: CDsgnSpinnakerPole {
      GUID: guid = {00000009-0000-4000-8000-000000000000};
      GUIDGybeFrame: guid = {00000000-0000-0000-0000-000000000000};
      Name: str = "";
      Pos0: double3 = (0, 0, 0);
      PosDelta: float3 = (0, 0, 0);
      PosRel0: float = 0;
      R0: float3 = (0, 0, 0);
      RMax: float3 = (0, 0, 0);
      RMin: float3 = (0, 0, 0);
      MassPointCount: int32 = 0;
      RzMax: float = 0.5;
      RzMin: float = -1.5;
      Ry0: float = 0.125;
      Cd: float = 1.25;
      Len: float = 3.5;
      Mass: float = 6;
      RadiusStartY: float = 0.0399999991;
      RadiusStartZ: float = 0.0399999991;
      RadiusEndY: float = 0.0299999993;
      RadiusEndZ: float = 0.0299999993;
      InertiaAddZ: float = 0.75;
      MeshCount: int32 = 0;
      HasSpinnaker: bool = false;
    }
  }
  HasWaterBallast: bool = false;
  HasJib: bool = false;
  HasGennakerPole: bool = true;
  object CDsgnGennakerPole1: CDsgnGennakerPole {
    GUID: guid = {0000000B-0000-4000-8000-000000000000};
    Name: str = "";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (1.5, 0, 0);
    PosRel0: float = 1.5;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    Cd: float = 1.5;
    Len: float = 2.5;
    Mass: float = 4;
    PosDelta: float3 = (1.5, 0, 0);
    PosRel0: float = 1.5;
    RadiusStartY: float = 0.0500000007;
    RadiusStartZ: float = 0.0500000007;
    RadiusEndY: float = 0.0399999991;
    RadiusEndZ: float = 0.0399999991;
    MeshCount: int32 = 0;
  }
  HasGennaker: bool = false;
  HasAirPTSensor: bool = false;
  HasCompass: bool = false;
  HasEchoSounder: bool = false;
  HasGPS: bool = false;
  HasLog: bool = false;
  HasWindsensor: bool = false;
  object CSimMainsailTuner1: CSimMainsailTuner {
    F_Backstay_MastBending: float = 0.5;
    F_BoomMy_BoomRy: float = 0.25;
    F_BoomRy_MastBending: float = 0.125;
    F_BoomRy_TwistAbs: float = 1.5;
    F_Cunningham_CurvatureTop: float = 0.75;
    F_Downhaul_BoomRy: float = 2;
    F_MastBending_CurvatureTop: float = 0.0625;
  }
  HasTraveler: bool = false;
  HasRail: bool = true;
  object CDsgnRail1: CDsgnRail {
    GUID: guid = {0000000C-0000-4000-8000-000000000000};
    Name: str = "";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0.75, 0);
    PosRel0: float = 0.25;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PosDelta: float3 = (0, 0.75, 0);
    PosRel0: float = 0.25;
    CtrlSensDsgn: float = 0.5;
    MeshCount: int32 = 0;
  }
  HasSelfTackingJibCar: bool = false;
  object CDsgnCrew1: CDsgnCrew {
    CrewMemberGroupCount: int32 = 0;
  }
  CylinderCount: int32 = 4;
  object CDsgnCylinder1: CDsgnCylinder {
    GUID: guid = {00000010-0000-4000-8000-000000000000};
    ParentFrame: object = CDsgnBoat1;
    Name: str = "D";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    AttachFrame: object = 0;
    AttachPos: float3 = (0.5, 0, 1);
    Rotation: int16 = 2;
    MeshCount: int32 = 0;
    MeshCount: int32 = 0;
  }
  object CDsgnCylinder2: CDsgnCylinder {
    GUID: guid = {00000011-0000-4000-8000-000000000000};
    ParentFrame: object = CDsgnBoat1;
    Name: str = "B";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    AttachFrame: object = CDsgnMast1;
    AttachPos: float3 = (0, 0, 2);
    Rotation: int16 = 1;
    MeshCount: int32 = 0;
    MeshCount: int32 = 0;
  }
  object CDsgnCylinder3: CDsgnCylinder {
    GUID: guid = {00000012-0000-4000-8000-000000000000};
    ParentFrame: object = CDsgnBoat1;
    Name: str = "A";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    AttachFrame: object = CDsgnMast1;
    AttachPos: float3 = (0, 0, 1.5);
    Rotation: int16 = 0;
    MeshCount: int32 = 1;
    object CDsgnMesh2: CDsgnMesh {
      Name: str = "Body";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
    MeshCount: int32 = 1;
    object CDsgnMesh3: CDsgnMesh {
      Name: str = "Rod";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
  }
  object CDsgnCylinder4: CDsgnCylinder {
    GUID: guid = {00000013-0000-4000-8000-000000000000};
    ParentFrame: object = CDsgnMast1;
    Name: str = "C";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    AttachFrame: object = CDsgnBoat1;
    AttachPos: float3 = (-1, 0, 0.25);
    Rotation: int16 = 0;
    MeshCount: int32 = 0;
    MeshCount: int32 = 0;
  }
  HasDualBackstay: bool = true;
  object CDsgnDualBackstay1: CDsgnDualBackstay {
    GUID: guid = {0000000D-0000-4000-8000-000000000000};
    Name: str = "";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    BoatPosP: float3 = (-2, 0.5, 0.25);
    BoatPosS: float3 = (-2, -0.5, 0.25);
    MastPositions: float3[3] = (0, 0, 5), (0, 0, 3), (0, 0, 4);
    RopeFaceCount: int32 = 6;
    RopeRadius: float = 0.0078125;
    RopeSegmentCount: int16 = 12;
    RopeTexture: filelink = <rope.tga>;
    RopeTextureRepeat: float = 2;
  }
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
