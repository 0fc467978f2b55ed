// CDsgnVisual, what makes a design part visible, and CDsgnMesh, the plain mesh visual that loads its
// file into a simulated mesh visual on the owner's sim frame.
#pragma once

#include "foundation/text/StrW.h"
#include "foundation/core/Object.h"

#include <cstdint>

class CDsgnFrame;
class CSimVisual;

class CDsgnVisual : public CObject {
public:
    explicit CDsgnVisual(CDsgnFrame* owner) : owner(owner) {}
    // Leaves the sim visual alone: the owner's sim frame holds it.
    ~CDsgnVisual() override = default;

    virtual const StrW* GetFileName() { return &fileName; }
    virtual const StrW* GetName() { return &name; }
    virtual const StrW* GetSourceFileName() { return &sourceFileName; }
    // Stores both names; loads nothing.
    virtual void SetFileNames(const StrW* file, const StrW* source, int32_t* error);
    // Marks the document modified also when the name is unchanged.
    virtual void SetName(const StrW* value);

    // Takes the sim visual off the owner's sim frame and deletes it; nothing without a sim frame.
    void DetachSimVisual();
    CDsgnFrame* Owner() const { return owner; }
    CSimVisual* SimVisual() const { return simVisual; }

protected:
    StrW name;
    StrW fileName;
    CDsgnFrame* owner;                // never null
    CSimVisual* simVisual = nullptr;  // on the owner's sim frame; null when none
    StrW sourceFileName;
};

class CDsgnMesh : public CDsgnVisual {
public:
    CDsgnMesh(CDsgnFrame* owner, const StrW& file, const StrW& source, int32_t* error);
    ~CDsgnMesh() override = default;

    // The same file name changes nothing, the source name included; another loads the mesh.
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error) override;

private:
    void LoadMesh(int32_t* error);
};
