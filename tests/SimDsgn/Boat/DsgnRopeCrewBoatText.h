// The reviewed text of a boat with every rope kind: a traveler with values of its own, a crew of two
// groups (a helmsman, a member on the trapeze from the hull, a member with the heel animation and
// one without figure), the eight sheets with pulley 1 and hand 2 on three points each on the boat
// and the hull, the jib stay with a fixed top, the backstay from the boat to the hull, a free rope
// with its own material, a fixed point on the hull and its last point on the mast (which carries
// nothing else), and an empty free rope. Each key was checked against the part tables of the design
// file; a segment count of 0 stays 0 in the file.
#pragma once

// Holds one boat design as a single raw string, so every space, line break and digit between the
// delimiters is data, and a C++ comment placed inside would become part of the text. Objects nest
// by braces and are numbered per class in order of appearance: the traveler's track is CDsgnMesh2
// because the deck took CDsgnMesh1, so an object added earlier shifts later numbers. Frame and
// TrapezeFrame refer to objects by these names, or 0 for none. Counts must match what follows:
// PointCount 3 precedes three groups from SegmentCount to LTotal. LTotal is -1 unless Fixed is
// true, as with 9.5 and 2.5.
inline constexpr char kDsgnRopeCrewBoatText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ SDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {B0A7D516-0004-4004-8304-05060708090A};
BoatVersion: version = 1.0.0.0;
ShipType: int32 = 1;
Names: str[9] = "Rig", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
ProductID: uint32 = 29;
object CDsgnBoat1: CDsgnBoat {
  GUID: guid = {00000001-0000-4000-8000-000000000000};
  Name: str = "Rig";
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
  MeshCount: int32 = 1;
  object CDsgnMesh1: CDsgnMesh {
    Name: str = "Deck";
    FileName: filelink = <deck.mvmesh>;
    SourceFileName: str = "deck.blend";
  }
  ColSphereCount: int32 = 0;
  Material: int32 = 1;
  HasAnchor: bool = false;
  HasPropulsionUnit: bool = false;
  HullCount: int32 = 1;
  object CDsgnHull1: CDsgnHull {
    GUID: guid = {00000003-0000-4000-8000-000000000000};
    Name: str = "Hull";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    ACStatic: float3 = (0, 0, 0);
    HCStatic: float3 = (0, 0, 0);
    WaterlineXMax: float = 0.00499999989;
    WaterlineXMin: float = -0.00499999989;
    WaterlineYMax: float = 0.00499999989;
    WaterlineYMin: float = -0.00499999989;
    WaveFieldClipMesh: filelink = <>;
    CdAero: float3 = (0, 0, 0);
    Cw: float = 0.25999999;
    SourceFileName: str = "";
    HydroMeshIndicesHull: uint32[0] = ;
    HydroMeshVerticesHull: float3[0] = ;
    MeshCount: int32 = 0;
    KeelCount: int32 = 0;
    RudderCount: int32 = 0;
    WheelCount: int32 = 0;
  }
  HasRudderCrossbar: bool = false;
  HasMast: bool = true;
  object CDsgnMast1: CDsgnMast {
    GUID: guid = {00000030-0000-4000-8000-000000000000};
    Name: str = "Mast";
    Pos0: double3 = (0.5, 0, 0.5);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    BendParams0: float3 = (0, 0, 0);
    Cd: float = 1;
    Len: float = 10;
    Mass: float = 30;
    RadiusFoot: float2 = (0.0625, 0.0625);
    RadiusTop: float2 = (0.03125, 0.03125);
    object CDsgnMastVisual1: CDsgnMastVisual {
      Name: str = "MastTube";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "mast.blend";
    }
    HasBoomBracket: bool = false;
    HasGaff: bool = false;
    HasSprit: bool = false;
    HasVane: bool = false;
    HasSpinnakerPole: bool = false;
  }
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
  object CSimMainsailTuner1: CSimMainsailTuner {
    F_Backstay_MastBending: float = 0;
    F_BoomMy_BoomRy: float = 0;
    F_BoomRy_MastBending: float = 0;
    F_BoomRy_TwistAbs: float = 0;
    F_Cunningham_CurvatureTop: float = 0;
    F_Downhaul_BoomRy: float = 0;
    F_MastBending_CurvatureTop: float = 0;
  }
  HasTraveler: bool = true;
  object CDsgnTraveler1: CDsgnTraveler {
    GUID: guid = {00000004-0000-4000-8000-000000000000};
    Name: str = "Traveler";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    BlockHeightMax: float = 0.25;
    BlockHeightMin: float = 0.5;
    CtrlSensDsgn: float = 0.5;
    LoopLen: float = 1.5;
    PBoom: float3 = (2, 0, 0.5);
    PDeckCenter: float3 = (0.75, 0, 0.125);
    PDeckP: float3 = (0.25, -0.75, 0);
    PDeckS: float3 = (0.25, 0.75, 0);
    PTiller1: float3 = (0, 0, 0.25);
    PTiller2: float3 = (1.5, 0, 0.25);
    FaceCount: int32 = 5;
    Radius: float = 0.00999999978;
    EFactor: float = 1;
    MatE: float = 390000000;
    MatName: str = "Manilla";
    MatStrainMax: float = 0.159999996;
    MatStressMax: float = 101000000;
    RopeLen: float = 1000;
    object CDsgnRopeVisual1: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <rope.tga>;
      TextureRepeat: float = 1;
    }
    MeshCount: int32 = 1;
    object CDsgnMesh2: CDsgnMesh {
      Name: str = "Track";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
  }
  HasRail: bool = false;
  HasSelfTackingJibCar: bool = false;
  object CDsgnCrew1: CDsgnCrew {
    CrewMemberGroupCount: int32 = 2;
    object CDsgnCrewMemberGroup1: CDsgnCrewMemberGroup {
      Name: str = "Helm";
      CrewMemberCount: int32 = 2;
      object CDsgnCrewMember1: CDsgnCrewMember {
        GUID: guid = {00000006-0000-4000-8000-000000000000};
        FileName: filelink = <sailor.mvobj>;
        Name: str = "Skipper";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        ActivityFactor: float = 1;
        ExtAnimationType: int32 = 0;
        ExtAnimationTimeMax: float = 1;
        ExtAnimationTimeMin: float = 0;
        Mass: float = 85;
        SitPosBoomAtP: float = -0.5;
        SitPosBoomAtSB: float = 0.5;
        TrapezeBracePosYMax: float = -1;
        TrapezeBracePosYMin: float = 1;
        TrapezeFaceCount: int32 = 5;
        TrapezeFrame: object = 0;
        TrapezePosBoat: float3 = (0, 0, 0);
        TrapezePosCrewMember: float3 = (0, 0, 0);
        TrapezePosFrame: float3 = (0, 0, 0);
        TrapezeRadius: float = 0.00400000019;
        TrapezeStartPosYMax: float = -1;
        TrapezeStartPosYMin: float = 1;
        TrapezeTexture: filelink = <>;
        TrapezeTextureRepeat: float = 1;
        XDelta: float = 0.25;
        XRel0: float = 0.5;
      }
      object CDsgnCrewMember2: CDsgnCrewMember {
        GUID: guid = {00000007-0000-4000-8000-000000000000};
        FileName: filelink = <sailor.mvobj>;
        Name: str = "Trapeze";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        ActivityFactor: float = 1.25;
        ExtAnimationType: int32 = 2;
        ExtAnimationTimeMax: float = 0.875;
        ExtAnimationTimeMin: float = 0.125;
        Mass: float = 80;
        SitPosBoomAtP: float = 0;
        SitPosBoomAtSB: float = 0;
        TrapezeBracePosYMax: float = 0.25;
        TrapezeBracePosYMin: float = -0.25;
        TrapezeFaceCount: int32 = 5;
        TrapezeFrame: object = CDsgnHull1;
        TrapezePosBoat: float3 = (1, 0.5, 0);
        TrapezePosCrewMember: float3 = (0, 0, 1);
        TrapezePosFrame: float3 = (0.5, 0.25, 6);
        TrapezeRadius: float = 0.00400000019;
        TrapezeStartPosYMax: float = 0.75;
        TrapezeStartPosYMin: float = -0.75;
        TrapezeTexture: filelink = <>;
        TrapezeTextureRepeat: float = 1;
        XDelta: float = 0;
        XRel0: float = 0;
      }
    }
    object CDsgnCrewMemberGroup2: CDsgnCrewMemberGroup {
      Name: str = "Bow";
      CrewMemberCount: int32 = 2;
      object CDsgnCrewMember3: CDsgnCrewMember {
        GUID: guid = {00000009-0000-4000-8000-000000000000};
        FileName: filelink = <sailor.mvobj>;
        Name: str = "Bowman";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        ActivityFactor: float = 1;
        ExtAnimationType: int32 = 1;
        ExtAnimationTimeMax: float = 0.75;
        ExtAnimationTimeMin: float = 0.25;
        Mass: float = 80;
        SitPosBoomAtP: float = 0;
        SitPosBoomAtSB: float = 0;
        TrapezeBracePosYMax: float = -1;
        TrapezeBracePosYMin: float = 1;
        TrapezeFaceCount: int32 = 5;
        TrapezeFrame: object = 0;
        TrapezePosBoat: float3 = (0, 0, 0);
        TrapezePosCrewMember: float3 = (0, 0, 0);
        TrapezePosFrame: float3 = (0, 0, 0);
        TrapezeRadius: float = 0.00400000019;
        TrapezeStartPosYMax: float = 0;
        TrapezeStartPosYMin: float = 0;
        TrapezeTexture: filelink = <>;
        TrapezeTextureRepeat: float = 1;
        XDelta: float = 0;
        XRel0: float = 0;
      }
      object CDsgnCrewMember4: CDsgnCrewMember {
        GUID: guid = {0000000A-0000-4000-8000-000000000000};
        FileName: filelink = <>;
        Name: str = "Guest";
        Pos0: double3 = (0, 0, 0);
        PosDelta: float3 = (0, 0, 0);
        PosRel0: float = 0;
        R0: float3 = (0, 0, 0);
        RMax: float3 = (0, 0, 0);
        RMin: float3 = (0, 0, 0);
        MassPointCount: int32 = 0;
        ActivityFactor: float = 1;
        ExtAnimationType: int32 = 0;
        ExtAnimationTimeMax: float = 1;
        ExtAnimationTimeMin: float = 0;
        Mass: float = 60;
        SitPosBoomAtP: float = 0;
        SitPosBoomAtSB: float = 0;
        TrapezeBracePosYMax: float = -1;
        TrapezeBracePosYMin: float = 1;
        TrapezeFaceCount: int32 = 5;
        TrapezeFrame: object = 0;
        TrapezePosBoat: float3 = (0, 0, 0);
        TrapezePosCrewMember: float3 = (0, 0, 0);
        TrapezePosFrame: float3 = (0, 0, 0);
        TrapezeRadius: float = 0.00400000019;
        TrapezeStartPosYMax: float = -1;
        TrapezeStartPosYMin: float = 1;
        TrapezeTexture: filelink = <>;
        TrapezeTextureRepeat: float = 1;
        XDelta: float = 0;
        XRel0: float = 0;
      }
    }
  }
  CylinderCount: int32 = 0;
  HasDualBackstay: bool = false;
  HasForesheetP: bool = true;
  object CDsgnForesheetP1: CDsgnForesheetP {
    GUID: guid = {0000000B-0000-4000-8000-000000000000};
    Name: str = "ForeP";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual2: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasForesheetS: bool = true;
  object CDsgnForesheetS1: CDsgnForesheetS {
    GUID: guid = {0000000C-0000-4000-8000-000000000000};
    Name: str = "ForeS";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual3: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasSelfTackingJibSheet: bool = true;
  object CDsgnSelfTackingJibSheet1: CDsgnSelfTackingJibSheet {
    GUID: guid = {0000000D-0000-4000-8000-000000000000};
    Name: str = "SelfTacking";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual4: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasGennakerSheetP: bool = true;
  object CDsgnGennakerSheetP1: CDsgnGennakerSheetP {
    GUID: guid = {0000000E-0000-4000-8000-000000000000};
    Name: str = "GennakerP";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual5: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasGennakerSheetS: bool = true;
  object CDsgnGennakerSheetS1: CDsgnGennakerSheetS {
    GUID: guid = {0000000F-0000-4000-8000-000000000000};
    Name: str = "GennakerS";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual6: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasMainsheet: bool = true;
  object CDsgnMainsheet1: CDsgnMainsheet {
    GUID: guid = {00000010-0000-4000-8000-000000000000};
    Name: str = "Main";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 900;
    PullyIndex: int32 = 1;
    SensFactor: float = 1.5;
    SndRope: filelink = <winch.wav>;
    object CDsgnRopeVisual7: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasSpinnakerSheetP: bool = true;
  object CDsgnSpinnakerSheetP1: CDsgnSpinnakerSheetP {
    GUID: guid = {00000011-0000-4000-8000-000000000000};
    Name: str = "SpinnakerP";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual8: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasSpinnakerSheetS: bool = true;
  object CDsgnSpinnakerSheetS1: CDsgnSpinnakerSheetS {
    GUID: guid = {00000012-0000-4000-8000-000000000000};
    Name: str = "SpinnakerS";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 4;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 2;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 1;
    Pos: float3 = (2, 0, 1);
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
    HandIndex: int32 = 2;
    MaxPullForce: float = 700;
    PullyIndex: int32 = 1;
    SensFactor: float = 1;
    SndRope: filelink = <>;
    object CDsgnRopeVisual9: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasJibStay: bool = true;
  object CDsgnRope1: CDsgnRope {
    GUID: guid = {00000013-0000-4000-8000-000000000000};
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
    Fixed: bool = true;
    LTotal: float = 9.5;
    FaceCount: int32 = 5;
    Radius: float = 0.00999999978;
    EFactor: float = 1;
    MatE: float = 390000000;
    MatName: str = "Manilla";
    MatStrainMax: float = 0.159999996;
    MatStressMax: float = 101000000;
    RopeLen: float = 100;
    object CDsgnRopeVisual10: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  HasBackstay: bool = true;
  object CDsgnRope2: CDsgnRope {
    GUID: guid = {00000014-0000-4000-8000-000000000000};
    Name: str = "Backstay";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 2;
    SegmentCount: int16 = 10;
    Pos: float3 = (0, 0, 9);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 10;
    Pos: float3 = (-3, 0, 0.5);
    Frame: object = CDsgnHull1;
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
    object CDsgnRopeVisual11: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
  RopeCount: int32 = 2;
  object CDsgnRope3: CDsgnRope {
    GUID: guid = {00000015-0000-4000-8000-000000000000};
    Name: str = "Halyard";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 3;
    SegmentCount: int16 = 3;
    Pos: float3 = (-1, 0, 0.5);
    Frame: object = CDsgnBoat1;
    Fixed: bool = false;
    LTotal: float = -1;
    SegmentCount: int16 = 5;
    Pos: float3 = (0.5, 0.25, 0.5);
    Frame: object = CDsgnHull1;
    Fixed: bool = true;
    LTotal: float = 2.5;
    SegmentCount: int16 = 0;
    Pos: float3 = (0, 0, 8);
    Frame: object = CDsgnMast1;
    Fixed: bool = false;
    LTotal: float = -1;
    FaceCount: int32 = 6;
    Radius: float = 0.0078125;
    EFactor: float = 0.75;
    MatE: float = 1E9;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.0500000007;
    MatStressMax: float = 2E9;
    RopeLen: float = 12.5;
    object CDsgnRopeVisual12: CDsgnRopeVisual {
      Name: str = "HalyardTube";
      TextureFileName: filelink = <rope.tga>;
      TextureRepeat: float = 2;
    }
  }
  object CDsgnRope4: CDsgnRope {
    GUID: guid = {00000016-0000-4000-8000-000000000000};
    Name: str = "Spare";
    Pos0: double3 = (0, 0, 0);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 0;
    PointCount: int32 = 0;
    FaceCount: int32 = 5;
    Radius: float = 0.00999999978;
    EFactor: float = 1;
    MatE: float = 390000000;
    MatName: str = "Manilla";
    MatStrainMax: float = 0.159999996;
    MatStressMax: float = 101000000;
    RopeLen: float = 100;
    object CDsgnRopeVisual13: CDsgnRopeVisual {
      Name: str = "";
      TextureFileName: filelink = <>;
      TextureRepeat: float = 1;
    }
  }
}
)";
