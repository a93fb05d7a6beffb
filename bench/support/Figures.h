// What the benchmarks compute alike from their measurements.
#pragma once

#include <vector>

namespace cvx::bench {

// The middle value (of the two middle ones, their mean); 0 for none.
double Median(std::vector<double> values);
// Processor seconds the calling thread has used so far: what a busy machine's other work does not enter.
double ThreadCpuSeconds();
// Processor seconds all the process's threads have used so far: for work that runs in a thread of its own.
double ProcessCpuSeconds();

}  // namespace cvx::bench
