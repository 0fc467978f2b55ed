// The reference boat's physics file in the container's text form, reviewed by hand against the file
// layout: the boat values and point masses, then anchor, screw unit, hull with keel and rudder, mast
// with bracket, boom, mainsail, pole and spinnaker, jib, gennaker pole, gennaker, tuner, the seven
// sheets, two crew groups of three and one members, and the traveler. Also the smallest file: a boat
// with one negative point mass and an empty crew.
#pragma once

// Compared line by line with a converted save and searched by Edited, so spacing, line wraps and
// the trailing blanks in the mesh lists all count. Change it together with FillReferenceValues:
// 0.8f there is 0.800000012 here, because floats carry up to nine significant digits, enough to
// restore the same float. Object numbers run per type through the whole file, not per parent: the
// second crew group's only member is CPhysCrewMember4. Some keys repeat within a section, such as
// Mass and Position for each point, so entries are told apart by their order.
inline const char* const kPhysBoatFileText = R"KDQ(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ PhyB";
FileVersion: version = 1.0.0.6;
object CPhysBoat1: CPhysBoat {
  CtrlRudderSensDsgn: float = 0.800000012;
  State0z: float = 0.25;
  State0Rx: float = 0.00999999978;
  State0Ry: float = -0.0199999996;
  RightMomentFactor: float = 1.5;
  MassPointCount: int32 = 2;
  Mass: float = 40;
  Position: float3 = (0.5, 0, 0.300000012);
  Mass: float = -5;
  Position: float3 = (-1, 0.200000003, 0.100000001);
  object CPhysAnchor1: CPhysAnchor {
    EFactor: float = 1.10000002;
    MatE: float = 400000000;
    MatName: str = "Nylon";
    MatStrainMax: float = 0.200000003;
    MatStressMax: float = 90000000;
  }
  object CPhysSimpleScrewUnit1: CPhysSimpleScrewUnit {
    object CPhysSimpleEngine1: CPhysSimpleEngine {
      VRMax: float = 300;
      VRMin: float = 60;
      object CPhysSimpleScrew1: CPhysSimpleScrew {
        FMax: float = 900;
      }
    }
  }
  object CPhysHull1: CPhysHull {
    ACStatic: float3 = (0.100000001, 0, 0.600000024);
    HCStatic: float3 = (-0.100000001, 0, 0.100000001);
    CdAero: float3 = (0.600000024, 0.899999976, 1.20000005);
    Cw: float = 0.349999994;
    HydroMeshIndicesHull: uint32[36] = 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 
      6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5;
    HydroMeshVerticesHull: float3[8] = (-2, -0.5, 0), (2, -0.5, 0), (-2, 0.5, 0), (2, 0.5, 0), (-2, -0.5, 0.5), 
      (2, -0.5, 0.5), (-2, 0.5, 0.5), (2, 0.5, 0.5);
    HydroMeshIndicesTub: uint32[0] = ;
    HydroMeshVerticesTub: float3[0] = ;
    object CPhysFixedKeel1: CPhysFixedKeel {
      MassPointCount: int32 = 1;
      Mass: float = 120;
      Position: float3 = (0, 0, -0.5);
      ARCorrection: float = 1.79999995;
      Cd0: float = 0.00700000022;
      Cl90: float = 0.140000001;
      ClippingPlaneFrame: object = CPhysHull1;
      ClippingPlanePos: float3 = (0, 0, 0.0500000007);
      ClippingPlaneNormal: float3 = (0, 0, 1);
      HydroMeshIndices: uint32[36] = 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 
        3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5;
      HydroMeshVertices: float3[8] = (-0.200000003, -0.00999999978, -0.600000024), (0.200000003, -0.00999999978, -0.600000024), 
        (-0.200000003, 0.00999999978, -0.600000024), (0.200000003, 0.00999999978, -0.600000024), (-0.200000003, -0.00999999978, 0), 
        (0.200000003, -0.00999999978, 0), (-0.200000003, 0.00999999978, 0), (0.200000003, 0.00999999978, 0);
    }
    object CPhysRudder1: CPhysRudder {
      MassPointCount: int32 = 1;
      Mass: float = 3;
      Position: float3 = (-1.89999998, 0, -0.200000003);
      MassPointCount: int32 = 0;
      ARCorrection: float = 1.60000002;
      Cd0: float = 0.00600000005;
      Cl90: float = 0.109999999;
      ClippingPlaneFrame: object = 0;
      ClippingPlanePos: float3 = (0, 0, 0);
      ClippingPlaneNormal: float3 = (0, 0, 0);
      HydroMeshIndices: uint32[36] = 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 
        3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5;
      HydroMeshVertices: float3[8] = (-0.100000001, -0.00999999978, -0.400000006), (0.100000001, -0.00999999978, -0.400000006), 
        (-0.100000001, 0.00999999978, -0.400000006), (0.100000001, 0.00999999978, -0.400000006), (-0.100000001, -0.00999999978, 0), 
        (0.100000001, -0.00999999978, 0), (-0.100000001, 0.00999999978, 0), (0.100000001, 0.00999999978, 0);
    }
  }
  object CPhysMast1: CPhysMast {
    Cd: float = 1.10000002;
    Mass: float = 30;
    RadiusFoot: float2 = (0.100000001, 0.0799999982);
    RadiusTop: float2 = (0.0500000007, 0.0399999991);
    object CPhysBoomBracket1: CPhysBoomBracket {
      InertiaAddZ: float = 0.699999988;
      object CPhysBoom1: CPhysBoom {
        Cd: float = 0.899999976;
        Length: float = 3.5;
        Mass: float = 12;
        RadiusStartY: float = 0.0500000007;
        RadiusStartZ: float = 0.0799999982;
        RadiusEndY: float = 0.0399999991;
        RadiusEndZ: float = 0.0599999987;
      }
      object CPhysMainsail1: CPhysMainsail {
        Mass: float = 6;
        ARCorrection: float = 1.29999995;
        Cd0: float = 0.0109999999;
        Cl90: float = 0.159999996;
      }
    }
    object CPhysSpinnakerPole1: CPhysSpinnakerPole {
      Cd: float = 1.04999995;
      InertiaAddZ: float = 0.300000012;
      Mass: float = 4;
      RadiusStartY: float = 0.0299999993;
      RadiusStartZ: float = 0.0350000001;
      RadiusEndY: float = 0.0199999996;
      RadiusEndZ: float = 0.0250000004;
      object CPhysSpinnaker1: CPhysSpinnaker {
        ARCorrection: float = 1.20000005;
        Cd0: float = 0.0130000003;
        Cl90: float = 0.170000002;
        Mass: float = 3;
        InertiaAddZ: float = 0.449999988;
      }
    }
  }
  object CPhysJib1: CPhysJib {
    Mass: float = 4;
    InertiaAddZ: float = 0.400000006;
    ARCorrection: float = 1.10000002;
    Cd0: float = 0.0120000001;
    Cl90: float = 0.150000006;
  }
  object CPhysGennakerPole1: CPhysGennakerPole {
    Cd: float = 0.949999988;
    Mass: float = 5;
    RadiusStartY: float = 0.0399999991;
    RadiusStartZ: float = 0.0450000018;
    RadiusEndY: float = 0.0199999996;
    RadiusEndZ: float = 0.0219999999;
  }
  object CPhysGennaker1: CPhysGennaker {
    ARCorrection: float = 1.25;
    Cd0: float = 0.0140000004;
    Cl90: float = 0.180000007;
    Mass: float = 3.5;
    InertiaAddZ: float = 0.5;
  }
  object CSimMainsailTuner1: CSimMainsailTuner {
    F_Backstay_MastBending: float = 0.109999999;
    F_BoomMy_BoomRy: float = 0.119999997;
    F_BoomRy_MastBending: float = 0.129999995;
    F_BoomRy_TwistAbs: float = 0.140000001;
    F_Cunningham_CurvatureTop: float = 0.150000006;
    F_Downhaul_BoomRy: float = 0.159999996;
    F_MastBending_CurvatureTop: float = 0.170000002;
  }
  object CPhysForesheetP1: CPhysForesheetP {
    EFactor: float = 1.10000002;
    MatE: float = 310000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.109999999;
    MatStressMax: float = 81000000;
    MaxPullForce: float = 510;
    SensFactor: float = 0.600000024;
  }
  object CPhysForesheetS1: CPhysForesheetS {
    EFactor: float = 1.20000005;
    MatE: float = 320000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.120000005;
    MatStressMax: float = 82000000;
    MaxPullForce: float = 520;
    SensFactor: float = 0.699999988;
  }
  object CPhysGennakerSheetP1: CPhysGennakerSheetP {
    EFactor: float = 1.29999995;
    MatE: float = 330000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.129999995;
    MatStressMax: float = 83000000;
    MaxPullForce: float = 530;
    SensFactor: float = 0.800000012;
  }
  object CPhysGennakerSheetS1: CPhysGennakerSheetS {
    EFactor: float = 1.39999998;
    MatE: float = 340000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.140000001;
    MatStressMax: float = 84000000;
    MaxPullForce: float = 540;
    SensFactor: float = 0.899999976;
  }
  object CPhysMainsheet1: CPhysMainsheet {
    EFactor: float = 1.5;
    MatE: float = 350000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.150000006;
    MatStressMax: float = 85000000;
    MaxPullForce: float = 550;
    SensFactor: float = 1;
  }
  object CPhysSpinnakerSheetP1: CPhysSpinnakerSheetP {
    EFactor: float = 1.60000002;
    MatE: float = 360000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.159999996;
    MatStressMax: float = 86000000;
    MaxPullForce: float = 560;
    SensFactor: float = 1.10000002;
  }
  object CPhysSpinnakerSheetS1: CPhysSpinnakerSheetS {
    EFactor: float = 1.70000005;
    MatE: float = 370000000;
    MatName: str = "Dyneema";
    MatStrainMax: float = 0.170000002;
    MatStressMax: float = 87000000;
    MaxPullForce: float = 570;
    SensFactor: float = 1.20000005;
  }
  object CPhysCrew1: CPhysCrew {
    object CPhysCrewMemberGroup1: CPhysCrewMemberGroup {
      object CPhysCrewMember1: CPhysCrewMember {
        ActivityFactor: float = 0.5;
        Mass: float = 70;
      }
      object CPhysCrewMember2: CPhysCrewMember {
        ActivityFactor: float = 0.600000024;
        Mass: float = 71;
      }
      object CPhysCrewMember3: CPhysCrewMember {
        ActivityFactor: float = 0.699999988;
        Mass: float = 72;
      }
    }
    object CPhysCrewMemberGroup2: CPhysCrewMemberGroup {
      object CPhysCrewMember4: CPhysCrewMember {
        ActivityFactor: float = 0.5;
        Mass: float = 80;
      }
    }
  }
  object CPhysTraveler1: CPhysTraveler {
    CtrlSensDsgn: float = 0.649999976;
  }
}
)KDQ";

// Input for loading only, so its deeper indentation need not match what a save writes. It carries
// the same header and version as the full text, which takes the load past those checks to the mass
// rule. One point of -1 makes the boat's total mass -1, and no hull or other section adds to it,
// so the load is refused for the whole boat and not for a malformed entry. The crew section stays
// although it has no groups, in line with the hull-only boat, whose save also writes an empty
// crew.
inline const char* const kPhysBoatEmptyText = R"KDQ(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ PhyB";
FileVersion: version = 1.0.0.6;
object CPhysBoat1: CPhysBoat {
    CtrlRudderSensDsgn: float = 0;
    State0z: float = 0;
    State0Rx: float = 0;
    State0Ry: float = 0;
    RightMomentFactor: float = 1;
    MassPointCount: int32 = 1;
    Mass: float = -1;
    Position: float3 = (0, 0, 0);
    object CPhysCrew1: CPhysCrew {
    }
}
)KDQ";
