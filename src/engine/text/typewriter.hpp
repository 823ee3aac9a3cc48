#pragma once
// Typewriter text: shows a string on a Text widget one character at a time.
#include <string>

#include "engine/core/component.hpp"

namespace zem {

class Text;

class Typewriter : public Component {
 public:
  const char* TypeName() const override { return "Typewriter"; }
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
  std::string full_;
  std::size_t total_ = 0;   // code points
  std::size_t shown_ = 0;
  float carry_ = 0;
};

}  // namespace zem
