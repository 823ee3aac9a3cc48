#pragma once
// The level file's one layout, which the editor writes and data/levels is kept in:
//
//   {
//     "name": "Level1",
//     "position": [0, 0, 0],
//     "components": [
//       {"type": "Zem_Room", "_FLOOR_SIZE": [8, 9]}
//     ],
//     "children": [
//       {
//         "name": "Floor",
//         ...
//       }
//     ]
//   }
//
// Every object key on a line of its own, in the order name, template, active, layer, survive,
// position, rotation, scale, then any other key by name, components and children last; one
// component per line, "type" and "enabled" first and its fields by name; two spaces per level.
// The text depends only on the data (not on how it was written before), so saving an unchanged
// level gives the same bytes, and changing one field, one pose value or one component changes
// one line.
#include <string>

#include <nlohmann/json.hpp>

namespace zem::editor {

// The level object's text in that layout, ending with a newline.
std::string CanonicalLevelText(const nlohmann::json& level);

// Writes text to path through a file beside it that is renamed over path once it is complete
// and flushed, so a reader sees the old file or the new one, never a part. False with a
// message (the old file left as it was) when the folder is not writable or the disk is full.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error);

}  // namespace zem::editor
