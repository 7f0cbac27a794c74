/*
 * Writes text to the wrapped stream and flushes after every write; WriteLine adds CR LF, WritePart
 * adds nothing.
 */
#include "platform/console.h"

namespace kestrel {

void Console::WriteLine(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.write("\r\n", 2);
  out_.flush();
}

void Console::WritePart(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
}

}  // namespace kestrel
