// The printed table: each figure of noruteka beside its baseline, as medians with their range and a ratio.
#pragma once

#include <string>
#include <vector>

namespace noruteka::bench {

// The figures of one program in one case, one value per successful run.
struct Values {
  std::vector<double> values;
  int failures = 0;
  void Add(double value) { values.push_back(value); }
};

double Median(std::vector<double> values);

void PrintHeader();
// One row: noruteka's median (min-max), the baseline's, and noruteka / baseline of the medians.
void PrintRow(const std::string& figure, const Values& ours, const std::string& baseline, const Values& base);
// Peak memory as a multiple of the memo file's size, with the empty window's peak beside it.
void PrintFileMultiple(const std::string& figure, const Values& oursMiB, double fileMiB, const Values& emptyMiB);
void PrintLegend(const std::string& closeMethod);

}  // namespace noruteka::bench
