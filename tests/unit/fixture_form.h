#pragma once

// A form class of the tests' own, so that the rules and the loader are tested apart from the
// app's window: three fields and a label, and handlers that record what they receive.

#include "platform/fake/fake_widgetset.h"
#include "ui/application.h"

#include <functional>
#include <string_view>
#include <vector>

namespace fixture {

class TFixForm : public ui::TForm {
public:
  // No resource has this name: the form loads its description itself.
  static constexpr std::string_view ClassName = "TFixForm";

  ui::TEdit* Edit1 = nullptr;
  ui::TEdit* Edit2 = nullptr;
  ui::TEdit* Edit3 = nullptr;
  ui::TStaticText* Label1 = nullptr;

  std::vector<ui::TObject*> done; // the senders of editing-done, in order
  std::vector<char> keys;         // what the key-press handler received
  std::function<void(ui::TObject*)> onDone;
  std::function<void(char&)> onKey; // unset: every character is let through

  void LoadText(std::string_view text) { Load(ui::ParseFormDescription(text), ClassName); }

protected:
  std::vector<PublishedControl> PublishedControls() override {
    return {{"Edit1", &Edit1}, {"Edit2", &Edit2}, {"Edit3", &Edit3}, {"Label1", &Label1}};
  }
  std::vector<PublishedHandler> PublishedHandlers() override {
    return {{"Done", ui::TNotifyEvent([this](ui::TObject* sender) {
               done.push_back(sender);
               if (onDone)
                 onDone(sender);
             })},
            {"Key", ui::TKeyPressEvent([this](ui::TObject*, char& key) {
               keys.push_back(key);
               if (onKey)
                 onKey(key);
             })}};
  }
};

// Tab order Label1, Edit2, Edit3, Edit1, unlike the order of description; Edit2 is no tab
// stop and Edit3 takes digits only.
inline constexpr std::string_view kRuleForm = R"(object Fix: TFixForm
  object Edit1: TEdit
    TabOrder = 3
    OnKeyPress = Key
    OnEditingDone = Done
  end
  object Edit2: TEdit
    TabStop = False
    TabOrder = 1
    OnKeyPress = Key
    OnEditingDone = Done
  end
  object Edit3: TEdit
    NumbersOnly = True
    TabOrder = 2
    OnKeyPress = Key
    OnEditingDone = Done
  end
  object Label1: TStaticText
    TabOrder = 0
  end
end
)";

class TRuleForm : public TFixForm {
public:
  TRuleForm() { LoadText(kRuleForm); }
};

// A TApplication of its own on a fake widget set, with a window of form class T created.
template <class T> struct Rig {
  fake::FakeWidgetSet* fake = nullptr;
  ui::TApplication app{[this] {
    auto widgets = std::make_unique<fake::FakeWidgetSet>();
    fake = widgets.get();
    fake->executablePath = "/opt/tools/paramtool.bin";
    return widgets;
  }};
  T* form = nullptr;

  explicit Rig(int ppi = 120, bool scaled = false) {
    app.Initialize();
    fake->ppi = ppi;
    app.Scaled = scaled;
    app.CreateForm(form);
  }
  ui::NativeId Window() const { return form->Handle(); }
};

} // namespace fixture
