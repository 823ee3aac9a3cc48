/*
 * Enters Typewriter in the given registry, pairing string names with member pointers; its private
 * reveal state and frame hooks stay out.
 */
#include "engine/text/text_types.hpp"

#include "engine/text/typewriter.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

void RegisterTextTypes(data::Registry& registry) {
  registry.Register<Typewriter>()
      .Field("target", &Typewriter::target)
      .Field("charactersPerSecond", &Typewriter::charactersPerSecond)
      .Method("ShowText", &Typewriter::ShowText)
      .Method("SkipTypewriter", &Typewriter::SkipTypewriter);
}

}  // namespace zem
