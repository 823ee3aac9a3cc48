#pragma once
// Typewriter text: shows a string on a Text widget one character at a time.
//
// Reveal runs on unscaled time from the frame after ShowText, so a paused game still types.
// A rate of 0 or less shows the whole string at once.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.hpp"

namespace zem {

class Text;

class Typewriter : public Component {
 public:
  ZEM_COMPONENT(Typewriter);
  Text* target = nullptr;          // the widget written to; the object's own Text when null
  float charactersPerSecond = 40;  // reveal rate on unscaled time

  // Starts revealing text; the empty string clears the line at once.
  void ShowText(const std::string& utf8);
  // Reveals the rest now.
  void SkipTypewriter();
  const std::string& fullText() const { return full_; }
  bool isTyping() const { return shown_ < total_; }

  void OnCreate() override;
  void OnFrame() override;

 private:
  Text* text() const;
  void Write();
  std::string full_;
  std::vector<std::size_t> ends_;  // byte end of each code point of full_
  std::int64_t startFrame_ = -1;
  std::size_t total_ = 0;  // code points
  std::size_t shown_ = 0;
  float carry_ = 0;
};

}  // namespace zem
