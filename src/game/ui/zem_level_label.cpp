/*
 * Turns the saved count of completed rooms into the level text whenever the start-trash event
 * arrives while the component is enabled.
 */
#include "game/ui/zem_level_label.hpp"

#include <cstdint>

#include "engine/core/object.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "game/flow/zem_storage.hpp"

std::string Zem_LevelLabel::Label(int roomsCompleted) {
  // The count is widened to 64 bits before the addition, so 2147483647 gives "LEVEL 2147483648"
  // instead of overflowing int.
  return "LEVEL " + std::to_string(roomsCompleted < 0 ? 1 : std::int64_t(roomsCompleted) + 1);
}

void Zem_LevelLabel::OnEnable() { Zem_State::evt_main_start_trash.Subscribe<&Zem_LevelLabel::OnStartTrash>(this); }

void Zem_LevelLabel::OnDisable() { Zem_State::evt_main_start_trash.Unsubscribe<&Zem_LevelLabel::OnStartTrash>(this); }

void Zem_LevelLabel::OnStartTrash() {
  auto* text = object().GetComponent<zem::Text>();
  Zem_Storage* storage = Zem_Storage::code.get();
  if (text && storage) text->text = Label(storage->RoomsCompleted());
}
