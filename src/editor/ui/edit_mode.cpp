/*
 * Runs the level editor's window: turns SDL events into LevelEditor calls and draws the ImGui
 * panels over the rendered level. RunEditMode opens the session, the window and the editor in that
 * order, then sets an EditMode as the renderer's overlay, which takes events in Event and paints
 * in Draw. Level data is changed through LevelEditor; EditMode itself holds the view, the drag,
 * the bot and the status line. A drag is previewed on each motion and becomes one edit at release.
 * During play, events other than Escape and Ctrl+Q are left to the game.
 */
#include "editor/ui/edit_mode.hpp"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "app/level_reload.hpp"
#include "editor/level_editor.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/render/renderer.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_storage.hpp"

namespace zem::editor {
namespace {

using nlohmann::json;

constexpr float kSnapStep = 0.25f;     // metres, on the floor plane
constexpr float kSnapDegrees = 15.0f;  // a turn with snap on
constexpr float kFineDegrees = 5.0f;   // and with it off
constexpr float kLiftPerPixel = 0.01f;

const char* const kKeys =
    "Left click: select (again: the part below)\n"
    "Left drag: move on the floor; Shift+drag: up and down\n"
    "Q / E or Ctrl+wheel: turn about the vertical axis\n"
    "Right drag: orbit; middle drag: pan; wheel: zoom\n"
    "Home: the game's view   G: snap on/off\n"
    "Ctrl+D: duplicate   Delete: delete   Ctrl+N: add\n"
    "Ctrl+Z: undo   Ctrl+Y / Ctrl+Shift+Z: redo\n"
    "Ctrl+S: save   P: play   B: the bot plays\n"
    "Escape: back to editing   Ctrl+Q: quit";

// Searched for on each use, so no Camera pointer is kept while levels are rebuilt. Null when no
// enabled main camera is found, which callers test for.
Camera* MainCamera(Engine& engine) {
  for (Object* r : engine.roots())
    if (Camera* c = r->GetComponentInChildren<Camera>())
      if (c->enabled() && c->isMain) return c;
  return nullptr;
}

// The editor's view: an orbit round a point on the floor, starting from the game's camera.
struct OrbitCamera {
  Vec3 pivot{0}, homePosition{0};
  Quat homeRotation{1, 0, 0, 0};
  float yaw = 0, pitch = 0.8f, distance = 10;

  // Puts the camera exactly at the recorded pose, without Apply and its pitch limits, then derives
  // the orbit that matches, so the next mouse drag carries on from this view.
  void Home(Camera& cam) {
    cam.transform().SetPosition(homePosition);
    cam.transform().SetRotation(homeRotation);
    const Vec3 f = homeRotation * Vec3(0, 0, 1);
    // Distance along the view ray to the floor at y = 0: from height 10 with f.y = -0.5 it is 20.
    // When the ray is nearly level or meets the floor only behind the camera, the pivot goes 10
    // units ahead instead.
    const float t = std::abs(f.y) > 1e-4f ? -homePosition.y / f.y : 10.0f;
    pivot = homePosition + f * (t > 0 ? t : 10.0f);
    distance = glm::length(homePosition - pivot);
    yaw = std::atan2(f.x, f.z);
    pitch = std::asin(std::clamp(-f.y, -1.0f, 1.0f));
  }
  void Apply(Camera& cam) const {
    // 1.55 is just short of a right angle (about 1.571): looking straight down would make f
    // parallel to the up vector and leave quatLookAtLH without a sideways axis. The lower limit
    // keeps the camera above its pivot.
    pitch_ = std::clamp(pitch, 0.05f, 1.55f);
    const Vec3 f(std::cos(pitch_) * std::sin(yaw), -std::sin(pitch_), std::cos(pitch_) * std::cos(yaw));
    cam.transform().SetPosition(pivot - f * distance);
    cam.transform().SetRotation(glm::quatLookAtLH(f, Vec3(0, 1, 0)));
  }
  mutable float pitch_ = 0.8f;
};

class EditMode : public Renderer::Overlay {
 public:
  EditMode(Engine& engine, Renderer& window, LevelEditor& editor, std::ostream& out)
      : engine_(engine), window_(window), editor_(editor), out_(out) {}

  // True keeps the event from the game. ImGui sees each event first, and Escape and Ctrl+Q are
  // handled before the play test because they must work in play too.
  bool Event(const void* raw) override {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
      if (editor_.playing())
        StopPlay();
      else
        editor_.Select(std::nullopt);
      return true;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)) {
      quit_ = true;
      return true;
    }
    if (editor_.playing()) return false;  // play: the game takes the pointer and the keys
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (!io.WantCaptureMouse) Press(e.button.button, e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        // Release and motion are not held back by WantCaptureMouse: a drag begun in the view goes
        // on over a panel and can end there.
        Release(e.button.button);
        break;
      case SDL_MOUSEMOTION:
        Motion(e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel, (SDL_GetModState() & KMOD_SHIFT) != 0);
        break;
      case SDL_MOUSEWHEEL:
        if (io.WantCaptureMouse) break;
        if ((SDL_GetModState() & KMOD_CTRL) && editor_.selection()) {
          Turn(e.wheel.y > 0 ? 1.0f : -1.0f);
        } else {
          orbit_.distance = std::clamp(orbit_.distance * (e.wheel.y > 0 ? 0.9f : 1.1f), 1.0f, 80.0f);
          ApplyOrbit();
        }
        break;
      case SDL_KEYDOWN:
        if (!io.WantCaptureKeyboard) Key(e.key.keysym.sym, e.key.keysym.mod);
        break;
      default:
        break;
    }
    return true;
  }

  // ImGui needs the backends' new-frame calls, then its own, before a widget is made, and Render
  // before the draw data is read. In play the editing panels are not built, so no edit can come
  // from them.
  void Draw(int width, int height) override {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (editor_.playing()) {
      PlayPanel();
    } else {
      Panels(float(width), float(height));
    }
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  // Must run before the first event: it records the game's own camera pose, to which the Home key
  // and StartPlay return.
  void Start() {
    if (Camera* cam = MainCamera(engine_)) {
      orbit_.homePosition = cam->transform().position();
      orbit_.homeRotation = cam->transform().rotation();
      orbit_.Home(*cam);
    }
  }

  // Each frame before the engine's: the bot and the end of its play.
  void BeforeFrame() {
    if (!bot_) return;
    bot_->BeforeFrame();
    if (!botSaid_ && (bot_->done() || bot_->failed())) {
      botSaid_ = true;
      std::ostringstream line;
      if (bot_->failed())
        line << "bot: gave up on level " << editor_.index() + 1 << ": " << bot_->failure();
      else
        line << "bot: level " << editor_.index() + 1 << " played to its end in "
             << int(engine_.clock().time - playStart_) << " s of game time";
      status_ = line.str();
      out_ << status_ << "\n" << std::flush;
    }
  }

  bool quit() const { return quit_; }

 private:
  // Maps window coordinates, counted from the top, to engine pixels counted from the bottom, at
  // the pixel's centre. In an 800x600 window over a 1600x1200 screen, (10, 0) becomes (21, 1199).
  Ray RayAt(int x, int y) const {
    Camera* cam = MainCamera(engine_);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_.nativeWindow()), &ww, &wh);
    const float sx = ww > 0 ? float(engine_.screen.width) / float(ww) : 1,
                sy = wh > 0 ? float(engine_.screen.height) / float(wh) : 1;
    const Vec2 pixel((float(x) + 0.5f) * sx, (float(wh - y) - 0.5f) * sy);
    return cam ? cam->ScreenPointToRay(pixel) : Ray{};
  }

  void Press(int button, int x, int y) {
    lastX_ = x;
    lastY_ = y;
    if (button == SDL_BUTTON_RIGHT) orbiting_ = true;
    if (button == SDL_BUTTON_MIDDLE) panning_ = true;
    if (button != SDL_BUTTON_LEFT) return;
    const Ray ray = RayAt(x, y);
    auto picked = editor_.SelectByRay(ray);
    if (!picked) return;
    Object* obj = editor_.ObjectAt(*picked);
    if (!obj) return;
    // The drag runs on the horizontal plane through the object's origin. Keeping the point hit
    // there as the start stops the object from jumping to the pointer on the first motion.
    dragHeight_ = obj->transform().position().y;
    auto hit = LevelEditor::OnPlane(ray, dragHeight_);
    if (!hit) return;
    dragging_ = true;
    moved_ = false;
    dragStart_ = *hit;
    dragLocal_ = obj->transform().localPosition();
    dragTo_ = dragLocal_;
    startY_ = y;
  }

  void Motion(int x, int y, int dx, int dy, bool vertical) {
    lastX_ = x;
    lastY_ = y;
    if (orbiting_) {
      orbit_.yaw += float(dx) * 0.01f;
      orbit_.pitch = std::clamp(orbit_.pitch + float(dy) * 0.01f, 0.05f, 1.55f);
      ApplyOrbit();
      return;
    }
    if (panning_) {
      // Pan speed grows with distance: at distance 10 a pixel moves the pivot 0.02. The pivot goes
      // against dx, which makes the level follow the pointer.
      const float s = orbit_.distance * 0.002f;
      const Vec3 right(std::cos(orbit_.yaw), 0, -std::sin(orbit_.yaw)),
          ahead(std::sin(orbit_.yaw), 0, std::cos(orbit_.yaw));
      orbit_.pivot += -right * float(dx) * s + ahead * float(dy) * s;
      ApplyOrbit();
      return;
    }
    if (!dragging_ || !editor_.selection()) return;
    Object* obj = editor_.ObjectAt(*editor_.selection());
    if (!obj) return;
    // Each motion starts again from the position at the press instead of adding to the last one,
    // so rounding from snap does not build up. It also means that Shift gives just a height change
    // and no Shift just a floor change; a ray that misses the plane gives the starting position.
    Vec3 to = dragLocal_;
    if (vertical) {
      to.y += float(startY_ - y) * kLiftPerPixel;
    } else if (auto hit = LevelEditor::OnPlane(RayAt(x, y), dragHeight_)) {
      Vec3 delta = *hit - dragStart_;
      // w = 0 leaves out the parent's translation, so only its turn and scale apply: under an
      // unturned parent scaled by 2, a world step of 1 is a local step of 0.5.
      if (Object* parent = obj->parent()) delta = Vec3(parent->transform().worldToLocal() * Vec4(delta, 0));
      to = dragLocal_ + Vec3(delta.x, 0, delta.z);
      // Snapping rounds the local position, not the step: x = 1.37 is 5.48 steps, rounded to 5,
      // which gives 1.25. Height is left alone.
      if (snap_) {
        to.x = std::round(to.x / kSnapStep) * kSnapStep;
        to.z = std::round(to.z / kSnapStep) * kSnapStep;
      }
    }
    dragTo_ = to;
    moved_ = true;
    editor_.Preview(*editor_.selection(), to);
  }

  void Release(int button) {
    if (button == SDL_BUTTON_RIGHT) orbiting_ = false;
    if (button == SDL_BUTTON_MIDDLE) panning_ = false;
    if (button != SDL_BUTTON_LEFT || !dragging_) return;
    dragging_ = false;
    // One edit for the whole drag, and so one undo step. Without motion there is none: a plain
    // click only selects.
    if (moved_ && editor_.selection()) editor_.Move(*editor_.selection(), dragTo_);
  }

  void Turn(float direction) {
    if (editor_.selection()) editor_.Rotate(*editor_.selection(), direction * (snap_ ? kSnapDegrees : kFineDegrees));
  }

  void Key(SDL_Keycode key, Uint16 mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0, shift = (mod & KMOD_SHIFT) != 0;
    const auto& sel = editor_.selection();
    if (ctrl && key == SDLK_z)
      shift ? (void)editor_.Redo() : (void)editor_.Undo();
    else if (ctrl && key == SDLK_y)
      editor_.Redo();
    else if (ctrl && key == SDLK_s)
      Save();
    else if (ctrl && key == SDLK_d && sel)
      editor_.Duplicate(*sel);
    else if (ctrl && key == SDLK_n)
      editor_.Add(std::nullopt, orbit_.pivot);
    else if (key == SDLK_DELETE && sel)
      editor_.Delete(*sel);
    else if (key == SDLK_q && !ctrl)
      Turn(-1);
    else if (key == SDLK_e)
      Turn(1);
    else if (key == SDLK_g)
      snap_ = !snap_;
    else if (key == SDLK_HOME) {
      if (Camera* cam = MainCamera(engine_)) orbit_.Home(*cam);
    } else if (key == SDLK_p)
      StartPlay(false);
    else if (key == SDLK_b)
      StartPlay(true);
  }

  void ApplyOrbit() {
    if (Camera* cam = MainCamera(engine_)) orbit_.Apply(*cam);
  }

  void Save() {
    std::string why;
    if (editor_.Save(&why)) {
      status_ = "saved " + editor_.file();
      out_ << "edit: saved " << editor_.file() << "\n" << std::flush;
    } else {
      status_ = "not saved: " + why;
      out_ << "edit: not saved: " << why << "\n" << std::flush;
    }
  }

  void StartPlay(bool bot) {
    // Play is seen through the game's own camera, so the view goes home first. This overwrites the
    // orbit, and StopPlay therefore returns to the home orbit, not to the view held before play.
    if (Camera* cam = MainCamera(engine_)) orbit_.Home(*cam);
    editor_.Play();
    playStart_ = engine_.clock().time;
    botSaid_ = false;
    status_ = bot ? "the bot plays the level" : "playing";
    if (bot) bot_ = std::make_unique<app::AutoplayBot>(engine_, 1);
    out_ << "edit: " << status_ << "\n" << std::flush;
  }

  void StopPlay() {
    // The bot goes first, so that BeforeFrame no longer drives a level that Stop is about to build
    // again.
    bot_.reset();
    editor_.Stop();
    if (Camera* cam = MainCamera(engine_)) orbit_.Apply(*cam);
    out_ << "edit: back to editing\n" << std::flush;
  }

  void PlayPanel() {
    ImGui::SetNextWindowPos(ImVec2(8, 8));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("Play", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted((status_ + "  (Escape: back to editing)").c_str());
    ImGui::End();
  }

  // path is one vector shared by the whole walk: a child's index is pushed before its call and
  // popped after, so on each call it is the path of node.
  void Tree(const json& node, NodePath& path) {
    const std::string name = node.value("name", std::string("Object"));
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    const bool leaf = !node.contains("children") || node["children"].empty();
    if (leaf) flags |= ImGuiTreeNodeFlags_Leaf;
    if (editor_.selection() == path) flags |= ImGuiTreeNodeFlags_Selected;
    if (path.empty()) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    const bool marked = editor_.Marked(path);
    if (marked) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.4f, 0.3f, 1));
    // Siblings may share a name; their index in the ID keeps ImGui from mixing up their rows. The
    // root has no index and uses -1.
    ImGui::PushID(int(path.empty() ? -1 : path.back()));
    const bool open = ImGui::TreeNodeEx(name.c_str(), flags);
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) editor_.Select(path);
    if (marked) ImGui::PopStyleColor();
    // A leaf also comes back open, so TreePop below must run for it too.
    if (open) {
      if (!leaf)
        for (int i = 0; i < int(node["children"].size()); ++i) {
          path.push_back(i);
          Tree(node["children"][std::size_t(i)], path);
          path.pop_back();
        }
      ImGui::TreePop();
    }
    ImGui::PopID();
  }

  // A JSON value edited in place as text (for the kinds without a widget of their own).
  bool EditValue(const char* label, json& value) {
    if (value.is_boolean()) {
      bool b = value.get<bool>();
      if (ImGui::Checkbox(label, &b)) {
        value = b;
        return true;
      }
      return false;
    }
    if (value.is_number()) {
      double d = value.get<double>();
      // Enter alone commits, which gives one edit and one rebuild per value typed, not one per key
      // press.
      if (ImGui::InputDouble(label, &d, 0, 0, "%.4g", ImGuiInputTextFlags_EnterReturnsTrue)) {
        // A whole number stays an integer: 3 changed to 4 is written 4, while 3.5 makes it a
        // float. A value that was a float stays one, so 2.0 changed to 3 is saved as 3.0.
        value = value.is_number_integer() && d == std::floor(d) ? json(std::int64_t(d)) : json(d);
        return true;
      }
      return false;
    }
    if (value.is_array() && value.size() >= 2 && value.size() <= 4 && value[0].is_number()) {
      float f[4] = {};
      for (std::size_t i = 0; i < value.size(); ++i) f[i] = value[i].get<float>();
      const bool changed =
          value.size() == 2   ? ImGui::InputFloat2(label, f, "%.4g", ImGuiInputTextFlags_EnterReturnsTrue)
          : value.size() == 3 ? ImGui::InputFloat3(label, f, "%.4g", ImGuiInputTextFlags_EnterReturnsTrue)
                              : ImGui::InputFloat4(label, f, "%.4g", ImGuiInputTextFlags_EnterReturnsTrue);
      // The widgets work in float. Rounding to four decimals removes the noise of the conversion:
      // 0.3f is about 0.3000000119 as a double and is stored as 0.3.
      if (changed)
        for (std::size_t i = 0; i < value.size(); ++i) value[i] = std::round(double(f[i]) * 1e4) / 1e4;
      return changed;
    }
    // Seven characters starting with # are taken as a colour, two hex digits a channel: #ff8000
    // gives 1, 0.502 and 0. Writing back multiplies by 255 and rounds, so 0.502 is 80 in hex
    // again.
    if (value.is_string() && value.get<std::string>().size() == 7 && value.get<std::string>()[0] == '#') {
      float c[3];
      const std::string s = value.get<std::string>();
      for (int i = 0; i < 3; ++i) c[i] = float(std::stoi(s.substr(std::size_t(1 + i * 2), 2), nullptr, 16)) / 255.0f;
      if (ImGui::ColorEdit3(label, c)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                      int(std::lround(c[2] * 255)));
        value = buf;
        return true;
      }
      return false;
    }
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    if (ImGui::InputText(label, buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue)) {
      // A string keeps its type whatever is typed: 12 in a string field stays text. Other kinds
      // are parsed as JSON, and text that does not parse is refused with value unchanged.
      if (value.is_string()) {
        value = std::string(buf);
      } else {
        json parsed = json::parse(buf, nullptr, false);
        if (parsed.is_discarded()) return false;
        value = parsed;
      }
      return true;
    }
    return false;
  }

  void Inspector() {
    const auto& sel = editor_.selection();
    if (!sel) {
      ImGui::TextUnformatted("Nothing selected: click an object.");
      return;
    }
    // Path and node are copies, because an edit below changes the document while the loops still
    // read them.
    const NodePath path = *sel;
    const json node = *editor_.document().Node(path);
    ImGui::TextUnformatted(editor_.NameOf(path).c_str());
    for (const char* key : {"name", "active", "position", "rotation", "scale"}) {
      json v = node.contains(key)             ? node[key]
               : std::string(key) == "name"   ? json("Object")
               : std::string(key) == "active" ? json(true)
               : std::string(key) == "scale"  ? json::array({1.0, 1.0, 1.0})
                                              : json::array({0.0, 0.0, 0.0});
      if (EditValue(key, v)) editor_.SetKey(path, key, v);
    }
    if (!node.contains("components")) return;
    const auto& registry = data::Registry::Global();
    for (int i = 0; i < int(node["components"].size()); ++i) {
      const json& c = node["components"][std::size_t(i)];
      const std::string type = c.value("type", std::string("?"));
      ImGui::PushID(i);
      if (ImGui::CollapsingHeader(type.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        // The registry decides which fields are listed, so those the data leaves out can be set as
        // well. A type it does not know gets the remove button alone.
        if (const data::TypeInfo* info = registry.Find(type)) {
          for (const auto& [name, field] : info->fields) {
            const bool set = c.contains(name);
            json v = set ? c[name] : json();
            ImGui::PushID(name.c_str());
            if (!set) {
              ImGui::TextDisabled("%s: (default; %s)", name.c_str(), field.expected.c_str());
              ImGui::SameLine();
              if (ImGui::SmallButton("set"))
                editor_.SetField(path, i, name, field.expected == "true or false" ? json(false) : json(0));
            } else if (EditValue(name.c_str(), v)) {
              editor_.SetField(path, i, name, v);
            }
            ImGui::PopID();
          }
        }
        if (ImGui::SmallButton("remove component")) editor_.RemoveComponent(path, i);
      }
      ImGui::PopID();
    }
    // Static because ImGui writes into the buffer, and the typed name has to last from frame to
    // frame until the button is pressed.
    static char type[64] = "";
    ImGui::InputText("type", type, sizeof type);
    ImGui::SameLine();
    if (ImGui::Button("add component")) editor_.AddComponent(path, type);
  }

  // Laid out anew each frame from the size given: 0.62 and 0.38 of the height on the left, 0.7 and
  // 0.3 on the right, each pair filling it. At a width of 1280 the right column starts at 940.
  void Panels(float width, float height) {
    const float side = 300;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(side, height * 0.62f));
    ImGui::Begin("Hierarchy", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    ImGui::Text("%s%s", editor_.file().c_str(), editor_.dirty() ? " *" : "");
    NodePath root;
    Tree(editor_.document().level(), root);
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(0, height * 0.62f));
    ImGui::SetNextWindowSize(ImVec2(side, height * 0.38f));
    ImGui::Begin("Keys", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    ImGui::TextUnformatted(kKeys);
    ImGui::Text("snap %s", snap_ ? "on" : "off");
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(width - side - 40, 0));
    ImGui::SetNextWindowSize(ImVec2(side + 40, height * 0.7f));
    ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    Inspector();
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(width - side - 40, height * 0.7f));
    ImGui::SetNextWindowSize(ImVec2(side + 40, height * 0.3f));
    ImGui::Begin("Lint", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    const app::LevelReload* reload = app::LevelReload::Of(engine_);
    if (reload && !reload->error().empty()) ImGui::TextColored(ImVec4(1, 0.4f, 0.3f, 1), "%s", reload->error().c_str());
    if (!editor_.lastError().empty()) ImGui::TextColored(ImVec4(1, 0.6f, 0.2f, 1), "%s", editor_.lastError().c_str());
    if (editor_.problems().empty()) ImGui::TextUnformatted("No problems.");
    for (const app::LintProblem& p : editor_.problems()) ImGui::TextWrapped("%s: %s", p.path.c_str(), p.what.c_str());
    if (!status_.empty()) ImGui::TextDisabled("%s", status_.c_str());
    ImGui::End();
  }

  Engine& engine_;
  Renderer& window_;
  LevelEditor& editor_;
  std::ostream& out_;
  OrbitCamera orbit_;
  std::unique_ptr<app::AutoplayBot> bot_;
  bool botSaid_ = false;
  double playStart_ = 0;
  std::string status_;
  bool snap_ = false, quit_ = false;
  bool dragging_ = false, moved_ = false, orbiting_ = false, panning_ = false;
  float dragHeight_ = 0;
  Vec3 dragStart_{0}, dragLocal_{0}, dragTo_{0};
  int startY_ = 0, lastX_ = 0, lastY_ = 0;
};

}  // namespace

// level counts from 1; 0 or less means the level the save stands at. Returns 1, with the reason on
// err, when the session, the display or the level cannot be opened.
int RunEditMode(const app::AppOptions& options, int level, std::ostream& out, std::ostream& err) {
  app::SessionOptions so;
  so.scenePath = options.scene;
  so.dataDir = options.dataDir;
  so.logToStderr = false;
  so.screen = {options.width, options.height};
  std::string why;
  std::unique_ptr<app::GameSession> session = app::GameSession::Open(so, &why);
  if (!session) {
    err << "zem-cleaner: " << why << "\n";
    return 1;
  }
  Engine& engine = session->engine();
  WindowOptions wo;
  wo.title = "Zem Cleaner: level editor";
  wo.width = options.width;
  wo.height = options.height;
  std::unique_ptr<Renderer> window = Renderer::Create(engine, wo, &why);
  if (!window || window->isOffscreen()) {
    err << "zem-cleaner: the editor needs a display" << (why.empty() ? "" : ": " + why) << "\n";
    return 1;
  }
  engine.RunFrame(1.0f / 60.0f);  // the level controller starts and reads the save
  Zem_Main* main = session->main();
  const int index = level > 0 ? level - 1 : (main->_STORAGE ? main->_STORAGE->current_level : 0);
  std::unique_ptr<LevelEditor> editor = LevelEditor::Open(engine, *main, index, &why);
  if (!editor) {
    err << "zem-cleaner: " << why << "\n";
    return 1;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing of the panels is kept between runs
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window->nativeWindow()), window->glContext());
  ImGui_ImplOpenGL3_Init("#version 330 core");
  EditMode mode(engine, *window, *editor, out);
  mode.Start();
  if (auto* reload = app::LevelReload::Of(engine))
    reload->onReloaded = [&](const Template&) { (void)editor->Reload(nullptr); };
  window->SetOverlay(&mode);
  out << "edit: level " << index + 1 << " (" << editor->file() << ")\n" << std::flush;
  window->RunWindowed([&] {
    mode.BeforeFrame();
    if (mode.quit()) engine.RequestQuit();
  });
  session->MarkQuit();
  // The overlay is taken off before ImGui goes, as Event and Draw need its context. The backends
  // shut down before that context is destroyed, while the window and its GL context still exist.
  window->SetOverlay(nullptr);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  editor.reset();
  return 0;
}

}  // namespace zem::editor
