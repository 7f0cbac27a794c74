/*
 * Turns message templates into console text. Each placeholder value becomes decimal digits or its
 * own text, and every occurrence of its %N tag is replaced in one pass over the current text.
 * BannerLine joins the program's name line with the web and email addresses set at build time.
 */
#include "driver/messages.h"

namespace kestrel {

namespace {

// The empty alternative matches neither check and yields an empty text, so its placeholders are
// removed rather than left in place.
std::string ValueText(const MessageValue& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

}  // namespace

std::string FillPlaceholders(std::string_view templ, std::initializer_list<MessageValue> values) {
  std::string result(templ);
  int number = 1;
  for (const MessageValue& value : values) {
    std::string placeholder(1, '%');
    placeholder += std::to_string(number++);
    const std::string text = ValueText(value);
    std::string next;
    std::size_t from = 0;
    // Each search resumes just after the placeholder it matched, so an inserted value is never
    // rescanned: filling "a%1b" with "%1" gives "a%1b".
    for (std::size_t at; (at = result.find(placeholder, from)) != std::string::npos;
         from = at + placeholder.size()) {
      next.append(result, from, at - from);
      next += text;
    }
    // Copies the tail after the last match, or the whole text when nothing matched.
    next.append(result, from, std::string::npos);
    result = std::move(next);
  }
  return result;
}

std::string BannerLine() {
  return std::string("KESTREL 0.1b - ") + KESTREL_WEB_ADDRESS + " - " + KESTREL_EMAIL_ADDRESS;
}

}  // namespace kestrel
