// The names of the files a run writes and of the --out each command takes
// when none is given: the one place the command line, its help and the run
// take them from.
#ifndef QTP_RENDER_OUTPUT_NAMES_H
#define QTP_RENDER_OUTPUT_NAMES_H

#include <string>

namespace qtp::render {

constexpr const char *kPictureFile = "picture.png";
constexpr const char *kSquaresFile = "squares.png";
constexpr const char *kRoundsFile = "rounds.png";
constexpr const char *kSheetFile = "ripples-sheet.png";
constexpr const char *kAnimationFile = "ripples.webp";
// A saved ripple frame: the prefix, its number with at least three digits,
// ".png"; kFramePattern is how the help and the summary name them all.
constexpr const char *kFramePrefix = "ripples-";
constexpr const char *kFramePattern = "ripples-NNN.png";

// The folders demo and ripples write into by default.
constexpr const char *kDemoFolder = "renders";
constexpr const char *kRipplesFolder = ".";

}  // namespace qtp::render

#endif
