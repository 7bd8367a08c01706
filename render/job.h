// The run's job: the command's effects on one picture and the files they
// make, every output claimed before any work, the module's calls made on
// this thread one after another as a VM makes them, and the pictures to save
// handed to the encoders.
#ifndef QTP_RENDER_JOB_H
#define QTP_RENDER_JOB_H

#include <memory>
#include <string>
#include <vector>

#include "budget.h"
#include "module.h"
#include "options.h"
#include "outputs.h"
#include "picture.h"
#include "progress.h"

namespace qtp::render {

// One file the run wrote, for the summary.
struct Written {
    std::string path, size, what;
};

class Job {
public:
    Job(const Options &o, Outputs &outputs, Progress &progress);
    ~Job();

    // Claims every output the command writes.
    void claim();
    // Runs the command's effects on the picture through the module and waits
    // for the encoders, as many at once as `plan` says. Takes the picture's pixels: the module's copy is the
    // one used from then on.
    void execute(Module &module, Picture &picture, const Plan &plan);

    // What was written, in the order claimed.
    std::vector<Written> written() const;
    // Seconds spent waiting for the encoders after the last call.
    double waited() const;

private:
    class Work;
    std::unique_ptr<Work> work_;
};

}  // namespace qtp::render

#endif
