// The flat shape of one sail band.
#include "SimObj/Sails/SimSailSegment.h"

#include "SimObj/Parts/SimSails.h"

#include "Sim/Frame/SimGeometry.h"

// Turns the closed polygon of one horizontal sail band into an outline, a triangle mesh and
// figures such as area, camber depth and chord. SetShape works them out in one pass whose order
// matters: the area needs the triangles, and the arc length needs both the chord from that area
// and the depth. Calling it again replaces the earlier shape.
CSimSailSegment::CSimSailSegment(CSimManager* manager, CSimSail* owner)
    : CSimFrame(GUID{}, manager, 0), sail(owner) {
    // The segment's placement follows the sail's state: rebuild it whenever an ancestor moves.
    extraDirtyMask = 0x18;
}

void CSimSailSegment::SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float height, float top,
                               float tolerance, const CItemArray<SFloat3>& polygon) {
    bandHeight = height;
    bandCentre = top - height * 0.5f;
    bandTop = top;

    PolygonSimplify_f3(polygon, outline, tolerance);
    for (int32_t i = 0; i < outline.count; ++i)
        outline[i].z -= bandCentre;

    points.Assign(outline);
    triangles.SetCount(0);
    const int32_t n = points.count;
    if (n == 3) {
        triangles.Add({{2, 0, 1}});
    } else if (n > 0) {
        // The mean of the corners, not of the area, with y at 0 because the band is flat. It
        // becomes point n, so four corners give four triangles that meet at point 4.
        SFloat3 centroid = {0, 0, 0};
        for (int32_t i = 0; i < n; ++i)
            centroid.x += points[i].x, centroid.z += points[i].z;
        points.Add({centroid.x / float(n), 0, centroid.z / float(n)});
        for (int32_t j = 0; j < n; ++j)
            triangles.Add({{n, j, (j + 1) % n}});
    }
    if (outline.count > 0)
        outline.Add(outline[0]);

    indices.SetCount(0);
    for (int32_t t = 0; t < triangles.count; ++t)
        for (int k = 0; k < 3; ++k)
            indices.Add(triangles[t].index[k]);
    for (int32_t t = 0; t < triangles.count; ++t)
        for (int k = 2; k >= 0; --k)
            indices.Add(triangles[t].index[k]);

    SailPolygonAreaAndCentre(points, triangles, area, centreOfEffort);
    shapePoints.SetCount(points.count);

    ISailTemplateDepth* source = sail ? sail->templateDepth : nullptr;
    float sum = 0;
    int edges = 0;
    // Band 0 is not sampled at its bottom edge, nor band 4 at its top. The others average both
    // edges: depths of 0.3 and 0.2 give 0.25.
    if (index > 0)
        sum += source ? source->GetDepthAtHeight(templateVertices, top - height) : 0, ++edges;
    if (index < 4)
        sum += source ? source->GetDepthAtHeight(templateVertices, top) : 0, ++edges;
    depth = edges ? sum / float(edges) : 0;

    meanChord = height > 0 ? area / height : 0;
    arcLength = ArcLengthFromDepth(meanChord, depth);
}
