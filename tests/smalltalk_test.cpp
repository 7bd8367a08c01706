// The Smalltalk file-in, smalltalk/QuelvarinTestPlugin.st, against the built
// module. No VM runs it here, so it is read the way an image's file-in reader
// reads it (chunks ended by '!', "!!" for a '!' inside one, a chunk that
// starts with '!' naming a class's method category, whose methods follow up to
// an empty chunk) and held to what the VM would check only at run time: each
// primitive method names an export of the built library and the library's
// module name, and takes as many arguments as the primitive expects; and its
// test case to what a user needs of it in any of Squeak, Pharo and Cuis:
// failures that say what failed, a module that answers before its failures
// count, and only spellings the three share.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "library_file.h"
#include "model.h"
#include "primitives.h"
#include "support.h"

namespace qtp::test {
namespace {

// One method as read from the file-in. The source is trimmed, so its first line is the message
// pattern that arity reads, and line is the 1-based line where that pattern starts.
struct Method {
    std::string className;  // "Foo" or "Foo class"
    std::string source;
    int line;
};

// What readFileIn gathered up to the point where it stopped. With errors present, the classes and
// methods may be only those read before the fault.
struct FileIn {
    std::set<std::string> classes;  // defined by "X subclass: #Name ..."
    std::vector<Method> methods;
    std::vector<std::string> errors;
};

int lineAt(const std::string &text, size_t pos) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

std::string trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    // Without this return a blank string would pass npos on to substr as a start position, which
    // throws.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The chunk from pos up to the next '!' that is not doubled. False when the
// text ends first.
bool nextChunk(const std::string &text, size_t &pos, std::string &chunk) {
    // On a false return, chunk holds the unterminated tail and pos equals the text's size. Quotes
    // play no part here: a single '!' inside a Smalltalk string or comment ends the chunk as well.
    chunk.clear();
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c != '!') {
            chunk += c;
        } else if (pos < text.size() && text[pos] == '!') {
            // From "a!!b!" this yields "a!b". Pos must step over the second '!' too, or that one
            // would be taken for the end of the chunk.
            chunk += '!';
            ++pos;
        } else {
            return true;
        }
    }
    return false;
}

// Strings, comments and character literals closed; brackets matched outside
// them. Empty when the code is balanced, else what is wrong.
std::string balance(const std::string &code) {
    // A stack of the brackets still open, innermost last.
    std::string open;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            // Jumping to the closing quote skips whatever stands between, so brackets and the
            // other kind of quote inside a string or comment count for nothing. 'it''s' is read as
            // 'it' followed at once by 's'.
            const size_t end = code.find(c, i + 1);  // a doubled quote closes and reopens
            if (end == std::string::npos) return c == '"' ? "a comment is not closed" : "a string is not closed";
            i = end;
        } else if (c == '$') {
            // Skips the character of a literal such as $( or $', which would otherwise open a
            // bracket or a string. A '$' at the very end only takes i past the size, which ends
            // the loop.
            ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            open += c;
        } else if (c == ')' || c == ']' || c == '}') {
            const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
            // The empty test has to come first, since back() on an empty string is undefined.
            if (open.empty() || open.back() != want) return std::string("unmatched '") + c + "'";
            open.pop_back();
        }
    }
    if (!open.empty()) return std::string("unclosed '") + open.back() + "'";
    return "";
}

// Reads the text in two modes: class definitions and other code at the top level, then the methods
// of one category in the inner loop. Unbalanced code is recorded and reading goes on, but a chunk
// without an end or a malformed category header stops it, as the boundaries after that can't be
// relied on.
FileIn readFileIn(const std::string &text) {
    FileIn in;
    // Must match the whole chunk. Group 1 keeps the " class" suffix, so "E class methodsFor: 'p'"
    // gives "E class".
    const std::regex header("\\s*([A-Za-z]\\w*( class)?)\\s+methodsFor:\\s*'[^']*'\\s*");
    const std::regex definition("\\w+\\s+subclass:\\s*#([A-Za-z]\\w*)");
    size_t pos = 0;
    std::string chunk;
    // Returns nothing, so the early exits write "return fail(...), in": the comma records the
    // error first and then yields the result so far.
    auto fail = [&](size_t at, const std::string &what) {
        in.errors.push_back("line " + std::to_string(lineAt(text, at)) + ": " + what);
    };
    for (;;) {
        // npos is the largest size_t, so the min turns "only blanks left" into the text's size,
        // the normal end of the file-in.
        pos = std::min(text.find_first_not_of(" \t\r\n", pos), text.size());
        if (pos == text.size()) break;
        const size_t start = pos;
        if (text[pos] != '!') {
            if (!nextChunk(text, pos, chunk)) return fail(start, "the last chunk has no closing '!'"), in;
            if (const std::string b = balance(chunk); !b.empty()) fail(start, b);
            std::smatch m;
            if (std::regex_search(chunk, m, definition)) in.classes.insert(m[1]);
            continue;
        }
        // Steps over the leading '!', so that the next chunk is the header up to its own closing
        // '!'.
        ++pos;
        std::smatch m;
        if (!nextChunk(text, pos, chunk) || !std::regex_match(chunk, m, header))
            return fail(start, "a chunk starting with '!' must be \"!Class methodsFor: 'category'!\""), in;
        // A copy is needed: m points into chunk, which the next nextChunk call overwrites.
        const std::string className = m[1];
        for (;;) {
            // Serves only the line number in reports. The chunk is still read from pos, with its
            // leading blanks.
            const size_t at = std::min(text.find_first_not_of(" \t\r\n", pos), text.size());
            if (!nextChunk(text, pos, chunk))
                return fail(start, "the methods of " + className + " do not end with an empty chunk ('! !')"), in;
            // In "! !" the first '!' ends the last method, and the blank before the second makes
            // an empty chunk. Without that blank, "!!" would be a literal '!' inside the method.
            if (trim(chunk).empty()) break;
            if (const std::string b = balance(chunk); !b.empty()) fail(at, b);
            in.methods.push_back({className, trim(chunk), lineAt(text, at)});
        }
    }
    return in;
}

// The number of arguments a method's pattern (its first line) declares, or
// -1 if the line is no message pattern.
int arity(const std::string &source) {
    // For a one-line source find gives npos, and substr then takes the whole string.
    const std::string pattern = trim(source.substr(0, source.find('\n')));
    const std::regex keyword("[A-Za-z]\\w*:\\s*[A-Za-z]\\w*\\s*");
    // The full match comes first, so that counting the keyword parts covers the entire line: "add:
    // a to: b" splits into "add: a " and "to: b", giving 2.
    if (std::regex_match(pattern, std::regex("([A-Za-z]\\w*:\\s*[A-Za-z]\\w*\\s*)+")))
        return static_cast<int>(
            std::distance(std::sregex_iterator(pattern.begin(), pattern.end(), keyword), std::sregex_iterator()));
    if (std::regex_match(pattern, std::regex("[A-Za-z]\\w*"))) return 0;
    if (std::regex_match(pattern, std::regex("[-+*/\\\\<>=~@%|&?,]+\\s*[A-Za-z]\\w*"))) return 1;
    return -1;
}

// A method's selector, from its pattern: the keywords joined, or the unary or
// binary selector; empty when the first line is no message pattern.
std::string selectorOf(const std::string &source) {
    const std::string pattern = trim(source.substr(0, source.find('\n')));
    if (arity(source) < 0) return "";
    if (arity(source) == 0) return pattern;
    std::string selector;
    const std::regex keyword("([A-Za-z]\\w*:)\\s*[A-Za-z]\\w*");
    for (std::sregex_iterator k(pattern.begin(), pattern.end(), keyword), end; k != end; ++k) selector += (*k)[1];
    return selector.empty() ? pattern.substr(0, pattern.find_first_of(" \t")) : selector;
}

// The method's code with its strings, comments and character literals
// blanked (newlines kept), so that what is left is code alone.
std::string codeOnly(const std::string &source) {
    std::string code = source;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            const size_t end = std::min(code.find(c, i + 1), code.size() - 1);
            for (size_t j = i; j <= end; ++j)
                if (code[j] != '\n') code[j] = ' ';
            i = end;
        } else if (c == '$' && i + 1 < code.size()) {
            code[i] = code[i + 1] = ' ';
            ++i;
        }
    }
    return code;
}

// What a compiler would refuse in one method, or a send that could only
// fail: a first line that is no message pattern, temporaries declared
// after a statement (outside any block), and a unary message to self that
// neither the class side nor what every class inherits understands.
std::vector<std::string> methodFaults(const Method &m, const std::set<std::string> &selectors) {
    std::vector<std::string> faults;
    if (arity(m.source) < 0) {
        faults.push_back("'" + trim(m.source.substr(0, m.source.find('\n'))) + "' is no message pattern");
        return faults;
    }
    const std::string code = codeOnly(m.source);
    size_t line = code.find('\n');
    int depth = 0;
    bool statementSeen = false;
    while (line != std::string::npos && line + 1 < code.size()) {
        const size_t next = code.find('\n', line + 1);
        const std::string text =
            trim(code.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1));
        if (depth == 0 && std::regex_match(text, std::regex("\\|(\\s*[A-Za-z]\\w*)*\\s*\\|"))) {
            if (statementSeen) faults.push_back("temporaries declared after a statement");
        } else if (!text.empty() && text[0] != '<') {
            statementSeen = true;
        }
        for (const char c : text) depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        line = next;
    }
    static const std::set<std::string> inherited = {"primitiveFailed", "new", "class", "yourself", "halt"};
    const std::regex unarySelf("\\bself\\s+([a-z]\\w*)(?![\\w:])");
    for (std::sregex_iterator u(code.begin(), code.end(), unarySelf), end; u != end; ++u)
        if (!selectors.count((*u)[1]) && !inherited.count((*u)[1]))
            faults.push_back("self " + (*u)[1].str() + ": no method of that name");
    return faults;
}

// Everything wrong with a file-in against a module of that name and exports.
std::vector<std::string> problems(const std::string &text, const std::string &module,
                                  const std::vector<std::string> &exports) {
    const FileIn in = readFileIn(text);
    std::vector<std::string> found = in.errors;
    const std::regex pragma("<primitive:\\s*'([^']*)'\\s+module:\\s*'([^']*)'\\s*>");
    std::set<std::string> called;
    std::map<std::string, std::set<std::string>> selectors;  // by class side
    for (const Method &m : in.methods) {
        const std::string where = "line " + std::to_string(m.line) + ": ";
        const std::string selector = selectorOf(m.source);
        if (!selector.empty() && !selectors[m.className].insert(selector).second)
            found.push_back(where + m.className + " defines " + selector + " twice");
    }
    for (const Method &m : in.methods) {
        const std::string where = "line " + std::to_string(m.line) + ": ";
        for (const std::string &f : methodFaults(m, selectors[m.className])) found.push_back(where + f);
        const std::string base = m.className.substr(0, m.className.find(' '));
        if (!in.classes.count(base))
            found.push_back(where + "methods for " + base + ", a class the file does not define");
        if (m.source.find("<primitive:") == std::string::npos) continue;
        std::smatch p;
        if (!std::regex_search(m.source, p, pragma)) {
            found.push_back(where + "a primitive pragma without \"module: '...'\"");
            continue;
        }
        const std::string name = p[1];
        called.insert(name);
        if (p[2] != module) found.push_back(where + "module '" + p[2].str() + "', not '" + module + "'");
        if (std::find(exports.begin(), exports.end(), name) == exports.end())
            found.push_back(where + name + " is not an export of the library");
        const auto *sig = std::find_if(std::begin(model::kSignatures), std::end(model::kSignatures),
                                       [&](const model::Signature &s) { return name == s.name; });
        if (sig == std::end(model::kSignatures)) {
            found.push_back(where + name + " is not a primitive");
        } else if (arity(m.source) != static_cast<int>(sig->argc)) {
            found.push_back(where + name + " takes " + std::to_string(sig->argc) + " arguments, the method " +
                            std::to_string(arity(m.source)));
        }
        if (!std::regex_search(m.source.substr(static_cast<size_t>(p.position(0))),
                               std::regex("\\^\\s*self\\s+primitiveFailed")))
            found.push_back(where + name + "'s method does not fall back to ^self primitiveFailed");
    }
    for (const model::Signature &s : model::kSignatures)
        if (!called.count(s.name)) found.push_back(std::string("no method calls ") + s.name);
    return found;
}

// The module's name and exports, from the built file.
std::string moduleName() {
    std::string file = plugin().path();
    // Cutting the directory first keeps its dots from being taken for the start of the extension.
    // A path without a separator gives npos + 1, which is 0, and stays whole. A name like
    // libFoo.so becomes Foo.
    file = file.substr(file.find_last_of("/\\") + 1);
    if (file.rfind("lib", 0) == 0) file = file.substr(3);
    return file.substr(0, file.find('.'));
}

std::vector<std::string> moduleExports() {
#if defined(_WIN32)
    std::vector<std::string> names;
    for (const PeExport &e : readPe(plugin().path()).exports) names.push_back(e.name);
    return names;
#else
    return readElfExports(plugin().path());
#endif
}

std::string sourceFile(const char *path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string shippedFileIn() { return sourceFile(QTP_SMALLTALK_FILE); }

TEST(SmalltalkFileIn, CallsEachPrimitiveOfTheBuiltModuleWithItsArguments) {
    EXPECT_EQ("QuelvarinTestPlugin", moduleName());
    EXPECT_THAT(problems(shippedFileIn(), moduleName(), moduleExports()), ::testing::IsEmpty());
}

// The failure rules are one text, smalltalk/failure-rules.txt, which the
// class comment of QuelvarinEffects and docs/smalltalk.md hold word for word
// (and each archive's README.txt, as the archive check in tests/archives/
// checks). The text has no quote and no '!', which a comment string would
// need doubled, so that the image's copy reads as the others do, and no
// backquote, which could end the document's text block.
TEST(SmalltalkFileIn, StatesTheFailureRulesAsTheDocumentsDo) {
    const std::string rules = sourceFile(QTP_FAILURE_RULES_FILE);
    ASSERT_FALSE(rules.empty());
    EXPECT_EQ('\n', rules.back());
    EXPECT_EQ(std::string::npos, rules.find_first_of("'\"!`")) << "a character the copies would change";

    const std::string text = shippedFileIn();
    const std::string opening = "QuelvarinEffects comment: '";
    const size_t start = text.find(opening);
    ASSERT_NE(std::string::npos, start);
    const std::string comment = text.substr(start, text.find("'!", start + opening.size()) - start);
    const std::string doc = sourceFile(QTP_SMALLTALK_DOC);
    const struct {
        const char *where;
        const std::string &text, copy;
    } copies[] = {
        {"the class comment of QuelvarinEffects in smalltalk/QuelvarinTestPlugin.st", comment,
         "\n\nWhen a primitive fails\n\n" + rules},
        {"docs/smalltalk.md, in a text block", doc, "\n```text\n" + rules + "```\n"},
    };
    for (const auto &c : copies)
        EXPECT_NE(std::string::npos, c.text.find(c.copy))
            << c.where << " must hold smalltalk/failure-rules.txt word for word:\n"
            << c.copy;
}

// --- the tests a user runs in their image -------------------------------------

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "16r%08X", v);
    return text;
}

// QuelvarinEffectsTest's expected pixels, as the file-in must hold them:
// computed here by the model, so that they cannot drift from the module's
// rules. Pixels whose outcome no random state changes: the colour any
// square or round dot takes from a source pixel, and a ripple frame on
// still water with maxDrops 2 (which never splashes), which shows the
// source unchanged.
constexpr uint32_t kDotSource = 0x00336699u;
constexpr int32_t kRippleWidth = 4, kRippleHeight = 3;

std::string expectedPixelMethods() {
    std::vector<uint32_t> source(kRippleWidth * kRippleHeight), frame(source.size());
    std::vector<uint32_t> previous(source.size(), 0), current(source.size(), 0);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0xFF000000u | ((uint32_t(i) * 0x102030u + 0x0A0B0Cu) & 0xFFFFFFu);
    model::Random rng;
    model::rippleFrame(source.data(), frame.data(), previous.data(), current.data(), kRippleWidth, kRippleHeight, 2,
                       rng);
    // The test case asserts that the buffers stay zero too.
    for (size_t i = 0; i < source.size(); ++i) EXPECT_TRUE(previous[i] == 0 && current[i] == 0) << i;
    auto array = [](const std::vector<uint32_t> &words) {
        std::string s = "#(";
        for (size_t i = 0; i < words.size(); ++i) s += (i ? " " : "") + hex(words[i]);
        return s + ")";
    };
    const std::string generated = "\t\"Generated from the project's model (tests/smalltalk_test.cpp checks it).\"\n";
    return "!QuelvarinEffectsTest methodsFor: 'expected pixels'!\n"
           "dotSource\n" +
           generated + "\t^" + hex(kDotSource) +
           "!\n\n"
           "squareDotColour\n" +
           generated + "\t^" + hex(model::dotColour(model::DotShape::Square, kDotSource)) +
           "!\n\n"
           "roundDotColour\n" +
           generated + "\t^" + hex(model::dotColour(model::DotShape::Round, kDotSource)) +
           "!\n\n"
           "rippleExtent\n" +
           generated + "\t^" + std::to_string(kRippleWidth) + " @ " + std::to_string(kRippleHeight) +
           "!\n\n"
           "rippleSource\n" +
           generated + "\t^" + array(source) +
           "!\n\n"
           "rippleFrameOnStillWater\n" +
           generated + "\t^" + array(frame) + "! !\n";
}

TEST(SmalltalkFileIn, TheTestCaseHoldsThePixelsTheModelGives) {
    const std::string text = shippedFileIn();
    EXPECT_NE(std::string::npos, text.find(expectedPixelMethods()))
        << "smalltalk/QuelvarinTestPlugin.st must hold, word for word:\n"
        << expectedPixelMethods();
    EXPECT_NE(std::string::npos, text.find("TestCase subclass: #QuelvarinEffectsTest"));
}

// What the test case asserts of dots beside their colour holds for every
// random state: on an 8 x 8 picture, sixty calls leave row 0 and column 0
// as they were, and every other pixel either so or the dot colour.
TEST(SmalltalkFileIn, TheTestCasesDotClaimsHoldForAnyRandomState) {
    constexpr int32_t w = 8, h = 8;
    const std::vector<uint32_t> source(w * h, kDotSource);
    for (uint32_t seed : {1u, 2u, 12345u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        for (const model::DotCall call :
             {model::DotCall{model::DotShape::Square, 2, 0}, model::DotCall{model::DotShape::Round, 2, 1}}) {
            std::vector<uint32_t> dst(w * h, 0x00FFFFFFu);
            model::Random rng;
            rng.state = seed;
            for (int i = 0; i < 60; ++i) model::dotsFrame(call, source.data(), dst.data(), w, h, rng);
            const uint32_t colour = model::dotColour(call.shape, kDotSource);
            for (int32_t i = 0; i < w * h; ++i) {
                const bool edge = i < w || i % w == 0;
                EXPECT_TRUE(dst[i] == 0x00FFFFFFu || (!edge && dst[i] == colour)) << seed << " pixel " << i;
            }
        }
    }
}

// --- the test case's failures as a user reads them -----------------------------

// A method's code with its comments, strings, symbols' quotes and character
// literals blanked to spaces (positions kept), and its message pattern (the
// first line) too, so that only its statements' sends remain.
std::string codeOf(const std::string &source) {
    std::string code = source;
    const size_t firstLine = std::min(code.find('\n'), code.size());
    std::fill(code.begin(), code.begin() + static_cast<long>(firstLine), ' ');
    for (size_t i = firstLine; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            const size_t end = std::min(code.find(c, i + 1), code.size() - 1);
            std::fill(code.begin() + static_cast<long>(i), code.begin() + static_cast<long>(end) + 1, ' ');
            i = end;
        } else if (c == '$' && i + 1 < code.size()) {
            code[i] = code[i + 1] = ' ';
            ++i;
        }
    }
    return code;
}

// Where the expression that starts at `from` ends: at a '.', ';' or closing
// bracket of its own depth, or the end. A '.' between digits is a number's.
size_t expressionEnd(const std::string &code, size_t from) {
    int depth = 0;
    for (size_t i = from; i < code.size(); ++i) {
        const char c = code[i];
        const bool digits = i > 0 && i + 1 < code.size() && std::isdigit(static_cast<unsigned char>(code[i - 1])) &&
                            std::isdigit(static_cast<unsigned char>(code[i + 1]));
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && depth-- == 0) return i;
        if ((c == '.' && !digits) || c == ';') {
            if (depth == 0) return i;
        }
    }
    return code.size();
}

// The keywords of the send between from and end, outside any brackets.
std::vector<std::string> keywordsAtTop(const std::string &code, size_t from, size_t end) {
    std::vector<std::string> keywords;
    int depth = 0;
    for (size_t i = from; i < end; ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (depth == 0 && std::isalpha(static_cast<unsigned char>(c)) &&
            (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1])))) {
            size_t j = i;
            while (j < end && std::isalnum(static_cast<unsigned char>(code[j]))) ++j;
            if (j < end && code[j] == ':') keywords.push_back(code.substr(i, j - i + 1));
            i = j;
        }
    }
    return keywords;
}

// Spellings that Squeak, Pharo and Cuis do not all share, with what the
// file-in says instead.
const struct {
    const char *spelling, *instead;
} kNotShared[] = {
    {"doWithIndex:", "withIndexDo:"},
    {"allSatisfy:", "a loop over the elements"},
    {"Display", "a Form shown in the Morphic world, asMorph openInWorld"},
    {"fromDisplay:", "a picture made of its own pixel words"},
    {"restoreAfter:", "a morph the user closes"},
    {"forceToScreen:", "a morph's changed"},
    {"position:", "a Form of the pictures side by side (Cuis moves a morph with morphPosition:)"},
    {"asFileReference", "(FileLocator imageDirectory / name), which is the image's folder"},
};

// What makes the file-in's test case less than a user needs: an assertion
// that would fail saying only "Assertion failed" (every assert: or deny:
// needs a description: or equals:, or is the test case's assert:is:for:,
// which writes one), a testFailures whose first statement does not prove
// that the module answers (add: 3 to: 4 is 7; without the module every
// call fails, so the failures would pass), and a spelling of one dialect.
std::vector<std::string> testCaseProblems(const std::string &text) {
    std::vector<std::string> found;
    const FileIn in = readFileIn(text);
    bool sawTestFailures = false;
    for (const Method &m : in.methods) {
        const std::string code = codeOf(m.source);
        const std::string where = "line " + std::to_string(m.line) + ": ";
        for (const auto &n : kNotShared) {
            const std::regex word(std::string("(^|[^A-Za-z0-9])") + n.spelling +
                                  (n.spelling[std::strlen(n.spelling) - 1] == ':' ? "" : "([^A-Za-z0-9:]|$)"));
            if (std::regex_search(code, word))
                found.push_back(where + n.spelling + " is not in every dialect; use " + n.instead);
        }
        if (m.className.rfind("QuelvarinEffectsTest", 0) != 0) continue;
        const std::regex assertion("(^|[^A-Za-z0-9])(assert|deny):");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), assertion); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0) + it->length(1));
            const std::vector<std::string> k = keywordsAtTop(code, at, expressionEnd(code, at));
            const bool says = std::any_of(k.begin(), k.end(), [](const std::string &w) {
                return w == "description:" || w == "equals:" || w == "for:";
            });
            if (!says)
                found.push_back("line " + std::to_string(m.line + lineAt(code, at) - 1) + ": " + (*it)[2].str() +
                                ": without description: or equals:, so its failure says nothing");
        }
        if (m.source.rfind("testFailures", 0) == 0) {
            sawTestFailures = true;
            size_t body = code.find_first_not_of(" \t\r\n");
            if (body != std::string::npos && code[body] == '|') body = code.find('|', body + 1) + 1;
            const std::string first = code.substr(body, expressionEnd(code, body) - body);
            if (!std::regex_search(first, std::regex("add:\\s*3\\s+to:\\s*4\\b[\\s\\S]*(is:|equals:|=)\\s*7\\b")))
                found.push_back(where + "testFailures does not first prove that add: 3 to: 4 answers 7");
        }
    }
    if (!sawTestFailures) found.push_back("the test case has no testFailures");
    return found;
}

TEST(SmalltalkFileIn, TheTestCaseSaysWhatFailedAndProvesTheModuleAnswersFirst) {
    EXPECT_THAT(testCaseProblems(shippedFileIn()), ::testing::IsEmpty());
}

// Each fault planted in a small test case is reported, and its good form is
// not.
TEST(SmalltalkFileIn, ReportsEachFaultOfTheTestCase) {
    const std::string head =
        "TestCase subclass: #QuelvarinEffectsTest instanceVariableNames: 'effects' classVariableNames: '' "
        "poolDictionaries: '' category: 'E'!\n!QuelvarinEffectsTest methodsFor: 't'!\n";
    const std::string good =
        "testFailures\n"
        "\t\"Proves the module answers.\"\n"
        "\t| source |\n"
        "\tself assert: ([effects add: 3 to: 4] on: Error do: [:e | e return: nil]) is: 7 for: 'add: 3 to: 4'.\n"
        "\tsource := Bitmap new: 16.\n"
        "\tsource withIndexDo: [:w :i | self assert: w = 0 description: 'pixel ' , i printString].\n"
        "\tself assert: (effects add: 3.5 to: 1) equals: 4.5!\n"
        "assert: a is: b for: what\n"
        "\tself assert: a = b description: what! !\n";
    EXPECT_THAT(testCaseProblems(head + good), ::testing::IsEmpty());
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string s = head + good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const struct {
        std::string text, reported;
    } cases[] = {
        {replaced(" description: 'pixel ' , i printString]", "]"), "line 8: assert: without description:"},
        {replaced(" equals: 4.5", " = 4.5"), "line 9: assert: without description:"},
        {replaced("self assert: w = 0 description: 'pixel ' , i printString]", "self deny: w ~= 0]"),
         "line 8: deny: without"},
        {replaced("add: 3 to: 4]", "add: 3 to: 5]"), "testFailures does not first prove"},
        {replaced(
             "\tself assert: ([effects add: 3 to: 4] on: Error do: [:e | e return: nil]) is: 7 for: 'add: 3 to: 4'.\n",
             ""),
         "testFailures does not first prove"},
        {replaced("testFailures\n", "testFails\n"), "has no testFailures"},
        {replaced("withIndexDo:", "doWithIndex:"), "doWithIndex: is not in every dialect"},
        {replaced("source := Bitmap new: 16.", "source := Form fromDisplay: (0 @ 0 extent: 4 @ 4)."),
         "fromDisplay: is not in every dialect"},
        {replaced("source := Bitmap new: 16.", "Display restoreAfter: [source := nil]."),
         "Display is not in every dialect"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(testCaseProblems(c.text), ::testing::Contains(::testing::HasSubstr(c.reported))) << c.text;
}

// The Pharo line everywhere it is given files in from the image's folder,
// where the documents tell a user to put the file; a bare name resolves
// against the working folder, which need not be that one.
TEST(SmalltalkFileIn, EveryPlaceGivesPharoTheImagesFolder) {
    const std::string pharo = "(FileLocator imageDirectory / 'QuelvarinTestPlugin.st') fileIn";
    for (const char *path : {QTP_SMALLTALK_FILE, QTP_SMALLTALK_DOC, QTP_README_FILE, QTP_ARCHIVE_README_FILE}) {
        const std::string text = sourceFile(path);
        EXPECT_NE(std::string::npos, text.find(pharo)) << path << " does not give Pharo " << pharo;
        EXPECT_EQ(std::string::npos, text.find("asFileReference fileIn")) << path;
    }
}

// The checker itself: each fault, planted in an otherwise good file-in,
// is reported.
TEST(SmalltalkFileIn, ReportsEachFault) {
    const std::string head =
        "Object subclass: #E instanceVariableNames: '' classVariableNames: '' "
        "poolDictionaries: '' category: 'E'!\n!E methodsFor: 'p'!\n";
    const std::string good =
        "add: a to: b\n <primitive: 'primitiveAdd' module: 'QuelvarinTestPlugin'>\n ^self primitiveFailed!\n"
        "pointillize: s into: d width: w dotSize: n\n"
        " <primitive: 'primitivePointillize' module: 'QuelvarinTestPlugin'>\n ^self primitiveFailed!\n"
        "pointillize: s into: d width: w radius: r spacing: p\n"
        " <primitive: 'primitivePointillize2Params' module: 'QuelvarinTestPlugin'>\n ^self primitiveFailed!\n"
        "waterRipples: s into: d width: w maxDrops: m previous: p current: c\n"
        " <primitive: 'primitiveWaterRipples1' module: 'QuelvarinTestPlugin'>\n ^self primitiveFailed!\n";
    std::vector<std::string> exports = {"setInterpreter"};
    for (const model::Signature &s : model::kSignatures) exports.push_back(s.name);
    EXPECT_THAT(problems(head + good + " !\n", "QuelvarinTestPlugin", exports), ::testing::IsEmpty());

    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string s = head + good + " !\n";
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const struct {
        std::string text, reported;
    } cases[] = {
        {replaced("module: 'QuelvarinTestPlugin'", "module: 'QuelvarinTest'"), "module 'QuelvarinTest'"},
        {replaced("add: a to: b", "add: a"), "primitiveAdd takes 2 arguments, the method 1"},
        {replaced("waterRipples: s into: d width: w maxDrops: m previous: p current: c",
                  "waterRipples: s into: d width: w maxDrops: m previous: p"),
         "primitiveWaterRipples1 takes 6 arguments, the method 5"},
        {replaced("'primitiveAdd'", "'primitiveAddd'"), "primitiveAddd is not an export"},
        {replaced("'primitiveAdd' module: 'QuelvarinTestPlugin'", "'primitiveAdd'"), "without \"module:"},
        {replaced("^self primitiveFailed!\npoint", "^0!\npoint"), "does not fall back"},
        {replaced("^self primitiveFailed!\npoint", "^self primitiveFailed\npoint"),
         "no method calls primitivePointillize"},
        {head + good, "do not end with an empty chunk"},
        {head + good + " !\nE new add: 3 to: 4", "no closing '!'"},
        {head + good + " !\n!E methodsFor: 'q'\n", "must be \"!Class methodsFor:"},
        {replaced("^self primitiveFailed!\npoint", "^(self primitiveFailed!\npoint"), "unclosed '('"},
        {replaced("add: a to: b\n", "add: a to: b\n\"sum!"), "a comment is not closed"},
        {replaced("add: a to: b\n", "add: a to: b\n 'it''s!"), "a string is not closed"},
        {replaced("E methodsFor", "F methodsFor"), "a class the file does not define"},
        {replaced("add: a to: b\n", "add: a to: b\n ^3!\nadd: a to: b\n"), "E defines add:to: twice"},
        {replaced("add: a to: b\n", "sum: a and: b.\n ^a!\nadd: a to: b\n"), "'sum: a and: b.' is no message pattern"},
        {replaced("add: a to: b\n", "card\n self yourself.\n | f |\n ^f!\nadd: a to: b\n"),
         "temporaries declared after a statement"},
        {replaced("add: a to: b\n", "card\n ^self testCard!\nadd: a to: b\n"), "self testCard: no method of that name"},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> found = problems(c.text, "QuelvarinTestPlugin", exports);
        EXPECT_THAT(found, ::testing::Contains(::testing::HasSubstr(c.reported))) << c.text;
    }
}

}  // namespace
}  // namespace qtp::test
