#include "services/name_completion.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/failure.hpp"

namespace tarnivello {

namespace {

constexpr std::string_view device_names[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                             "LPT1", "LPT2", "LPT3", "PIPE"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Control characters and the eleven characters a DOS name may not hold.
bool refused_character(char c) {
  if (static_cast<unsigned char>(c) < 32) return true;
  return std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

bool is_wildcard(char c) { return c == '*' || c == '?'; }

// The DOS form of one component, cut to 8.3: a name part of up to eight
// characters, then an extension of three after a written point, or four
// after a point put in front of the ninth name character.
class ShortForm {
 public:
  // False for a second point (the point put in counts as the first).
  bool add(char c) {
    if (c == '.') {
      if (has_point_) return false;
      has_point_ = true;
      text_ += '.';
      return true;
    }
    c = upper(c);
    if (!has_point_) {
      if (name_length_ < 8) {
        text_ += c;
        ++name_length_;
        return true;
      }
      text_ += '.';
      has_point_ = true;
      point_put_in_ = true;
    }
    if (extension_length_ < (point_put_in_ ? 4u : 3u)) {
      text_ += c;
      ++extension_length_;
    }
    return true;
  }
  bool has_point() const { return has_point_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool has_point_ = false;
  bool point_put_in_ = false;
  unsigned name_length_ = 0;
  unsigned extension_length_ = 0;
};

// A host directory name as a DOS component: characters a DOS name may not
// hold become "_", and so do a leading point and any point after the first.
std::string short_form_of_host_name(const std::string& name) {
  ShortForm form;
  bool first = true;
  for (char c : name) {
    if (refused_character(c) || (c == '.' && (first || form.has_point()))) c = '_';
    form.add(c);
    first = false;
  }
  return form.take();
}

// The name is added where the failure leaves complete_name.
[[noreturn]] void bad_name(std::string reason) { raise_failure(FailureNumber::bad_file_name, {"", std::move(reason)}); }

// The short form of a typed component that is neither "." nor "..".
std::string short_form_of_typed_name(std::string_view name) {
  if (!name.empty() && name.front() == '.') {  // "...", ".abc"
    bad_name("a part of the name begins with a point");
  }
  ShortForm form;
  for (char c : name) {
    if (refused_character(c)) {
      bad_name("a name may not hold the character " + printable_text(std::string_view(&c, 1)));
    }
    if (!form.add(c)) bad_name("a part of the name holds two points");
  }
  return form.take();
}

struct Component {
  char separator;  // the one written in front of it (unused for the first)
  std::string short_form;
  std::string host_name;
};

}  // namespace

std::string dos_upper_case(std::string name) {
  for (char& c : name) c = upper(c);
  return name;
}

std::string device_name(const Text& name) {
  if (name.size() < 5 || name[4] != ':') return {};
  std::string letters = dos_upper_case(name.substr(0, 4));
  for (std::string_view device : device_names) {
    if (letters == device) return letters;
  }
  return {};
}

namespace {

CompletedName completed_name(const Text& name, platform::FileSystem& files) {
  std::string_view rest(name);
  char drive = 'C';
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = upper(rest[0]);
    rest.remove_prefix(2);
  }

  std::vector<Component> components;
  char root_separator = '\\';
  if (rest.empty() || !is_separator(rest.front())) {
    auto directory = files.current_directory(drive);
    if (!directory) {
      raise_failure(FailureNumber::device_unavailable,
                    {"", std::string("no drive ") + drive + ": here (C: is the root directory)"});
    }
    for (const auto& host_name : *directory) {
      components.push_back({'\\', short_form_of_host_name(host_name), host_name});
    }
  } else {
    root_separator = rest.front();
    rest.remove_prefix(1);
  }

  // The typed components, each with the separator in front of it.
  char separator = '\\';
  std::string_view last_component;
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string_view typed = rest.substr(0, end);
    last_component = typed;
    if (typed == ".") {
      // disappears
    } else if (typed == "..") {
      if (components.empty()) bad_name("\"..\" above the root directory");
      components.pop_back();
    } else {
      components.push_back({separator, short_form_of_typed_name(typed), std::string(typed)});
    }
    if (end == rest.size()) break;
    separator = rest[end];
    rest.remove_prefix(end + 1);
  }
  for (char c : last_component) {
    if (is_wildcard(c)) bad_name("a file name may not hold * or ?");
  }

  CompletedName completed;
  completed.completed_path = {drive, ':', root_separator};
  completed.host_path.drive = drive;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) completed.completed_path += components[i].separator;
    completed.completed_path += components[i].short_form;
    completed.host_path.components.push_back(std::move(components[i].host_name));
  }
  if (completed.completed_path.size() > longest_completed_path) {
    bad_name("longer than " + std::to_string(longest_completed_path) +
             " characters in its DOS form");
  }
  return completed;
}

}  // namespace

void require_name(const Text& name) {
  if (name.empty()) {
    raise_failure(FailureNumber::bad_file_name_or_number, {"", "the file name is empty"});
  }
}

CompletedName complete_name(const Text& name, platform::FileSystem& files) {
  require_name(name);
  try {
    return completed_name(name, files);
  } catch (const Failure& failure) {
    raise_with_cause(failure, {name, failure.cause().reason});
  }
}

}  // namespace tarnivello
