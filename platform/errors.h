#pragma once
// Base of every failure the program raises. Each class carries only its
// message; ClassName() lets the uncaught-failure report name it.

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrel {

class KestrelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual std::string_view ClassName() const noexcept = 0;
};

#define KESTREL_ERROR_CLASS(Name)                                          \
  class Name : public ::kestrel::KestrelError {                            \
   public:                                                                 \
    using ::kestrel::KestrelError::KestrelError;                           \
    std::string_view ClassName() const noexcept override { return #Name; } \
  }

// A file could not be opened; the message names the file and the reason.
KESTREL_ERROR_CLASS(EFileOpenError);
// A write that did not complete in full.
KESTREL_ERROR_CLASS(EStreamWriteError);
// A seek or read that the stream refused.
KESTREL_ERROR_CLASS(EStreamReadError);

inline constexpr const char* kStreamWriteErrorMessage = "Stream write error";

}  // namespace kestrel
