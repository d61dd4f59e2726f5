// The command line as the program reads it: not parsed into a structure, but
// asked per option. An option is present wherever it stands (also as another
// option's value); its value is the argument after its first occurrence.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taldrin {

class Arguments {
 public:
  // The full list, the program's path first.
  explicit Arguments(std::vector<std::string> list) : list_(std::move(list)) {}

  bool has(std::string_view option) const;
  // The argument after the option's first occurrence. An option standing last
  // has no value; it then counts as absent for every option that needs one.
  std::optional<std::string> value(std::string_view option) const;

  const std::vector<std::string>& list() const { return list_; }

 private:
  std::vector<std::string> list_;
};

// "{arguments}" of the start line: the arguments after the program's path
// joined by single spaces, "keine" when there is none, and every argument
// directly after a "--password" written as "***".
std::string start_line_arguments(const Arguments& args);

// The whole start line for this build.
std::string start_line(const Arguments& args);

}  // namespace taldrin
