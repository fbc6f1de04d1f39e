/*
 * Reads the text of a form description into a tree of ObjectDescription values. The parser goes
 * through the text line by line: NextContentLine selects a line, and the other methods consume it
 * from left to right by moving col_. ParseBody calls itself for nested objects, and each call ends
 * at its own "end". Names and values are copied into the tree, so the result does not depend on
 * the text. The first error ends the parse with an exception; which properties and kinds exist is
 * not checked here.
 */
#include "ui/form_description.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace ui {

FormDescriptionError::FormDescriptionError(int line, const std::string& what)
    : std::runtime_error("form description line " + std::to_string(line) + ": " + what),
      line_(line) {}

namespace {

// The cast is needed because std::isalpha is undefined for a negative char, such as a byte of a
// UTF-8 character.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on "\"" + std::string.
std::string Quoted(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted += '"';
  quoted += s;
  quoted += '"';
  return quoted;
}

// Objects are read recursively; a bound on their nesting keeps the stack bounded too.
constexpr int kMaxNesting = 32;

// Reads one line at a time; all syntax errors name the current line.
class Parser {
public:
  // Only a view is kept: the text has to outlive the parser.
  explicit Parser(std::string_view text) : text_(text) {}

  ObjectDescription ParseTopLevel() {
    // An empty text still has a first line to name.
    if (!NextContentLine())
      throw FormDescriptionError(std::max(line_, 1), "empty description");
    ObjectDescription root = ParseObjectHeader();
    ParseBody(root);
    if (NextContentLine())
      throw FormDescriptionError(line_, "text after the final \"end\"");
    return root;
  }

private:
  // Moves to the next line that is neither blank nor a comment; false at the end.
  bool NextContentLine() {
    while (pos_ < text_.size()) {
      std::size_t end = text_.find('\n', pos_);
      if (end == std::string_view::npos)
        end = text_.size();
      cur_ = text_.substr(pos_, end - pos_);
      // After a last line without a newline this is one past the size, which the loop condition
      // takes as the end too.
      pos_ = end + 1;
      // Blank and comment lines are counted as well, so that errors give the line number an editor
      // shows.
      ++line_;
      if (!cur_.empty() && cur_.back() == '\r')
        cur_.remove_suffix(1);
      col_ = 0;
      SkipBlanks();
      if (col_ < cur_.size() && cur_[col_] != '#')
        return true;
    }
    return false;
  }

  void SkipBlanks() {
    while (col_ < cur_.size() && (cur_[col_] == ' ' || cur_[col_] == '\t'))
      ++col_;
  }

  [[noreturn]] void Fail(const std::string& what) const { throw FormDescriptionError(line_, what); }

  // With dotted, a dot belongs to the name only when another name follows it: Font.Color is read
  // whole, while "Font." stops before the dot and fails later, where "=" is expected.
  std::string_view Identifier(bool dotted) {
    std::size_t start = col_;
    if (col_ >= cur_.size() || !IsIdentStart(cur_[col_]))
      Fail("name expected");
    while (col_ < cur_.size() &&
           (IsIdentChar(cur_[col_]) || (dotted && cur_[col_] == '.' && col_ + 1 < cur_.size() &&
                                        IsIdentStart(cur_[col_ + 1]))))
      ++col_;
    return cur_.substr(start, col_ - start);
  }

  // Blanks are skipped on both sides, so "Left=1" and "Left = 1" read the same.
  void Expect(char c) {
    SkipBlanks();
    if (col_ >= cur_.size() || cur_[col_] != c)
      Fail(std::string("\"") + c + "\" expected");
    ++col_;
    SkipBlanks();
  }

  // A comment may follow a complete item on its line. A "#" inside a quoted text never gets here,
  // as ParseString has consumed it.
  void ExpectLineEnd() {
    SkipBlanks();
    if (col_ < cur_.size() && cur_[col_] != '#')
      Fail("unexpected text " + Quoted(cur_.substr(col_)));
  }

  ObjectDescription ParseObjectHeader() {
    if (Identifier(false) != "object")
      Fail("\"object\" expected");
    SkipBlanks();
    ObjectDescription obj;
    obj.line = line_;
    obj.name = Identifier(false);
    Expect(':');
    obj.kind = Identifier(false);
    ExpectLineEnd();
    return obj;
  }

  // Starts on the line after the header and returns once the matching "end" is read.
  void ParseBody(ObjectDescription& obj) {
    while (NextContentLine()) {
      std::size_t start = col_;
      std::string_view word = Identifier(true);
      SkipBlanks();
      if (word == "end") {
        ExpectLineEnd();
        return;
      }
      // "object" followed by "=" is a property of that name. Otherwise a header begins here, and
      // col_ goes back to the start of the line because ParseObjectHeader reads the word itself.
      if (word == "object" && col_ < cur_.size() && cur_[col_] != '=') {
        // The top-level object is not counted: 32 levels below it are accepted, and the 33rd
        // fails.
        if (++depth_ > kMaxNesting)
          Fail("objects nested more than " + std::to_string(kMaxNesting) + " deep");
        col_ = start;
        ObjectDescription child = ParseObjectHeader();
        ParseBody(child);
        obj.children.push_back(std::move(child));
        --depth_;
        continue;
      }
      Property prop;
      prop.name = word;
      prop.line = line_;
      Expect('=');
      prop.value = ParseValue();
      ExpectLineEnd();
      obj.properties.push_back(std::move(prop));
    }
    // The text ran out inside an object. The error carries the last line, so the message adds the
    // line where the object began.
    throw FormDescriptionError(line_, "\"end\" of object " + Quoted(obj.name) + " (line " +
                                          std::to_string(obj.line) + ") missing");
  }

  // The first character decides the kind. True and False are matched exactly; "true" becomes an
  // identifier.
  PropertyValue ParseValue() {
    PropertyValue v;
    if (col_ >= cur_.size())
      Fail("value expected");
    char c = cur_[col_];
    if (c == '"') {
      v.kind = PropertyValue::Kind::String;
      v.text = ParseString();
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      v.kind = PropertyValue::Kind::Integer;
      v.integer = ParseInteger();
    } else {
      std::string_view word = Identifier(false);
      if (word == "True" || word == "False") {
        v.kind = PropertyValue::Kind::Boolean;
        v.boolean = word == "True";
      } else {
        v.kind = PropertyValue::Kind::Identifier;
        v.text = word;
      }
    }
    return v;
  }

  // Starts on the opening quote. A string cannot continue on the next line, because cur_ holds a
  // single one.
  std::string ParseString() {
    std::string out;
    ++col_;
    while (col_ < cur_.size()) {
      char c = cur_[col_++];
      if (c == '"')
        return out;
      if (c == '\\') {
        if (col_ >= cur_.size() || (cur_[col_] != '"' && cur_[col_] != '\\'))
          Fail("unknown escape in string");
        // The escaped character replaces the backslash and skips the test for the closing quote:
        // "a\"b" yields a"b.
        c = cur_[col_++];
      }
      out += c;
    }
    Fail("unterminated string");
  }

  std::int64_t ParseInteger() {
    bool negative = cur_[col_] == '-';
    if (negative)
      ++col_;
    if (col_ >= cur_.size() || !std::isdigit(static_cast<unsigned char>(cur_[col_])))
      Fail("digits expected");
    std::int64_t value = 0;
    while (col_ < cur_.size() && std::isdigit(static_cast<unsigned char>(cur_[col_]))) {
      value = value * 10 + (cur_[col_++] - '0');
      // Checked after each digit, so value cannot overflow its 64 bits however many digits follow.
      // The sign is applied later, so the lowest number accepted is -2147483647.
      if (value > std::numeric_limits<int>::max())
        Fail("number out of range");
    }
    // Without this, "12px" would be reported as unexpected text after the number 12.
    if (col_ < cur_.size() && IsIdentChar(cur_[col_]))
      Fail("malformed number");
    return negative ? -value : value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view cur_;
  std::size_t col_ = 0;
  int line_ = 0;
  int depth_ = 0;
};

} // namespace

ObjectDescription ParseFormDescription(std::string_view text) {
  return Parser(text).ParseTopLevel();
}

} // namespace ui
