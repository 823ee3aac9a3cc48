#pragma once
// Level lint (--lint [SCENE]): checks every level template of a scene without playing it and
// prints one line per problem, "file: object path: what is wrong".
//
// The scene is loaded as the game loads it (so everything the loader refuses, a missing
// repaired form reference among it, is one line with the loader's own message), into an
// engine of its own with a throwaway data directory; then each template of the level
// controller's list is built, looked at and removed again, with no frame run. Checked:
//   - the content rules: every template holds an active trash item and an active
//     repairable; the first template also an active bin and two active dirt patches (its
//     tutorial hand points at them);
//   - a dirt patch without its changed-texel counter or paintable surface;
//   - a repairable whose repaired form is missing, part of the broken piece (destroyed with
//     it), shows nothing, or is already showing at the start;
//   - trash that starts with nothing solid below it, beyond the room's barriers (walls, or
//     invisible solid colliders) seen from the room's middle, or inside another solid;
//   - a bin whose catch area (the colliders of its object) is missing, covered by something
//     solid that falling trash would land on, beyond the room's barriers, or off the screen;
//   - parts of different pieces of furniture (broken and repaired forms, props) buried in
//     each other: the middle of one part inside another;
//   - a dirt patch whose colour, as drawn over the surface under it, is too close to that
//     surface to be seen (CIE76 colour difference below kLintMinColourDifference).
// Shapes are read as the renderer and the physics engine read them; inside tests use the
// middle and points halfway out along each axis, so resting contact is not a problem.
#include <iosfwd>
#include <string>
#include <vector>

namespace zem {
class Object;
class Template;
}  // namespace zem

namespace zem::app {

// The smallest colour difference (CIE76 ΔE) between dirt as drawn and the surface under it.
inline constexpr double kLintMinColourDifference = 12.0;

struct LintProblem {
  std::string file;  // the scene or template file
  std::string path;  // object path inside it ("Level1/Bin/Mouth"), or the template's name
  std::string what;
  std::string Line() const { return file + ": " + path + ": " + what; }
};

// The problems of the scene file (the default scene when empty), in template order.
std::vector<LintProblem> LintScene(const std::string& scenePath);

// The problems of one level built from tpl (an instance in a running engine, with the scene it
// plays in; first: tpl is the first template, whose tutorial asks for more), as LintScene finds
// them for each template. Changes nothing.
std::vector<LintProblem> LintLevel(const Template& tpl, Object& level, bool first);

// Prints one line per problem on out and a summary on err; returns 0 when there is none,
// else 1.
int RunLint(const std::string& scenePath, std::ostream& out, std::ostream& err);

}  // namespace zem::app
