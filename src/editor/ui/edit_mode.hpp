#pragma once
// The level editor in the game's window (zem-cleaner --edit [N]).
#include <iosfwd>

#include "app/game_app.hpp"

namespace zem::editor {

// Opens level template `level` (1 = the first; 0 = the one the save would play) of the scene
// for editing in a window, with the editor's panels over the room. Returns the exit code: 0
// when the window was closed, 1 when the game or the level could not be opened or there is no
// display.
int RunEditMode(const app::AppOptions& options, int level, std::ostream& out, std::ostream& err);

}  // namespace zem::editor
