// CGAL's 2D Delaunay triangulation as the peer of the ground-height benchmarks: the triangulation
// types (plain walk and location hierarchy, a height per vertex) and the height at a point: locate,
// then the barycentric height in the located face.
#pragma once

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_hierarchy_vertex_base_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/spatial_sort.h>

#include <map>
#include <utility>
#include <vector>

namespace cgalterrain {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
template <typename Height>
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<Height, Kernel>;
using FaceBase = CGAL::Triangulation_face_base_2<Kernel>;
template <typename Height>
using Plain = CGAL::Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<VertexBase<Height>, FaceBase>>;
template <typename Height>
using Hierarchy = CGAL::Triangulation_hierarchy_2<CGAL::Delaunay_triangulation_2<
    Kernel,
    CGAL::Triangulation_data_structure_2<CGAL::Triangulation_hierarchy_vertex_base_2<VertexBase<Height>>, FaceBase>>>;

// Inserts the points one by one in a spatially sorted order, which keeps the walks short (the way the
// hierarchy takes them), then gives every vertex its height. The points must be distinct.
template <typename Triangulation, typename Height>
void InsertSorted(Triangulation& t, const std::vector<std::pair<typename Triangulation::Point, Height>>& input) {
    std::vector<typename Triangulation::Point> sorted;
    std::map<std::pair<double, double>, Height> heights;
    for (const auto& e : input) {
        sorted.push_back(e.first);
        heights[{e.first.x(), e.first.y()}] = e.second;
    }
    CGAL::spatial_sort(sorted.begin(), sorted.end());
    typename Triangulation::Face_handle hint;
    for (const auto& p : sorted)
        hint = t.insert(p, hint)->face();
    for (auto v = t.finite_vertices_begin(); v != t.finite_vertices_end(); ++v)
        v->info() = heights[{v->point().x(), v->point().y()}];
}

// False outside the triangulation's hull.
template <typename Triangulation>
bool HeightAt(const Triangulation& t, double x, double y, double* height) {
    const typename Triangulation::Point p(x, y);
    const typename Triangulation::Face_handle f = t.locate(p);
    if (t.is_infinite(f))
        return false;
    const auto& a = f->vertex(0)->point();
    const auto& b = f->vertex(1)->point();
    const auto& c = f->vertex(2)->point();
    const double det = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    const double u = ((p.x() - a.x()) * (c.y() - a.y()) - (p.y() - a.y()) * (c.x() - a.x())) / det;
    const double v = ((b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x())) / det;
    *height = (1 - u - v) * f->vertex(0)->info() + u * f->vertex(1)->info() + v * f->vertex(2)->info();
    return true;
}

} // namespace cgalterrain
