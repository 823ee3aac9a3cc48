#pragma once
// Registers the interface components for scene data, each by its own name with its scene
// fields: Zem_Progress (_BAR_PROGRESS, _TXT_PERCENT), Zem_GUI (_WIN, _FAIL, _MONEY),
// Zem_GUI_win (_ITEM_OPEN_WND, _BAR_PROGRESS, _TXT_PERCENT, _TXT_ITEM, _PARTS, _EARN_WND,
// _TXT_EARNED, _BTN_EXIT), Zem_GUI_fail and Zem_Hint. Their handlers are callable from
// button action lists (OnStartWin, OnFinishWin, Show, Hide, ...).
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterGameUiTypes(zem::data::Registry& registry);
