/*
 * Carries one command from its options to committed files. Outputs are claimed first, then the
 * module and the picture are loaded, the job runs the effects on them, and the commit follows once
 * the job has returned. The memory plan is a by-product of loading: the size check fills it in,
 * and the job and the summary read it afterwards. An error leaves as an exception, which skips the
 * steps still to come, so summary lines and timings wait in local lists until the end.
 */
#include "run.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "budget.h"
#include "defaults.h"
#include "error.h"
#include "job.h"
#include "module.h"
#include "outputs.h"
#include "picture.h"
#include "picture_file.h"
#include "progress.h"
#include "test_card.h"
#include "workers.h"

namespace qtp::render {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Cuts the six decimals of to_string to five characters without rounding: 1.234567 gives "1.234 s"
// and 12.345678 gives "12.34 s".
std::string seconds(double s) { return std::to_string(s).substr(0, 5) + " s"; }

std::string colourName(int64_t rgb) {
    switch (rgb) {
    case 0xFFFFFF: return "white";
    case 0x000000: return "black";
    default: {
        char hex[24];
        std::snprintf(hex, sizeof hex, "#%06llX", (long long)rgb);
        return hex;
    }
    }
}

// The picture the command works on, its size judged before any pixel memory
// is allocated.
Picture loadPicture(const Options &o, const std::string &name, Progress &progress, Plan &plan) {
    // The check writes through to the caller's plan. A decoder may call it more than once, as
    // readPng does when the header bytes already give the size, and the last call's plan stands.
    const SizeCheck check = [&](uint32_t w, uint32_t h) { plan = planRun(o, name, w, h); };
    if (o.input.empty()) {
        check(o.builtinWidth, o.builtinHeight);
        return builtinPicture(o.builtinWidth, o.builtinHeight, o.jobs);
    }
    Picture pic = readPicture(o.input, check, [&](uint64_t done, uint64_t total) {
        progress.show("decoding: row", int64_t(done), int64_t(total));
    });
    progress.clear();
    return pic;
}

}  // namespace

std::string run(const Options &given, std::ostream &stdoutSummary, std::ostream &stderrSummary) {
    const auto start = Clock::now();
    Options o = given;
    Progress progress;
    std::ostream *summary = &stdoutSummary;
    // The summary is held until the run has succeeded: a failed run writes
    // its one line of error and nothing else.
    std::vector<std::string> lines, timings;
    auto say = [&](const std::string &line) { lines.push_back(line); };

    // Every output is claimed before any work: an unwritable place fails at once.
    if (o.out == "-" && ::isatty(STDOUT_FILENO) == 1)
        throw usageError("--out -: standard output is a terminal; redirect it to a file or a pipe");
    if (o.input == "-" && ::isatty(STDIN_FILENO) == 1)
        throw usageError("INPUT -: standard input is a terminal; redirect a file or a pipe to it");
    Outputs outputs(o.input, o.force);
    Job job(o, outputs, progress);
    job.claim();
    // Must follow claim() and precede the printing: when the output itself takes standard output,
    // summary text there would be mixed into it.
    if (outputs.toStandardOutput()) summary = &stderrSummary;

    // The module, then the picture it works on.
    Module module(findModule());
    say("module   " + module.path());
    const std::string name = o.input.empty() ? "the built-in picture" : o.input == "-" ? "standard input" : o.input;
    auto phase = Clock::now();
    Plan plan{};
    Picture pic = loadPicture(o, name, progress, plan);
    std::string line = "picture  " + (o.input.empty() ? std::string("built-in") : name) + ", " +
                       std::to_string(pic.width) + "x" + std::to_string(pic.height);
    // A negative background means none was asked for; testing that first keeps it from being cast
    // to a huge unsigned colour.
    if (o.background >= 0 && compositeOver(pic.pixels, uint32_t(o.background)))
        line += ", alpha composited over " + colourName(o.background);
    const std::vector<std::string> scaled = scaleDefaults(o, pic.width, pic.height);
    if (!scaled.empty()) {
        std::string all;
        for (const std::string &s : scaled) all += (all.empty() ? "" : ", ") + s;
        line += "\ndefaults " + all + " (scaled to the picture)";
    }
    say(line);
    if (plan.slowedTo > 0) {
        const unsigned threads = encoderThreads(o.jobs);
        say("memory   --max-memory " + std::to_string(o.maxMemoryMiB) + " MiB lets " + std::to_string(plan.slowedTo) +
            " of the " + std::to_string(threads) + " encoders work at once, so the run is slower than it need be");
    }
    timings.push_back("picture " + seconds(since(phase)));

    // The effects, encoded meanwhile; then every file into place at once.
    phase = Clock::now();
    job.execute(module, pic, plan);
    // The job's waiting time lies inside this phase, so it is subtracted to avoid counting it
    // twice: 5 s in all with 2 s waited reads as 3 s and 2 s.
    timings.push_back("effects and encoding " + seconds(since(phase) - job.waited()) +
                      ", then waiting for the encoders " + seconds(job.waited()));
    phase = Clock::now();
    outputs.commit();
    timings.push_back("commit " + seconds(since(phase)));

    // What was written.
    const std::vector<Written> written = job.written();
    // The longest path sets the column. With a longest path of 12 characters, one of 7 gets 12 - 7
    // + 2 = 7 spaces, so both sizes start after 14 characters.
    size_t wide = 0;
    for (const Written &w : written) wide = std::max(wide, w.path.size());
    for (const Written &w : written)
        say("wrote    " + w.path + std::string(wide - w.path.size() + 2, ' ') + w.size + "  " + w.what);
    if (o.verbose)
        for (const std::string &t : timings) say("time     " + t);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%zu file%s in %.2f s", written.size(), written.size() == 1 ? "" : "s",
                  since(start));
    say(tail);
    // The progress line has to go before the summary is printed, since both may share one
    // terminal.
    progress.clear();
    if (!o.quiet)
        for (const std::string &l : lines) *summary << l << "\n";
    // Flushing here makes a failed write show in the stream's state by the time the caller gets
    // the answer.
    summary->flush();
    if (written.size() == 1) return written.front().path;
    return std::to_string(written.size()) + " files in " + o.out;
}

}  // namespace qtp::render
