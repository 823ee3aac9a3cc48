/*
 * Makes the interface components known to the scene-data registry, so that scene data can create
 * them by name and bind the fields and methods they describe.
 */
#include "game/ui/game_ui_types.hpp"

#include "engine/data/registry.hpp"
#include "game/ui/make_screenshot_by_mouse_click.hpp"
#include "game/ui/zem_before_picture.hpp"
#include "game/ui/zem_btn.hpp"
#include "game/ui/zem_fade.hpp"
#include "game/ui/zem_fb.hpp"
#include "game/ui/zem_gui.hpp"
#include "game/ui/zem_gui_fail.hpp"
#include "game/ui/zem_gui_win.hpp"
#include "game/ui/zem_hint.hpp"
#include "game/ui/zem_level_label.hpp"
#include "game/ui/zem_pop_in.hpp"
#include "game/ui/zem_progress.hpp"
#include "game/ui/zem_sound.hpp"

// Zem_Hint and Zem_fb declare no Describe in their headers and are registered the same way, so a
// component without scene fields still gets its line here.
void RegisterGameUiTypes(zem::data::Registry& registry) {
  registry.Register<Zem_Progress>();
  registry.Register<Zem_GUI_win>();
  registry.Register<Zem_GUI_fail>();
  registry.Register<Zem_GUI>();
  registry.Register<Zem_Hint>();
  registry.Register<Zem_Btn>();
  registry.Register<Zem_fb>();
  registry.Register<MakeScreenshotByMouseClick>();
  registry.Register<Zem_LevelLabel>();
  registry.Register<Zem_PopIn>();
  registry.Register<Zem_Fade>();
  registry.Register<Zem_Sound>();
  registry.Register<Zem_BeforePicture>();
}
