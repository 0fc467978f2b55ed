// The reviewed text of a boat with all four sails: a mainsail on the boom bracket with three shroud
// points and one batten, a spinnaker on the spinnaker pole, a jib with two battens standing on the
// jib stay (read after it), and a gennaker. Each cloth visual loads "sail.mvmesh", has telltales,
// labels of types 0 and 1 and the telltale texture rectangle (0.1, 0.2)-(0.3, 0.4). The gennaker's
// visual stands before its own keys, the spinnaker's after them. Each key was checked against the
// part tables of the design file; values are exact in binary, or printed as the writer prints a
// float (the rectangle's corners).
#pragma once

// Serves as the baseline that the sail file tests load, edit and compare saved boats with. A
// reader takes it from top to bottom, so a count comes before its items, which repeat the same
// keys without an index: TelltaleCount 2 is followed by two Pos lines, SailLabelCount 2 by two
// groups of seven keys. Adding an item therefore means changing its count too. Tests pick lines to
// replace by their exact text with leading spaces, which separate the mainsail's keys (eight) from
// the jib's (four). Changing a value or the indentation here means changing those edits and the
// expected numbers.
inline constexpr char kDsgnSailBoatText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ SDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {B0A7D516-0005-4005-8505-05060708090A};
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
    BendParams0: float3 = (0, 0, 0);
    Cd: float = 1;
    Len: float = 12;
    Mass: float = 45;
    RadiusFoot: float2 = (0.0625, 0.0625);
    RadiusTop: float2 = (0.03125, 0.03125);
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
      InertiaAddZ: float = 0;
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
        Ry0: float = 0;
        RyMax: float = 0.25;
        RyMin: float = -0.25;
        Cd: float = 1;
        Len: float = 4;
        Mass: float = 10;
        RadiusStartY: float = 0.03125;
        RadiusStartZ: float = 0.03125;
        RadiusEndY: float = 0.03125;
        RadiusEndZ: float = 0.03125;
        MeshCount: int32 = 0;
      }
      HasMainSail: bool = true;
      object CDsgnMainsail1: CDsgnMainsail {
        GUID: guid = {00000006-0000-4000-8000-000000000000};
        Name: str = "Main";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        TwistAbsMax: float = 0.25;
        Mass: float = 7.5;
        CanReef: bool = false;
        ShroudPosCount: int16 = 3;
        ShroudBoatPos1: float3 = (0.75, 0.25, 1.5);
        ShroudMastPos2: float3 = (0.5, 0, 4);
        ShroudMastPos3: float3 = (0.25, 0, 7);
        ARCorrection: float = 1.25;
        Cd0: float = 0.03125;
        Cl90: float = 1.5;
        SndFlapping: filelink = <flap.wav>;
        SndNotHoisted: filelink = <down.wav>;
        object CDsgnSailVisual1: CDsgnSailVisual {
          Name: str = "MainCloth";
          FileName: filelink = <sail.mvmesh>;
          SourceFileName: str = "sail.blend";
          Translucency: float = 0.5;
          TelltaleCount: int32 = 2;
          Size: float2 = (0.25, 0.03125);
          SizeLeech: float2 = (0.375, 0.0625);
          TexRectUL: float2 = (0.100000001, 0.200000003);
          TexRectLR: float2 = (0.300000012, 0.400000006);
          Pos: float3 = (-1, 0, 2);
          Pos: float3 = (-2, 0, 3);
          SailLabelCount: int32 = 2;
          Pos: float2 = (-1.5, 2.5);
          Color: float4 = (1, 0, 0, 1);
          Height: float = 0.5;
          R: float = 0;
          Side: float = 1;
          Type: int32 = 0;
          Align: int32 = 1;
          Pos: float2 = (-1, 4);
          Color: float4 = (0, 0, 1, 0.5);
          Height: float = 0.375;
          R: float = 0.25;
          Side: float = -1;
          Type: int32 = 1;
          Align: int32 = 0;
        }
        BattenCount: int32 = 1;
        P1: float2 = (0, 5);
        P2: float2 = (-2.5, 5.5);
        Influence: float = 0.75;
        InfluenceRadius: float = 0.5;
        FullBatten: bool = true;
      }
      MeshCount: int32 = 0;
    }
    HasGaff: bool = false;
    HasSprit: bool = false;
    HasVane: bool = false;
    HasSpinnakerPole: bool = true;
    object CDsgnSpinnakerPole1: CDsgnSpinnakerPole {
      GUID: guid = {00000009-0000-4000-8000-000000000000};
      GUIDGybeFrame: guid = {0000000F-0000-4000-8000-000000000000};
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
      Ry0: float = 0;
      Cd: float = 1;
      Len: float = 2;
      Mass: float = 4;
      RadiusStartY: float = 0.03125;
      RadiusStartZ: float = 0.03125;
      RadiusEndY: float = 0.03125;
      RadiusEndZ: float = 0.03125;
      InertiaAddZ: float = 0;
      MeshCount: int32 = 0;
      HasSpinnaker: bool = true;
      object CDsgnSpinnaker1: CDsgnSpinnaker {
        GUID: guid = {00000007-0000-4000-8000-000000000000};
        Name: str = "Spinnaker";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        ARCorrection: float = 0.875;
        BoatReefPos: float3 = (0.5, 0, 1);
        Cd0: float = 0.125;
        Cl90: float = 1.75;
        Mass: float = 2.5;
        MastPos: float3 = (0, 0, 10);
        SndFlapping: filelink = <flap.wav>;
        SndNotHoisted: filelink = <>;
        SpinnakerSheetAttach: bool = true;
        SpinnakerSheetAttachPosP: float3 = (-3, 1, 0.5);
        SpinnakerSheetAttachPosS: float3 = (-3, -1, 0.5);
        InertiaAddZ: float = 0.625;
        object CDsgnSpinnakerVisual1: CDsgnSpinnakerVisual {
          Name: str = "SpinCloth";
          FileName: filelink = <sail.mvmesh>;
          SourceFileName: str = "sail.blend";
          Translucency: float = 0.25;
          TelltaleCount: int32 = 3;
          Size: float2 = (0.25, 0.03125);
          SizeLeech: float2 = (0.375, 0.0625);
          TexRectUL: float2 = (0.100000001, 0.200000003);
          TexRectLR: float2 = (0.300000012, 0.400000006);
          Pos: float3 = (-0.5, 0, 1.5);
          Pos: float3 = (-1.5, 0, 4);
          Pos: float3 = (-2.5, 0, 2);
          SailLabelCount: int32 = 1;
          Pos: float2 = (-2, 3);
          Color: float4 = (0, 0.5, 0, 1);
          Height: float = 0.75;
          R: float = -0.125;
          Side: float = 1;
          Type: int32 = 1;
          Align: int32 = 2;
        }
      }
    }
  }
  HasWaterBallast: bool = false;
  HasJib: bool = true;
  object CDsgnJib1: CDsgnJib {
    GUID: guid = {0000000A-0000-4000-8000-000000000000};
    Name: str = "Jib";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    TwistAbsMax: float = 0.375;
    Mass: float = 3.5;
    PosZ0: float = 0.25;
    InertiaAddZ: float = 0.125;
    ARCorrection: float = 0.75;
    Cd0: float = 0.0625;
    Cl90: float = 1.25;
    SndFlapping: filelink = <flap.wav>;
    SndNotHoisted: filelink = <>;
    object CDsgnSailVisual2: CDsgnSailVisual {
      Name: str = "JibCloth";
      FileName: filelink = <sail.mvmesh>;
      SourceFileName: str = "sail.blend";
      Translucency: float = 0;
      TelltaleCount: int32 = 2;
      Size: float2 = (0.25, 0.03125);
      SizeLeech: float2 = (0.375, 0.0625);
      TexRectUL: float2 = (0.100000001, 0.200000003);
      TexRectLR: float2 = (0.300000012, 0.400000006);
      Pos: float3 = (-1, 0, 2);
      Pos: float3 = (-2, 0, 3);
      SailLabelCount: int32 = 2;
      Pos: float2 = (-1.5, 2.5);
      Color: float4 = (1, 0, 0, 1);
      Height: float = 0.5;
      R: float = 0;
      Side: float = 1;
      Type: int32 = 0;
      Align: int32 = 1;
      Pos: float2 = (-1, 4);
      Color: float4 = (0, 0, 1, 0.5);
      Height: float = 0.375;
      R: float = 0.25;
      Side: float = -1;
      Type: int32 = 1;
      Align: int32 = 0;
    }
    BattenCount: int32 = 2;
    P1: float2 = (-0.5, 1);
    P2: float2 = (-2, 1.5);
    Influence: float = 0.5;
    InfluenceRadius: float = 0.25;
    FullBatten: bool = true;
    P1: float2 = (-0.25, 3);
    P2: float2 = (-1, 3.25);
    Influence: float = 0.25;
    InfluenceRadius: float = 0.125;
    FullBatten: bool = false;
  }
  HasGennakerPole: bool = false;
  HasGennaker: bool = true;
  object CDsgnGennaker1: CDsgnGennaker {
    GUID: guid = {0000000B-0000-4000-8000-000000000000};
    Name: str = "Gennaker";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    object CDsgnGennakerVisual1: CDsgnGennakerVisual {
      Name: str = "GennakerCloth";
      FileName: filelink = <sail.mvmesh>;
      SourceFileName: str = "sail.blend";
      Translucency: float = 0.125;
      TelltaleCount: int32 = 3;
      Size: float2 = (0.25, 0.03125);
      SizeLeech: float2 = (0.375, 0.0625);
      TexRectUL: float2 = (0.100000001, 0.200000003);
      TexRectLR: float2 = (0.300000012, 0.400000006);
      Pos: float3 = (-0.5, 0, 1.5);
      Pos: float3 = (-1.5, 0, 4);
      Pos: float3 = (-2.5, 0, 2);
      SailLabelCount: int32 = 1;
      Pos: float2 = (-2, 3);
      Color: float4 = (0, 0.5, 0, 1);
      Height: float = 0.75;
      R: float = -0.125;
      Side: float = 1;
      Type: int32 = 1;
      Align: int32 = 2;
    }
    ARCorrection: float = 1.125;
    BoatOrigin0: float3 = (4, 0, 0.5);
    BoatReefPos: float3 = (3.5, 0, 1);
    Cd0: float = 0.25;
    Cl90: float = 2;
    Mass: float = 3;
    MastPos: float3 = (0, 0, 11);
    SndFlapping: filelink = <>;
    SndNotHoisted: filelink = <down.wav>;
    InertiaAddZ: float = 0.5;
  }
  HasAirPTSensor: bool = false;
  HasCompass: bool = false;
  HasEchoSounder: bool = false;
  HasGPS: bool = false;
  HasLog: bool = false;
  HasWindsensor: bool = false;
  object CSimMainsailTuner1: CSimMainsailTuner {
    F_Backstay_MastBending: float = 0;
    F_BoomMy_BoomRy: float = 0;
    F_BoomRy_MastBending: float = 0;
    F_BoomRy_TwistAbs: float = 0;
    F_Cunningham_CurvatureTop: float = 0;
    F_Downhaul_BoomRy: float = 0;
    F_MastBending_CurvatureTop: float = 0;
  }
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
  HasJibStay: bool = true;
  object CDsgnRope1: CDsgnRope {
    GUID: guid = {0000000C-0000-4000-8000-000000000000};
    Name: str = "JibStay";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 2;
    SegmentCount: int16 = 8;
    Pos: float3 = (3, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 8;
    Pos: float3 = (0, 0, 9);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    FaceCount: int32 = 5;
    Radius: float = 0.00999999978;
    EFactor: float = 1;
    MatE: float = 390000000;
    MatName: str = "Manilla";
    MatStrainMax: float = 0.159999996;
    MatStressMax: float = 101000000;
    RopeLen: float = 100;
    object CDsgnRopeVisual1: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasBackstay: bool = false;
  RopeCount: int32 = 0;
}
)";
