#pragma once
// The fuzzy neighbour graph: per-point calibration of the neighbour distances and their fuzzy
// union into one weighted, symmetric edge list.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/embedding/knn.hpp"

namespace morvantix::embedding {

struct Calibration {
  std::vector<double> rho;    // per point: distance to the nearest neighbour that is not a duplicate
  std::vector<double> sigma;  // per point: the scale that makes the memberships sum to log2(k)
};

// Every undirected edge is two consecutive directed entries, the smaller index as head first. The
// order of the entries matters: the layout walks them in order.
struct FuzzyGraph {
  std::vector<std::uint32_t> edge_heads;
  std::vector<std::uint32_t> edge_tails;
  std::vector<double> edge_weights;
  std::size_t size() const { return edge_weights.size(); }
};

// Membership of a neighbour at distance `distance` of a point with the given rho and sigma.
double membership(double distance, double rho, double sigma);

// Both stop early at the program's stop, leaving their result unfinished: their caller looks at the
// stop after them and fails (stopped_error).
Calibration smooth_knn(const NeighbourTable& table);

FuzzyGraph fuzzy_union(const NeighbourTable& table, const Calibration& calibration);

}  // namespace morvantix::embedding
