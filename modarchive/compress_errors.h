/*
 * Declares the exception types of the mod archive component, each thrown with a fixed message.
 * Only the unrecognized-method message varies, because it quotes the ID that was found.
 */
#pragma once
// The failures of the mod archive component, each with its fixed message.

#include <string>

#include "platform/errors.h"

namespace kestrel {

KESTREL_ERROR_CLASS(EInvalidHeader);
KESTREL_ERROR_CLASS(EInvalidHeaderArchiveType);
KESTREL_ERROR_CLASS(EUnrecognizedCompressionMethod);
KESTREL_ERROR_CLASS(EBadChecksum);
KESTREL_ERROR_CLASS(EInvalidKey);
KESTREL_ERROR_CLASS(ELZHBadDecodeTable);
KESTREL_ERROR_CLASS(EUnableToCompress);

inline constexpr const char* kInvalidHeaderMessage = "Can't recognize compressed file header";
inline constexpr const char* kInvalidArchiveTypeMessage = "Archive type must be caMulti";
inline constexpr const char* kBadChecksumMessage =
    "Bad checksum during expansion -- data may be invalid";
inline constexpr const char* kInvalidKeyMessage = "File locked -- valid key required";
inline constexpr const char* kBadDecodeTableMessage = "Bad decode table in archive!";
inline constexpr const char* kUnableToCompressMessage =
    "Could not compress data, will store instead";

// The three characters are quoted exactly as read, so the trailing space of a padded ID stays
// visible.
inline std::string UnrecognizedMethodMessage(const std::string& id) {
  return "Unrecognized compression method: \"" + id + "\" in header";
}

}  // namespace kestrel
