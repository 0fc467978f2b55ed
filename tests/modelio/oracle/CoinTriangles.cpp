// Coin's scene database read and its callback action collecting every shape's triangles.
#include "modelio/oracle/CoinTriangles.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <cstdlib>

namespace {

// Loads a scene file into Coin's scene graph and lets a callback action hand over the triangles
// its shapes generate. CoinTriangles passes its output vector as the callback's user data, and
// OnTriangle appends one triangle per call, so the results follow traversal order and come after
// anything the vector already held.
void OnTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
    auto* out = static_cast<std::vector<CoinTriangle>*>(data);
    const SbMatrix& m = action->getModelMatrix();
    CoinTriangle t;
    const SoPrimitiveVertex* v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        SbVec3f p;
        // The vertex is in the shape's own space; the model matrix holds the transforms in force
        // at this point of the traversal.
        m.multVecMatrix(v[k]->getPoint(), p);
        t[size_t(k)] = {p[0], p[1], p[2]};
    }
    out->push_back(t);
}

} // namespace

bool CoinTriangles(const std::string& path, std::vector<CoinTriangle>& out) {
    // Coin's database lives until the program ends; finishing it then frees its global fields.
    static const bool started = [] {
        SoDB::init();
        std::atexit([] { SoDB::finish(); });
        return true;
    }();
    (void)started;
    SoInput input;
    if (!input.openFile(path.c_str()))
        return false;
    SoSeparator* root = SoDB::readAll(&input);
    if (!root)
        return false;
    // The root arrives with a reference count of zero. This reference keeps the graph for the
    // traversal, and the matching unref frees it.
    root->ref();
    SoCallbackAction action;
    action.addTriangleCallback(SoShape::getClassTypeId(), OnTriangle, &out);
    action.apply(root);
    root->unref();
    return true;
}
