#pragma once
// The program's console texts and the placeholder formatter that fills them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kestrel {

// A value for a placeholder: an integer, a text, or nothing (empty text).
using MessageValue = std::variant<std::monostate, int32_t, std::string>;

// Fills "%1" with the first value, "%2" with the second, and so on: every
// occurrence, left to right; one value's pass does not rescan what it
// inserted, but the next value's pass scans the whole result. A placeholder
// without a value stays as it is.
std::string FillPlaceholders(std::string_view templ, std::initializer_list<MessageValue> values);

std::string BannerLine();

namespace msg {
inline constexpr std::string_view kUsage = "Usage: %1 <Name.GTA3_Mod>";
inline constexpr std::string_view kErrorOpeningModFile = "Error opening mod-file";
inline constexpr std::string_view kStart = "Let's start modding :)";
inline constexpr std::string_view kCannotFind = "Cannot find %1";
inline constexpr std::string_view kIndexing = "Indexing ";
inline constexpr std::string_view kParsed = "Parsed ";
inline constexpr std::string_view kTextureSingular = " texture";
inline constexpr std::string_view kTexturePlural = " textures";
inline constexpr std::string_view kErrorParsing = "Error parsing %1";
inline constexpr std::string_view kSkipping = "--> Skipping %1/%2";
inline constexpr std::string_view kNotFound = "--> Skipping:  not found : %1/%2";
inline constexpr std::string_view kHeaderCutShort = "--> Skipping: Texture header cut short: %1/%2";
inline constexpr std::string_view kNamesDiffer = "--> Skipping: Names do not match: %1/%2";
inline constexpr std::string_view kCompressionError = "--> Skipping: Compression error at image %1";
inline constexpr std::string_view kSizesDiffer = "--> Skipping: Sizes do not match: %1/%2";
inline constexpr std::string_view kInjecting = "Check OK, Injecting %1/%2 ";
inline constexpr std::string_view kInjectOk = " - OK!";
inline constexpr std::string_view kInjectError = " - Error! ";
inline constexpr std::string_view kPastEndOfFile =
    "Texture would run past the end of the data file";
}  // namespace msg

}  // namespace kestrel
