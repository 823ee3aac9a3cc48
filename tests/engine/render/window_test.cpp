// The window side: events into input and the UI, the windowed loop, captures and lifetimes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stb_image.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/input/input.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "render_fixture.hpp"

namespace zem::test {
namespace {

// How many bytes of two pictures differ (a size that differs counts its missing bytes).
std::size_t DifferingBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t n = std::max(a.size(), b.size()) - common;
  for (std::size_t i = 0; i < common; ++i) n += a[i] != b[i];
  return n;
}

// Queues a left-button event in window coordinates, with the origin at the top left. Nothing
// reacts until PumpEvents takes it from SDL's queue, and Input shows it after the next Step.
void PushMouseButton(bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// A finger on a touch screen at (x, y), 0 to 1 across the window from its top-left corner.
void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.pressure = 1;
  SDL_PushEvent(&e);
}

// The mouse button event SDL makes from a finger (or a real one).
void PushMouseButtonOf(Uint32 which, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The text is copied into the event's fixed buffer, cut to fit and terminated, so callers should
  // pass short strings.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  // Only the key code is filled in; the scancode and modifiers stay unset.
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

void PushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

TEST_F(RenderTest, ScreenIsTheDrawableSize) {
  EXPECT_EQ(engine->screen.width, 540);
  EXPECT_EQ(engine->screen.height, 960);
  EXPECT_FALSE(renderer->description().empty());
}

TEST_F(RenderTest, LeftButtonBecomesTheFirstTouchInBottomLeftPixels) {
  PushMouseButton(true, 10, 20);  // window coordinates: origin top-left
  ASSERT_TRUE(renderer->PumpEvents());
  Step();
  Input& input = Input::Of(*engine);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_NEAR(input.touch(0).position.x, 10.5f, 0.01f);
  EXPECT_NEAR(input.touch(0).position.y, 960 - 20 - 0.5f, 0.01f);
  EXPECT_TRUE(input.mouseButtonDown(0));

  PushMouseButton(false, 10, 20);
  ASSERT_TRUE(renderer->PumpEvents());
  Step();
  EXPECT_EQ(input.touchCount(), 0);
}

// A phone's touch screen: the first finger is the touch, in drawable pixels from the
// bottom-left; fingers put down while it is down are not seen; what SDL makes of a finger as
// a mouse, and of the mouse as a finger, is left out, so one finger is one touch.
TEST_F(RenderTest, TheFirstFingerIsTheOnlyTouch) {
  Input& input = Input::Of(*engine);
  struct Expect {
    int touches;
    Vec2 at;
  };
  auto check = [&](const char* what, Expect want) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(renderer->PumpEvents());
    Step();
    ASSERT_EQ(input.touchCount(), want.touches);
    if (want.touches == 0) return;
    EXPECT_NEAR(input.touch(0).position.x, want.at.x, 0.01f);
    EXPECT_NEAR(input.touch(0).position.y, want.at.y, 0.01f);
  };

  PushFinger(SDL_FINGERDOWN, 7, 0.25f, 0.75f);
  PushMouseButtonOf(SDL_TOUCH_MOUSEID, true, 135, 720);  // SDL's mouse twin of that finger
  check("down", {1, {135, 240}});
  EXPECT_FALSE(input.mouseButton(0)) << "the finger's mouse twin is no button press";

  PushFinger(SDL_FINGERMOTION, 7, 0.5f, 0.5f);
  check("moved", {1, {270, 480}});

  PushFinger(SDL_FINGERDOWN, 8, 0.9f, 0.1f);  // a second finger
  PushFinger(SDL_FINGERMOTION, 8, 0.8f, 0.2f);
  check("a second finger down", {1, {270, 480}});
  PushFinger(SDL_FINGERUP, 8, 0.8f, 0.2f);
  check("the second finger up", {1, {270, 480}});

  PushFinger(SDL_FINGERUP, 7, 0.5f, 0.5f);
  PushMouseButtonOf(SDL_TOUCH_MOUSEID, false, 270, 480);
  check("the first finger up", {0, {}});

  PushFinger(SDL_FINGERDOWN, 9, 0.1f, 0.2f);  // down and up within one frame: still one press
  PushFinger(SDL_FINGERUP, 9, 0.1f, 0.2f);
  check("a quick tap", {1, {54, 768}});
  check("after the tap", {0, {}});

  PushMouseButtonOf(0, true, 10, 20);  // the real mouse, and SDL's finger twin of it
  PushFinger(SDL_FINGERDOWN, 0, 10.5f / 540, 20.5f / 960, SDL_MOUSE_TOUCHID);
  check("the mouse", {1, {10.5f, 960 - 20.5f}});
  EXPECT_TRUE(input.mouseButton(0));
  PushMouseButtonOf(0, false, 10, 20);
  PushFinger(SDL_FINGERUP, 0, 10.5f / 540, 20.5f / 960, SDL_MOUSE_TOUCHID);
  check("the mouse up", {0, {}});
}

TEST_F(RenderTest, QuickClickWithinOneFrameStillShows) {
  PushMouseButton(true, 100, 100);
  PushMouseButton(false, 100, 100);
  ASSERT_TRUE(renderer->PumpEvents());
  Step();
  EXPECT_TRUE(Input::Of(*engine).mouseButtonDown(0));
}

TEST_F(RenderTest, TypingGoesToTheFocusedField) {
  Object& canvas = engine->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  Object& o = engine->CreateObject("Field", &canvas);
  o.AddComponent<RectTransform>();
  auto& field = o.AddComponent<InputField>();
  // Typed text goes to the focused field, so this has to come before the events are pumped.
  field.Focus();
  PushText("Да");
  PushText("!");
  PushKey(SDLK_BACKSPACE);
  PushText("?");
  ASSERT_TRUE(renderer->PumpEvents());
  // There is no Step: the pump itself edits the field, in the order of the events. "Да!" loses its
  // last character to the backspace, then gains "?".
  EXPECT_EQ(field.text, "Да?");
}

TEST_F(RenderTest, QuitEventEndsTheWindowedLoopAndRunsQuitHooks) {
  // Counts through pointers to the test's locals, so the totals can be read after the loop without
  // touching the component.
  struct QuitProbe : Component {
    int* quits;
    int* frames;
    QuitProbe(int* q, int* f) : quits(q), frames(f) {}
    void OnFrame() override {
      // The quit is pushed during the third frame. That frame is still completed, callback
      // included, and no fourth one starts, so frames and callbacks are both 3.
      if (++*frames == 3) PushQuit();
    }
    void OnQuit() override { ++*quits; }
  };
  int quits = 0, frames = 0, callbacks = 0;
  engine->CreateObject("Probe").AddComponent<QuitProbe>(&quits, &frames);
  // Returns only once the loop has ended, and the probe's quit event is what ends it here.
  renderer->RunWindowed([&] { ++callbacks; });
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(callbacks, 3);
  EXPECT_EQ(quits, 1);
  // No second quit event was pushed, so the false comes from the renderer remembering that it was
  // closed.
  EXPECT_FALSE(renderer->PumpEvents()) << "the window stays closed";
}

// The picture stays on screen while nothing changes; a tween, a colour, a touch and a resize
// each draw.
TEST_F(RenderTest, AnIdleSceneDrawsNoFrameAndAnyChangeDrawsOne) {
  MakeCamera();
  MeshRenderer& cube = MakeMesh("Cube", MeshKind::Cube, {0, 0, 0}, {0.8f, 0.3f, 0.2f, 1});
  Step();
  const long long first = renderer->framesDrawn();
  EXPECT_EQ(first, 1);
  // The engine runs thirty more frames, but the counter counts pictures drawn, not frames run.
  Step(30);
  EXPECT_EQ(renderer->framesDrawn(), first) << "nothing moved";

  Tween::Move(cube.transform(), {1, 0, 0}, 0.1f);
  Step();
  EXPECT_EQ(renderer->framesDrawn(), first + 1) << "a tween";
  Step(10);
  // The exact number of tween frames is not fixed, so the count is read here and the checks below
  // are relative to it.
  long long tweened = renderer->framesDrawn();
  EXPECT_GT(tweened, first + 3) << "a frame for each step of the tween";
  Step(10);
  EXPECT_EQ(renderer->framesDrawn(), tweened) << "the tween is over";

  // A colour drifting by less than half a step of an 8-bit channel shows on no pixel; the
  // drift is measured from the picture on screen, so it draws once it adds up to more.
  for (int i = 0; i < 3; ++i) {
    // Three steps of 0.4 / 3 take the red channel from 204 to 203.6 on the 8-bit scale, which
    // still rounds to 204. The 0.6 taken below brings it to 203.
    cube.material.color.x -= 0.4f / 255.0f / 3.0f;
    Step();
  }
  EXPECT_EQ(renderer->framesDrawn(), tweened) << "a drift too small to see";
  cube.material.color.x -= 0.6f / 255.0f;
  Step();
  EXPECT_EQ(renderer->framesDrawn(), tweened + 1) << "the drift adds up";
  // Back to 204, one whole step from the 203 on screen, so this draws as well. The count is then
  // moved on by both frames.
  cube.material.color.x = 0.8f;
  Step();
  ASSERT_EQ(renderer->framesDrawn(), tweened + 2);
  tweened += 2;

  PushMouseButton(true, 10, 10);
  ASSERT_TRUE(renderer->PumpEvents());
  Step();
  EXPECT_EQ(renderer->framesDrawn(), tweened + 1) << "a touch";
  Step(5);
  EXPECT_EQ(renderer->framesDrawn(), tweened + 1) << "a finger held still";
  PushMouseButton(false, 10, 10);
  ASSERT_TRUE(renderer->PumpEvents());
  Step();
  EXPECT_EQ(renderer->framesDrawn(), tweened + 2) << "the finger lifted";

  // Acts on the window whose GL context is current on this thread.
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 360, 640);
  ASSERT_TRUE(renderer->PumpEvents());
  Step();
  EXPECT_EQ(renderer->framesDrawn(), tweened + 3) << "a resize";
  int w = 0, h = 0;
  EXPECT_FALSE(renderer->ReadPixels(w, h).empty());
  // Compared with the engine's screen and not with 360 × 640, because the drawable may differ from
  // the window's size on high-density displays.
  EXPECT_EQ(w, engine->screen.width);
  EXPECT_EQ(h, engine->screen.height);
  Step(5);
  EXPECT_EQ(renderer->framesDrawn(), tweened + 3);
}

// Where only the UI changed, only its pixels are drawn again: the picture is the one a whole
// frame would show.
TEST_F(RenderTest, RedrawingOnlyTheChangedUiGivesTheWholeFramesPicture) {
  MakeCamera();
  MakeMesh("Ball", MeshKind::Sphere, {0, 0, 0}, {0.2f, 0.5f, 0.9f, 1}).transform().SetLocalScale({4, 4, 4});
  Object& canvas = engine->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  Object& dot = engine->CreateObject("Dot", &canvas);
  auto& rect = dot.AddComponent<RectTransform>();
  rect.anchorMin = rect.anchorMax = {0.5f, 0.5f};
  rect.sizeDelta = {160, 160};
  auto& image = dot.AddComponent<Image>();
  image.shape = "circle";
  image.color = {1, 0.9f, 0.1f, 0.8f};
  Step();
  for (int i = 0; i < 4; ++i) {
    rect.anchoredPosition += Vec2(37, 23);
    Step();
  }
  int w = 0, h = 0;
  const std::vector<unsigned char> kept = renderer->ReadPixels(w, h);
  ASSERT_FALSE(kept.empty());

  WindowOptions options;
  options.hidden = true;
  std::string error;
  std::unique_ptr<Renderer> fresh = Renderer::Create(*engine, options, &error);
  ASSERT_TRUE(fresh) << error;
  Step();
  int fw = 0, fh = 0;
  const std::vector<unsigned char> whole = fresh->ReadPixels(fw, fh);
  ASSERT_EQ(fw, w);
  ASSERT_EQ(fh, h);
  EXPECT_EQ(DifferingBytes(kept, whole), 0u);
}

// Where only some meshes moved, only their pixels and their shadows' are drawn again: the
// picture is the one a whole frame would show, shadows and all.
TEST_F(RenderTest, RedrawingOnlyWhatMovedGivesTheWholeFramesPicture) {
  Camera& camera = MakeCamera({0.1f, 0.1f, 0.15f, 1});
  camera.transform().SetLocalPosition({0, 9, -9});
  camera.transform().SetLocalRotation(EulerDegrees({45, 0, 0}));
  Object& lamp = engine->CreateObject("Light");
  lamp.transform().SetLocalRotation(EulerDegrees({55, 30, 0}));
  lamp.AddComponent<Light>();
  MakeMesh("Floor", MeshKind::Cube, {0, -0.1f, 0}, {0.8f, 0.75f, 0.7f, 1}).transform().SetLocalScale({10, 0.2f, 10});
  MakeMesh("Still", MeshKind::Sphere, {-2, 0.5f, 1}, {0.3f, 0.6f, 0.3f, 1});
  MeshRenderer& box = MakeMesh("Box", MeshKind::Cube, {1, 0.5f, 0}, {0.9f, 0.4f, 0.2f, 1});
  Step();
  for (int i = 0; i < 5; ++i) {
    box.transform().SetLocalPosition(box.transform().localPosition() + Vec3(-0.3f, 0.05f, 0.2f));
    Step();
  }
  int w = 0, h = 0;
  const std::vector<unsigned char> kept = renderer->ReadPixels(w, h);
  ASSERT_FALSE(kept.empty());

  WindowOptions options;
  options.hidden = true;
  std::string error;
  std::unique_ptr<Renderer> fresh = Renderer::Create(*engine, options, &error);
  ASSERT_TRUE(fresh) << error;
  Step();
  int fw = 0, fh = 0;
  const std::vector<unsigned char> whole = fresh->ReadPixels(fw, fh);
  ASSERT_EQ(fw, w);
  ASSERT_EQ(fh, h);
  EXPECT_EQ(DifferingBytes(kept, whole), 0u);
}

// A whole frame drawn for the UI (a fade over the screen) while only meshes without an
// outline move keeps the outline mask of the picture on screen: still the whole frame's picture.
TEST_F(RenderTest, AWholeFrameForTheUiKeepsTheOutlinesOfWhatStayed) {
  MakeCamera({0.1f, 0.1f, 0.15f, 1});
  engine->CreateObject("Outlines").AddComponent<OutlineRenderer>();
  MeshRenderer& cube = MakeMesh("Cube", MeshKind::Cube, {-1.5f, 0, 0}, {0.9f, 0.9f, 0.9f, 1});
  // Unlit, so the cube is one flat pale colour that the outline count below cannot mistake for
  // green.
  cube.material.lit = false;
  cube.transform().SetLocalScale({2, 2, 2});
  cube.object().AddComponent<Outline>().color = {0.1f, 0.9f, 0.2f, 1};
  MeshRenderer& ball = MakeMesh("Ball", MeshKind::Sphere, {2, 0, 0}, {0.9f, 0.4f, 0.2f, 1});
  Object& canvas = engine->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  Object& cover = engine->CreateObject("Cover", &canvas);
  auto& rect = cover.AddComponent<RectTransform>();
  // Anchors at opposite corners stretch the cover with its canvas, so a change of its alpha
  // touches the whole screen and not a small part.
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  auto& image = cover.AddComponent<Image>();
  image.color = {1, 1, 1, 0.5f};
  Step();
  for (int i = 0; i < 4; ++i) {
    // The alpha falls from 0.5 to 0.1 while the ball rises by 0.8. The outlined cube does not
    // move, so its outline has to survive four frames in which it did not change.
    image.color.w -= 0.1f;
    ball.transform().SetLocalPosition(ball.transform().localPosition() + Vec3(0, 0.2f, 0));
    Step();
  }
  int w = 0, h = 0;
  const std::vector<unsigned char> kept = renderer->ReadPixels(w, h);
  ASSERT_FALSE(kept.empty());

  WindowOptions options;
  options.hidden = true;
  std::string error;
  std::unique_ptr<Renderer> fresh = Renderer::Create(*engine, options, &error);
  ASSERT_TRUE(fresh) << error;
  Step();
  int fw = 0, fh = 0;
  const std::vector<unsigned char> whole = fresh->ReadPixels(fw, fh);
  ASSERT_EQ(fw, w);
  ASSERT_EQ(fh, h);
  std::size_t differ = 0, outlined = 0;
  for (std::size_t i = 0; i < kept.size(); i += 4) {
    // Only red, green and blue are compared; the fourth byte of each pixel is left out.
    for (std::size_t c = 0; c < 3; ++c) differ += kept[i + c] != whole[i + c];
    // Picks out the green outline seen through the last tenth of white: roughly 48, 232, 71. The
    // pale cube and the ball have too much red, and the dark background too little green.
    outlined += whole[i + 1] > 150 && whole[i] < 140 && whole[i + 2] < 140;
  }
  EXPECT_EQ(differ, 0u);
  // Without this, two pictures that both lacked the outline would also pass.
  EXPECT_GT(outlined, 50u) << "the outline shows";
}

// Asked for, multisampling draws the same picture with softer edges (every frame whole).
TEST_F(RenderTest, MultisampledFramesShowTheSamePictureInside) {
  MakeCamera();
  MeshRenderer& ball = MakeMesh("Ball", MeshKind::Sphere, {0, 0, 0}, {0.9f, 0.5f, 0.1f, 1});
  // Without lighting the ball has one colour throughout, so the centre can be compared exactly.
  ball.material.lit = false;
  ball.transform().SetLocalScale({5, 5, 5});
  Draw();
  // Kept now because the pixels that At reads are replaced by the second renderer's below.
  const Rgb plain = At(width / 2, height / 2);
  WindowOptions options;
  options.hidden = true;
  options.samples = 4;
  std::string error;
  std::unique_ptr<Renderer> smooth = Renderer::Create(*engine, options, &error);
  ASSERT_TRUE(smooth) << error;
  Step();
  int w = 0, h = 0;
  pixels = smooth->ReadPixels(w, h);
  ASSERT_EQ(w, width);
  EXPECT_EQ(At(width / 2, height / 2).r, plain.r);
  EXPECT_EQ(At(width / 2, height / 2).g, plain.g);
  // Along the ball's edge some pixels are blends of the ball and the background.
  int blended = 0;
  for (int x = 0; x < width; ++x) {
    const Rgb p = At(x, height / 2);
    // The ball's red is about 230, so a value between 20 and 215 is a mixture. The row crosses the
    // edge twice, on the left and on the right, hence at least two.
    blended += p.r > 20 && p.r < 215;
  }
  EXPECT_GE(blended, 2);
  Step();
  EXPECT_EQ(smooth->framesDrawn(), 1) << "nothing changed";
}

// Linked programs are kept as the driver's binaries: a second start finds them all and writes
// nothing, but for a damaged file, which it links from source again and replaces; the
// pictures are the same.
TEST_F(RenderTest, LinkedProgramsAreKeptAndADamagedOneIsLinkedAgain) {
  MakeCamera();
  MakeMesh("Ball", MeshKind::Sphere, {0, 0, 0}, {0.2f, 0.5f, 0.9f, 1}).transform().SetLocalScale({4, 4, 4});
  const std::filesystem::path folder = dataDir / "programs";
  WindowOptions options;
  options.hidden = true;
  options.programCache = folder.string();
  // Each call creates a renderer, draws one frame and destroys the renderer on return, so a second
  // call acts as a second start with the same folder. It returns nothing because the ASSERT macros
  // need a void function, and a failure in it leaves only the lambda.
  auto draw = [&](std::vector<unsigned char>& pixels) {
    std::string error;
    std::unique_ptr<Renderer> r = Renderer::Create(*engine, options, &error);
    ASSERT_TRUE(r) << error;
    Step();
    int w = 0, h = 0;
    pixels = r->ReadPixels(w, h);
    ASSERT_FALSE(pixels.empty());
  };
  std::vector<unsigned char> first, second;
  draw(first);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  if (files.empty()) GTEST_SKIP() << "this driver keeps no program binaries";
  // A directory is listed in no fixed order; sorting settles which file is the damaged one.
  std::sort(files.begin(), files.end());
  { std::ofstream(files.front(), std::ios::binary | std::ios::trunc) << "not a program"; }
  const auto stamp = [](const std::filesystem::path& p) { return std::filesystem::last_write_time(p); };
  std::vector<std::filesystem::file_time_type> before;
  // Times are taken after the damage, just before the second start. The first file is expected to
  // change, so the comparison at the end begins at index 1.
  for (const auto& f : files) before.push_back(stamp(f));

  draw(second);
  EXPECT_EQ(second, first);
  std::size_t count = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) count += e.path().extension() == ".bin";
  // files held every entry after the first start, whatever its extension, so equality also means
  // that start left only .bin files.
  EXPECT_EQ(count, files.size()) << "no new binaries, no parts left behind";
  // The damaged text is 13 bytes long, so a file of more than 64 bytes cannot be it.
  EXPECT_GT(std::filesystem::file_size(files.front()), 64u) << "the damaged binary is replaced";
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_EQ(stamp(files[i]), before[i]) << files[i] << " was rewritten";
}

TEST_F(RenderTest, CapturePngWritesTheLastFrame) {
  std::string error;
  const std::string path = (dataDir / "frame.png").string();
  // Before any frame there is nothing to save, and the call reports that through its error string.
  EXPECT_FALSE(renderer->CapturePng(path, &error));
  EXPECT_EQ(error, "no frame has been drawn yet");

  MakeCamera({1, 0.5f, 0, 1});
  Step();
  ASSERT_TRUE(renderer->CapturePng(path, &error)) << error;
  int w = 0, h = 0, n = 0;
  // stb_image keeps this setting per thread, and other code may have changed it. Zero makes the
  // first row the top of the picture.
  stbi_set_flip_vertically_on_load_thread(0);
  // The last argument asks for four channels whatever the file holds, so alpha is always at index
  // 3.
  unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);
  EXPECT_EQ(png[0], 255);
  // 0.5 × 255 = 127.5, which rounds to 128.
  EXPECT_EQ(png[1], 128);
  EXPECT_EQ(png[3], 255);
  stbi_image_free(png);

  // A missing folder is not created: the call fails and says why.
  EXPECT_FALSE(renderer->CapturePng((dataDir / "no-such-dir" / "x.png").string(), &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// A window opened on a thread of its own (beside a game's start-up) draws on the thread that
// takes it, the same picture as one opened there; one never taken closes without harm to the
// others.
TEST_F(RenderTest, AWindowOpenedOnAThreadDrawsTheSamePictureWhereItIsTaken) {
  MakeCamera({0.1f, 0.1f, 0.15f, 1});
  Object& lamp = engine->CreateObject("Light");
  lamp.transform().SetLocalRotation(EulerDegrees({55, 30, 0}));
  lamp.AddComponent<Light>();
  MakeMesh("Ball", MeshKind::Sphere, {0, 0, 0}, {0.2f, 0.5f, 0.9f, 1}).transform().SetLocalScale({4, 4, 4});
  Object& canvas = engine->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  Object& dot = engine->CreateObject("Dot", &canvas);
  auto& rect = dot.AddComponent<RectTransform>();
  rect.anchorMin = rect.anchorMax = {0.5f, 0.5f};
  rect.sizeDelta = {120, 120};
  dot.AddComponent<Image>().shape = "circle";
  Draw();
  const std::vector<unsigned char> here = pixels;

  WindowOptions options;
  options.hidden = true;
  { WindowOpening unused(options); }
  Draw();
  EXPECT_EQ(pixels, here) << "a window never taken left the others drawing";

  auto opening = std::make_unique<WindowOpening>(options);
  bool besideRan = false;
  opening->BesideVideo([&](bool) { besideRan = true; });
  EXPECT_TRUE(besideRan);
  std::string error;
  std::unique_ptr<Renderer> threaded = Renderer::Create(*engine, std::move(opening), &error);
  ASSERT_TRUE(threaded) << error;
  EXPECT_EQ(engine->screen.width, width);
  EXPECT_EQ(engine->screen.height, height);
  Step();
  int w = 0, h = 0;
  const std::vector<unsigned char> there = threaded->ReadPixels(w, h);
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  EXPECT_EQ(DifferingBytes(there, here), 0u);
}

TEST_F(RenderTest, RendererAndEngineMayEndInEitherOrder) {
  // This fixture ends the renderer first; here the engine goes first.
  auto other = std::make_unique<Engine>();
  std::string error;
  WindowOptions options;
  options.hidden = true;
  auto second = Renderer::Create(*other, options, &error);
  ASSERT_TRUE(second) << error;
  other->CreateObject("Camera").AddComponent<Camera>();
  other->RunFrame(1.0f / 60);
  // The engine goes while the renderer that was made for it is still alive. Reading the pixels
  // afterwards must not reach back into the engine.
  other.reset();
  int w = 0, h = 0;
  EXPECT_FALSE(second->ReadPixels(w, h).empty()) << "the frame outlives the engine";
  // Ended here by hand, so that destroying a renderer after its engine is plainly part of the
  // test.
  second.reset();
}

}  // namespace
}  // namespace zem::test
