#pragma once
// Everything the program tells its user goes through here: lines end in
// CR LF and every write is flushed at once, so a line is on the console
// before the next step of the run starts.

#include <ostream>
#include <string_view>

namespace kestrel {

class Console {
 public:
  explicit Console(std::ostream& out) : out_(out) {}
  void WriteLine(std::string_view text);
  // Text with no line end, flushed; completed by a later WriteLine.
  void WritePart(std::string_view text);

 private:
  std::ostream& out_;
};

}  // namespace kestrel
