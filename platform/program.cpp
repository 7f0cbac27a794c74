/*
 * Builds the report line for an uncaught failure. A KestrelError names itself through ClassName,
 * std::bad_alloc is named directly, and anything else is called std::exception. For example:
 * "Exception EFileOpenError: Cannot open file ...".
 */
#include "platform/program.h"

#include <typeinfo>

#include "platform/errors.h"

namespace kestrel {

std::string DescribeFailure(const std::exception& failure) {
  std::string name = "std::exception";
  if (const auto* own = dynamic_cast<const KestrelError*>(&failure)) {
    name = std::string(own->ClassName());
  } else if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    name = "std::bad_alloc";
  }
  return "Exception " + name + ": " + failure.what();
}

}  // namespace kestrel
