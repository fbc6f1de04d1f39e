// Every input: a sequence of user actions, played as raw widget-set events through the
// recording fake widget set to the program's application object and its real TForm1, and
// the same actions played to a model of the window's rules. After every action both must
// agree on what ran and what it wrote or showed, on the focus, on each field's text, caret
// and selection, and on whether the event loop has ended. A disagreement names the whole
// sequence.

#include "app/main.h"
#include "events_model.h"
#include "events_world.h"
#include "platform/fake/fake_widgetset.h"
#include "ui/stream_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fuzz::Ctl;

// Standard output, where the program writes its state lines, is a file in memory that is
// read back after every handler.
class StateLines {
public:
  // dup2 puts the memory file in place of descriptor 1, so the code under test keeps writing to
  // standard output unchanged. Descriptor 1 keeps the file open once fd is closed. Without the
  // file nothing could be compared, hence the abort.
  StateLines() {
    int fd = memfd_create("machparam-state-lines", 0);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
      std::perror("fuzz_events: standard output into memory");
      std::abort();
    }
    close(fd);
  }

  // Flushes first, so that text still buffered from the previous input lands in the file and is
  // cut off with the rest. Truncating does not move the file offset; without the seek the next
  // write would land past a gap of zero bytes.
  void Reset() {
    StateOutput().Flush();
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
      std::abort();
    read_ = 0;
    partial_.clear();
  }

  // Turns the lines written since the last call into effects of the given World. The current
  // offset serves as the end of the output, and pread leaves it alone, so later writes still
  // append.
  void DrainInto(fuzz::World& world) {
    StateOutput().Flush();
    off_t end = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    while (read_ < end) {
      char buffer[512];
      // With 700 unread bytes the loop reads 512, then 188.
      auto want = static_cast<std::size_t>(std::min<off_t>(end - read_, sizeof buffer));
      ssize_t got = pread(STDOUT_FILENO, buffer, want, read_);
      // A read that makes no progress would repeat this loop forever.
      if (got <= 0)
        std::abort();
      read_ += got;
      partial_.append(buffer, static_cast<std::size_t>(got));
    }
    // Only whole lines become effects: from "a\nb" the effect is "state line a", and "b" waits in
    // partial_ until a later call brings its line break.
    for (std::size_t eol; (eol = partial_.find('\n')) != std::string::npos;) {
      world.Effect("state line " + partial_.substr(0, eol));
      partial_.erase(0, eol + 1);
    }
  }

private:
  off_t read_ = 0;
  std::string partial_;
};

// Set once in LLVMFuzzerInitialize, before any Session uses it; the object outlives all inputs.
StateLines* stateLines = nullptr;

// The recording fake, with the fields' text, caret and selection and the dialogs' answers
// kept by the World.
class FuzzWidgets : public fake::FakeWidgetSet {
public:
  explicit FuzzWidgets(fuzz::World& world) : world_(world) {}

  // While this is empty, text and selection calls reach only the base class, so building the form
  // leaves the World's initial field texts untouched.
  std::map<ui::NativeId, Ctl> roles; // filled in once the window is built

  std::string GetText(ui::NativeId control) override {
    if (auto field = FieldOf(control))
      return world_.Text(*field);
    return FakeWidgetSet::GetText(control);
  }
  void SetText(ui::NativeId control, const std::string& text) override {
    FakeWidgetSet::SetText(control, text);
    if (auto field = FieldOf(control))
      world_.SetText(*field, text);
  }
  void SelectAll(ui::NativeId control) override {
    FakeWidgetSet::SelectAll(control);
    if (auto field = FieldOf(control))
      world_.SelectAll(*field);
  }
  // Records the call itself and hands the move to the World instead of the base class. A control
  // without a role counts as focus on nothing.
  void Focus(ui::NativeId control) override {
    focusCalls.push_back(control);
    auto it = roles.find(control);
    world_.Focus(it == roles.end() ? Ctl::None : it->second);
  }
  std::optional<std::size_t> ShowModal(const ui::DialogSpec& spec) override {
    dialogs.push_back(spec);
    return world_.ShowModal(spec);
  }
  void QuitLoop() override {
    world_.Quit();
    FakeWidgetSet::QuitLoop();
  }

private:
  // Empty for labels, for the window and for controls not yet in roles; callers then leave the
  // World's fields alone.
  std::optional<Ctl> FieldOf(ui::NativeId control) const {
    auto it = roles.find(control);
    if (it == roles.end() || !fuzz::IsField(it->second))
      return std::nullopt;
    return it->second;
  }

  fuzz::World& world_;
};

// The raw events, numbered as the fake widget set numbered the window's controls.
class ProgramSide : public fuzz::Side {
public:
  // The map needs an entry for each control an event can name, Area included, because at() throws
  // for a missing one. Only a focus move may carry None, which Id turns into NoNative.
  ProgramSide(FuzzWidgets& widgets, std::map<Ctl, ui::NativeId> ids)
      : widgets_(widgets), ids_(std::move(ids)) {}

  bool KeyDown(Ctl control, ui::KeyEvent event) override {
    return widgets_.Events().KeyDown(ids_.at(control), event);
  }
  void KeyUp(Ctl control, ui::KeyEvent event) override {
    widgets_.Events().KeyUp(ids_.at(control), event);
  }
  bool Char(Ctl control, char32_t character) override {
    return widgets_.Events().Char(ids_.at(control), character);
  }
  void FocusMoved(Ctl to) override { widgets_.Events().FocusMoved(ids_.at(Ctl::Area), Id(to)); }
  void ActiveChanged(bool active) override {
    widgets_.Events().ActiveChanged(ids_.at(Ctl::Area), active);
  }
  void ButtonDown(Ctl control, ui::MouseButton button) override {
    widgets_.Events().ButtonDown(ids_.at(control), button);
  }
  void ButtonUp(Ctl control, ui::MouseButton button) override {
    widgets_.Events().ButtonUp(ids_.at(control), button);
  }
  void CloseRequested() override { widgets_.Events().CloseRequested(ids_.at(Ctl::Area)); }

private:
  ui::NativeId Id(Ctl control) const {
    return control == Ctl::None ? ui::NoNative : ids_.at(control);
  }

  FuzzWidgets& widgets_;
  std::map<Ctl, ui::NativeId> ids_; // Area: the window itself
};

struct Step {
  std::string description;
  std::vector<std::string> dialogs; // the program's, with their answers
  std::string after;                // the program's focus and fields
};

// Plays one input to two separate Worlds, one around the program and one around the model, and
// compares them after each step. The model can be attached at construction; the program's side has
// to wait until Run has built the form and its control ids exist.
class Session {
public:
  explicit Session(fuzz::Input& input)
      : input_(input), program_(input.StyleOf()), world_(input.StyleOf()), model_(world_) {
    world_.Attach(model_);
  }

  void Run() {
    stateLines->Reset();
    // This global outlives an input, so values left by the previous one would make a run depend on
    // what was played before it.
    MachineParameters = {};
    // A fresh application object for every input, in place of the program's own, so that
    // the handlers' messages reach the widget set of this run.
    std::destroy_at(&ui::Application);
    // The factory keeps only a borrowed pointer in widgets_; ownership leaves with the returned
    // unique_ptr. The pointer must not be used once the application object is replaced at the end
    // of Run.
    std::construct_at(&ui::Application, [this] {
      auto widgets = std::make_unique<FuzzWidgets>(program_);
      widgets_ = widgets.get();
      return widgets;
    });
    // Start-up as the program body does it.
    ui::RequireDerivedFormResource = true;
    ui::Application.Scaled = true;
    ui::Application.Initialize();
    ui::Application.CreateForm(Form1);
    window_ = Form1->Handle();
    std::map<Ctl, ui::NativeId> ids = {{Ctl::X1, Form1->EditPolzahl->Handle()},
                                       {Ctl::Com, Form1->EditCom->Handle()},
                                       {Ctl::LabelX1, Form1->StaticText_Polzahl->Handle()},
                                       {Ctl::LabelCom, Form1->StaticText_COM->Handle()},
                                       {Ctl::Area, window_}};
    // The reverse of ids: the program's calls arrive with native ids and need the role, while raw
    // events go out by role and need the id.
    for (const auto& [role, id] : ids)
      widgets_->roles[id] = role;
    side_.emplace(*widgets_, ids);
    program_.Attach(*side_);
    // Has to follow CreateForm, since it wraps the handlers the form already carries.
    Observe(*Form1->EditPolzahl, Ctl::X1);
    Observe(*Form1->EditCom, Ctl::Com);

    // The whole comparison runs from inside the event loop, as the fake's one script step.
    widgets_->script = {[this] { Play(); }};
    ui::Application.Run();
    if (Form1 != nullptr ||
        std::count(widgets_->destroyed.begin(), widgets_->destroyed.end(), window_) != 1)
      Fail("the window is not destroyed once when the event loop has returned");
    // The factory refers to this Session and the widget set to its program_, and both end with the
    // input, so a default application object takes over before that.
    std::destroy_at(&ui::Application);
    std::construct_at(&ui::Application);
  }

private:
  // Wraps the field's handlers as bound from the form description, to see them run.
  void Observe(ui::TEdit& edit, Ctl field) {
    std::string name = fuzz::NameOf(field);
    // The original handler is copied into the new one. Capturing the property by reference instead
    // would make the wrapper call itself.
    if (ui::TNotifyEvent done = edit.OnEditingDone)
      edit.OnEditingDone = [this, done, name](ui::TObject* sender) {
        program_.Effect("editing-done of " + name + When());
        // The destructor collects the handler's state lines as the handler ends, even by an
        // exception, so they stand right after its "editing-done" effect and before those of any
        // later handler.
        struct Drain {
          fuzz::World& world;
          ~Drain() { stateLines->DrainInto(world); }
        } drain{program_};
        done(sender);
      };
    if (ui::TKeyPressEvent press = edit.OnKeyPress)
      edit.OnKeyPress = [this, press, name](ui::TObject* sender, char& key) {
        // Where char is signed, byte 0xE9 is -23 and would widen to 0xFFFFFFE9; going through
        // unsigned char keeps it 0xE9.
        program_.Effect("the key-press handler of " + name + " gets " +
                        fuzz::CharName(static_cast<unsigned char>(key)) + When());
        press(sender, key);
      };
  }

  // Tells apart handler runs that are otherwise alike, so a handler running at the wrong moment
  // shows up as a different effect. The end of the loop takes precedence over an open dialog.
  std::string When() const {
    if (program_.quit)
      return " after the event loop ended";
    if (program_.modalDepth > 0)
      return " while a dialog is open";
    return "";
  }

  void Play() {
    // The start: Run has focused the first tab stop; the model opens its window.
    model_.Open();
    Compare("the window opens");
    fuzz::Action activate;
    activate.kind = fuzz::Action::Kind::Activate;
    PlayBoth(activate, "the window manager activates the window");
    // An action is decoded only after the previous one has been played, because dialogs opened
    // meanwhile take their answers from the same byte stream.
    while (!program_.quit)
      if (std::optional<fuzz::Action> action = input_.NextAction())
        PlayBoth(*action, fuzz::Describe(*action));
      else
        break;
  }

  // The program goes first and draws its dialog answers from the input; the model then gets the
  // same bytes replayed. If the program's only dialog took byte 7, the model's first dialog gets 7
  // and a second one gets no answer. The input is thus consumed once, and a dialog too many on the
  // model's side cannot shift later actions. Both answer sources refer to locals of this call, so
  // they must be set anew for each action.
  void PlayBoth(const fuzz::Action& action, const std::string& description) {
    std::vector<std::uint8_t> answers;
    program_.SetAnswers([&]() {
      std::optional<std::uint8_t> answer = input_.NextByte();
      if (answer)
        answers.push_back(*answer);
      return answer;
    });
    program_.Play(action);
    // Picks up state lines written outside an editing-done handler, before the effects are
    // compared.
    stateLines->DrainInto(program_);
    std::size_t replayed = 0;
    world_.SetAnswers([&]() -> std::optional<std::uint8_t> {
      if (replayed < answers.size())
        return answers[replayed++];
      return std::nullopt;
    });
    world_.Play(action);
    Compare(description);
  }

  // The step is stored before anything is checked, so the list printed by Fail ends with the step
  // that differs.
  void Compare(const std::string& description) {
    Step step{description, {}, {}};
    for (const std::string& e : program_.record.effects)
      if (e.starts_with("dialog "))
        step.dialogs.push_back(e);
    step.after = program_.quit ? "the event loop has ended"
                               : "focus in " + fuzz::NameOf(program_.focus) + "; X1 " +
                                     FieldState(program_.x1) + "; COM " + FieldState(program_.com);
    steps_.push_back(std::move(step));

    std::vector<std::string> differences;
    const std::vector<std::string>& got = program_.record.effects;
    const std::vector<std::string>& want = world_.record.effects;
    if (got != want) {
      // Either iterator may be at its end: for {a, b} against {a}, g points to b and w is the end,
      // giving "has: b" against "has nothing more".
      auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
      differences.push_back("what ran, was written or shown: the program " +
                            (g == got.end() ? std::string("has nothing more") : "has: " + *g) +
                            "\n    where the model " +
                            (w == want.end() ? std::string("has nothing more") : "has: " + *w));
    }
    // Once either loop has ended, focus and fields no longer count, but the effects above are
    // still compared.
    if (!program_.quit && !world_.quit) {
      if (program_.focus != world_.focus)
        differences.push_back("the focus: " + fuzz::NameOf(program_.focus) + " in the program, " +
                              fuzz::NameOf(world_.focus) + " in the model");
      for (Ctl field : {Ctl::X1, Ctl::Com})
        if (program_.Field(field) != world_.Field(field))
          differences.push_back("the field " + fuzz::NameOf(field) + ": " +
                                FieldState(program_.Field(field)) + " in the program, " +
                                FieldState(world_.Field(field)) + " in the model");
    }
    if (!differences.empty()) {
      std::string what;
      for (const std::string& d : differences)
        what += "\n  " + d;
      Fail("the program and the model differ after the last step in" + what);
    }
  }

  static std::string FieldState(const fuzz::NativeField& f) {
    return fuzz::Quoted(f.text) + (f.selected ? " all selected" : " not selected") + ", caret at " +
           std::to_string(f.caret);
  }

  // Prints every step so far but the traces of the last one only. The abort is what makes the
  // fuzzer report the input as a failure.
  [[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_events: %s\nSteps:\n", what.c_str());
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      std::fprintf(stderr, "%4zu. %s\n", i + 1, steps_[i].description.c_str());
      for (const std::string& d : steps_[i].dialogs)
        std::fprintf(stderr, "        %s\n", d.c_str());
      std::fprintf(stderr, "        then: %s\n", steps_[i].after.c_str());
    }
    auto print = [](const char* who, const fuzz::Record& r) {
      std::fprintf(stderr, "The last step in the %s:\n", who);
      for (const std::string& t : r.trace)
        std::fprintf(stderr, "  %s\n", t.c_str());
    };
    print("program", program_.record);
    print("model", world_.record);
    std::abort();
  }

  fuzz::Input& input_;
  fuzz::World program_; // the toolkit around the program
  fuzz::World world_;   // the toolkit around the model
  // Declared after world_, to which its constructor takes a reference.
  fuzz::Model model_;
  FuzzWidgets* widgets_ = nullptr;
  // Empty until Run knows the control ids.
  std::optional<ProgramSide> side_;
  ui::NativeId window_ = ui::NoNative;
  std::vector<Step> steps_;
};

} // namespace

// libFuzzer calls this once before the first input, so standard output is redirected a single
// time; the static object lives until the process exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static StateLines lines;
  stateLines = &lines;
  return 0;
}

// Each input gets its own Session, gone when the statement ends; what outlives it, such as the
// state-line file, is reset at the start of Run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  Session(input).Run();
  return 0;
}
