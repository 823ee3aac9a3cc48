#include "editor/ui/edit_mode.hpp"

#include <ostream>

namespace zem::editor {

int RunEditMode(const app::AppOptions&, int, std::ostream&, std::ostream& err) {
  err << "zem-cleaner: the editor is not built yet\n";
  return 1;
}

}  // namespace zem::editor
