#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A form description is a text of nested objects with properties:
//
//   # comment
//   object Form1: TForm1
//     Left = 381
//     Caption = "text with \" and \\ escaped"
//     NumbersOnly = True
//     BorderStyle = bsToolWindow
//     object EditCom: TEdit
//       OnEditingDone = ComEnter
//     end
//   end
class FormDescriptionError : public std::runtime_error {
public:
  FormDescriptionError(int line, const std::string& what);
  int Line() const { return line_; }

private:
  int line_;
};

struct PropertyValue {
  enum class Kind { Integer, Boolean, Identifier, String };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  bool boolean = false;
  std::string text; // identifier or string
};

struct Property {
  std::string name; // may be dotted, as in Font.Color
  PropertyValue value;
  int line = 0;
};

struct ObjectDescription {
  std::string name;
  std::string kind;
  int line = 0;
  std::vector<Property> properties;
  std::vector<ObjectDescription> children;
};

// Parses one top-level object; throws FormDescriptionError naming the line.
ObjectDescription ParseFormDescription(std::string_view text);

} // namespace ui
