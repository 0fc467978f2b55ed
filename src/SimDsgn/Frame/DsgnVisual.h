// CDsgnVisual, what makes a design part visible, and CDsgnMesh, the plain mesh visual that loads its
// file into a simulated mesh visual on the owner's sim frame.
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/DsgnFrame.hpp"

#include <cstdint>

class CDsgnFrame;
class CSimVisual;

// What every visual's SetFileNames checks first: a null file is refused with 0xc (false); a null
// source counts as none, the caller's empty text.
bool DsgnVisualFileNamesValid(const StrW* file, const StrW*& source, const StrW& noSource, int32_t* error);

// Every visual answers the mesh interface: it adds nothing to the visual's.
class CDsgnVisual : public IDsgnMesh {
public:
    explicit CDsgnVisual(CDsgnFrame* owner) : owner(owner) {}
    // With its texts from the start: a load builds each once instead of replacing empty ones.
    CDsgnVisual(CDsgnFrame* owner, const StrW& name, const StrW& file, const StrW& source)
        : name(name), fileName(file), owner(owner), sourceFileName(source) {}
    // Leaves the sim visual alone: the owner's sim frame holds it.
    ~CDsgnVisual() override = default;

    const StrW* GetFileName() override { return &fileName; }
    const StrW* GetName() override { return &name; }
    const StrW* GetSourceFileName() override { return &sourceFileName; }
    // Stores both names; loads nothing.
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error) override;
    // Marks the document modified also when the name is unchanged.
    void SetName(const StrW* value) override;

    // Takes the sim visual off the owner's sim frame and deletes it; nothing without a sim frame.
    void DetachSimVisual();
    // The sim visual went with its frame: forget it without deleting it.
    void ForgetSimVisual() { simVisual = nullptr; }
    // Loads the visual onto the owner's sim frame anew; nothing for a visual without a file of its own.
    virtual void ReloadSimVisual(int32_t* error) { *error = 0; }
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
    // Named from the start: its sim visual takes the name as it is made.
    CDsgnMesh(CDsgnFrame* owner, const StrW& name, const StrW& file, const StrW& source, int32_t* error);
    ~CDsgnMesh() override = default;

    // The same file name changes nothing, the source name included; another loads the mesh.
    void SetFileNames(const StrW* file, const StrW* source, int32_t* error) override;
    void ReloadSimVisual(int32_t* error) override;

private:
    void LoadMesh(int32_t* error);
};
