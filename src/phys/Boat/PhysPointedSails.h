// The gennaker and the spinnaker: sails set from a point that are hoisted and doused by a timed
// sequence, carry what their segments do not on one point mass in the boat's axes and ease their
// sheets while the sequence runs. The spinnaker also flies from its pole, mirrors itself to the side
// it is set to and follows the pole's gybe.
#pragma once

#include "phys/Boat/PhysSail.h"

class CPhysSpinnakerPole;
class CSimGennaker;
class CSimPointedSail;
class CSimSheet;
class CSimSpinnaker;

class CPhysPointedSail : public CPhysSailBase {
public:
    CPhysPointedSail(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimPointedSail* sail, const SSailRules& rules);
    ~CPhysPointedSail() override;

    void BeginSubstep() override { BeginRotationSubstep(); }
    float* SimAngle() override;
    virtual void OnHoistControl(float change) = 0;
    // Both sheets of the sail pay out dt metres while a sequence runs or the sail is not set.
    void PayOutSheets(CPhysSheet* port, CPhysSheet* starboard, float dt);
    // Each band's fill target from the last substep's flow through it and the polar's luff.
    void FeedFillTargets();

    CControllerRel* HoistController = nullptr;
    int32_t HoistState = 2; // 0 hoisted, 1 hoisting, 2 lowered, 3 dousing
    float HoistProgress = 0;
    CSimPointedSail* SimPointed;
};

class CPhysGennaker : public CPhysPointedSail {
public:
    CPhysGennaker(CPhysBoat* boat, CSimGennaker* gennaker);
    ~CPhysGennaker() override = default;

    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;
    void BeginStep(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;
    void OnHoistControl(float change) override;

    CSimGennaker* SimGennaker;
};

class CPhysSpinnaker : public CPhysPointedSail {
public:
    // The parent is the spinnaker pole's physics.
    CPhysSpinnaker(CSimSpinnaker* spinnaker, CPhysSpinnakerPole* pole);
    ~CPhysSpinnaker() override = default;

    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void Stop() override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;
    void BeginStep(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;
    void OnHoistControl(float change) override;
    float Direction() override;

    void StartGybe(float target);
    void FinishGybe();
    void ApplyHeadWindAngle();
    void UpdateHeadWind();
    // The guy point onto or off the sheet of a side (0 port, 1 starboard): the sim sheet's part and the
    // physics sheet's part, which a move between sides runs in its own order.
    void PutGuySim(int32_t side);
    void TakeGuySim(int32_t side);
    void PutGuyPhys(int32_t side);
    void TakeGuyPhys(int32_t side);
    void MoveGuy(int32_t side);

    float GybeTarget = 0;
    float GybeStart = 0;
    bool Gybing = false;
    SFloat3 HeadWind = {0, 0, 0}; // boat axes
    CSimSpinnaker* SimSpinnaker;
    CPhysSpinnakerPole* Pole;

private:
    void ApplyPoleLockRule();
    void StartHoist();
    void StartDouse();
    void GybeStep(float dt);
    CPhysSheet* PhysSheet(int32_t side);
    CSimSheet* SimSheet(int32_t side);
};
