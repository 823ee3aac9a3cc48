#include "engine/text/typewriter.hpp"

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

Text* Typewriter::text() const { return target ? target : object().GetComponent<Text>(); }

void Typewriter::OnCreate() {
  if (target == nullptr) target = object().GetComponent<Text>();
}

void Typewriter::ShowText(const std::string& utf8) {
  full_ = utf8;
  ends_.clear();
  // A code point ends where the next non-continuation byte starts (or at the end).
  for (std::size_t i = 1; i <= full_.size(); ++i)
    if (i == full_.size() || (static_cast<unsigned char>(full_[i]) & 0xC0) != 0x80) ends_.push_back(i);
  total_ = ends_.size();
  shown_ = charactersPerSecond > 0 ? 0 : total_;
  carry_ = 0;
  startFrame_ = engine().clock().frameCount;
  Write();
}

void Typewriter::SkipTypewriter() {
  shown_ = total_;
  Write();
}

void Typewriter::OnFrame() {
  if (!isTyping()) return;
  const Clock& clock = engine().clock();
  if (clock.frameCount == startFrame_) return;  // the frame of ShowText shows nothing yet
  if (charactersPerSecond <= 0) {
    shown_ = total_;
  } else {
    carry_ += clock.unscaledDeltaTime * charactersPerSecond;
    float whole = std::floor(carry_);
    carry_ -= whole;
    // Compared as floats first: a huge delta must not overflow the conversion.
    if (whole >= float(total_ - shown_))
      shown_ = total_;
    else
      shown_ += static_cast<std::size_t>(whole);
  }
  Write();
}

void Typewriter::Write() {
  Text* t = text();
  if (t == nullptr) return;
  t->text = shown_ == 0 ? std::string() : full_.substr(0, ends_[shown_ - 1]);
}

}  // namespace zem
