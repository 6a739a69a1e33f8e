// Prints the run's state machine as a Graphviz digraph (see RunStages.h), the
// source of docs/run-stages.dot.
#include "RunStages.h"

#include <cstdio>

int main() {
    std::fputs(runStagesGraph().c_str(), stdout);
    return 0;
}
