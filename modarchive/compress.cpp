/*
 * Reads mod archives and expands their entries. ReadArchiveHeader checks the 21-byte archive
 * header. WalkEntries then reads each 25-byte entry header and its name, hands the file to a
 * visitor at the entry's data, and seeks past that data whatever the visitor read. ExpandEntry
 * decodes one entry, through RunCodec or the OnExpand handler, and checks the result against the
 * stored checksum, adding Key for locked entries. RunCodec works on the codec state held in
 * state_, which every run of this object reuses.
 */
#include "modarchive/compress.h"

#include <algorithm>

#include "codecs/lh5.h"
#include "codecs/lzh.h"
#include "modarchive/methods.h"
#include "platform/file_stream.h"
#include "platform/text.h"

namespace kestrel {

// The state made here is reused by every RunCodec call on this object.
TCompress::TCompress() : state_(std::make_unique<TCompThreadSafety>()) {}
TCompress::~TCompress() = default;

void TCompress::SetTargetPath(const std::string& path) {
  targetPath_ = path;
  // Ends the path with a backslash so names can be appended: "C:\mods" becomes "C:\mods\". A path
  // that already ends in one, or is empty, stays as it is.
  if (!targetPath_.empty() && targetPath_.back() != '\\') targetPath_ += '\\';
}

ArchiveHeader TCompress::BuildArchiveHeader(const std::string& methodIdText, uint8_t archiveType,
                                            int32_t totalSize) const {
  ArchiveHeader h;
  h.Signature = kArchiveSignature;
  // Pads a short ID with spaces and drops any characters past the third, so "LZ" becomes "LZ ".
  for (std::size_t i = 0; i < 3; ++i) h.MethodID[i] = i < methodIdText.size() ? methodIdText[i] : ' ';
  h.TotalSize = totalSize;
  h.ArchiveType = archiveType;
  h.Reserved = 0;
  // Only a positive Key gives 2; a negative Key gives 0, like an unset one.
  h.KeyMarker = Key > 0 ? 2 : 0;
  return h;
}

// The position in kMethodIds is also the MethodIndex value. The table is searched first, so
// OnRecognize is asked only about IDs outside it, and every ID it accepts maps to kMethodCustom.
int TCompress::MethodIndexOf(const std::string& id) const {
  for (std::size_t i = 0; i < kMethodIds.size(); ++i) {
    if (id == kMethodIds[i]) return static_cast<int>(i);
  }
  if (OnRecognize) {
    bool recognized = false;
    OnRecognize(id, recognized);
    if (recognized) return kMethodCustom;
  }
  // Thrown when no handler is set or the handler leaves recognized false.
  throw EUnrecognizedCompressionMethod(UnrecognizedMethodMessage(id));
}

ArchiveHeader TCompress::ReadArchiveHeader(Stream& file, std::string& methodIdText) {
  // Counts the bytes left from the current position rather than the file size, so the header may
  // start anywhere in the stream.
  if (file.Size() - file.Position() < static_cast<int64_t>(kArchiveHeaderSize)) {
    // Too short to hold a header: an empty archive, not an error.
    methodIdText = std::string(kMethodIds[kMethodStored]);
    // With TotalSize 0, WalkEntries stops before its first visit.
    return BuildArchiveHeader(methodIdText, kArchiveTypeMulti, 0);
  }
  std::array<uint8_t, kArchiveHeaderSize> bytes{};
  // A short read after the size check passed is still reported as a bad header.
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
    throw EInvalidHeader(kInvalidHeaderMessage);
  }
  const ArchiveHeader header = DecodeArchiveHeader(bytes);
  // The signature is checked before the archive type, so a foreign file reports a bad header
  // rather than a wrong type.
  if (header.Signature != kArchiveSignature) throw EInvalidHeader(kInvalidHeaderMessage);
  if (header.ArchiveType != kArchiveTypeMulti) {
    throw EInvalidHeaderArchiveType(kInvalidArchiveTypeMessage);
  }
  methodIdText = MethodIdText(header);
  MethodIndexOf(methodIdText);  // only rejects unknown IDs
  return header;
}

bool TCompress::ReadEntryHeader(Stream& file, EntryHeader& header, std::string& name) {
  std::array<uint8_t, kEntryHeaderSize> bytes{};
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  header = DecodeEntryHeader(bytes);
  // Checked before the name is read, so a negative length never reaches assign.
  if (header.NameLength < 0 || header.StoredSize < 0 || header.ExpandedSize < 0) return false;
  name.assign(static_cast<std::size_t>(header.NameLength), '\0');
  // An incomplete name ends the walk just like a missing header.
  return file.Read(name.data(), name.size()) == name.size();
}

uint32_t TCompress::RunCodec(Stream& source, Stream& dest, int32_t storedSize,
                             int32_t expandedSize, uint8_t method, bool scrambled) {
  TCompThreadSafety& state = *state_;
  // A handler that sets -1 on this first call cancels the run before the codec state is set up; 0
  // is returned and nothing is written.
  if (OnShowProgress) {
    int32_t percent = 0;
    OnShowProgress(percent);
    if (percent == -1) return 0;
  }
  CodecRunGuard guard(state);
  // Key, the scrambled flag and the handler are handed over only here; the decoders below see them
  // only through state.
  BeginCodecRun(state, source, dest, storedSize, scrambled, Key, OnShowProgress);
  switch (method) {
    case kMethodStored: StoredExpand(state); break;
    case kMethodRle: RleExpand(state); break;
    // Only the LZH and LH5 decoders get the expected size; the stored and RLE ones run until the
    // input ends.
    case kMethodLzh: LzhExpand(state, expandedSize); break;
    case kMethodLh5: Lh5Expand(state, expandedSize); break;
    default: break;  // no decoder: nothing is written
  }
  const uint32_t checksum = FinishCodecRun(state);
  // The closing 100 goes to the handler stored in state by BeginCodecRun.
  if (state.Progress) {
    int32_t percent = 100;
    state.Progress(percent);
  }
  return checksum;
}

void TCompress::ExpandEntry(Stream& dest, Stream& source, const EntryHeader& header,
                            const std::string& compressId) {
  // A locked entry needs some nonzero Key; whether that key is the right one is decided by the
  // checksum below.
  if (header.Lock > 0 && Key == 0) throw EInvalidKey(kInvalidKeyMessage);
  int32_t computed = 0;
  // If OnExpand is not set, computed stays 0, so an unlocked custom entry then passes only when
  // its stored checksum is 0.
  if (header.Method == kMethodCustom) {
    if (OnExpand) {
      OnExpand(dest, source, header.StoredSize, header.ExpandedSize, compressId, computed);
    }
  } else {
    try {
      computed = static_cast<int32_t>(RunCodec(source, dest, header.StoredSize,
                                               header.ExpandedSize, header.Method,
                                               header.Lock == 2));
    } catch (const ELZHBadDecodeTable&) {
      // For a locked entry, a bad decode table is taken as a wrong key; for an unlocked one the
      // decoder's error passes through.
      if (header.Lock > 0) throw EInvalidKey(kInvalidKeyMessage);
      throw;
    }
  }
  if (computed == header.Checksum) return;
  // A stored entry whose checksum field is 0 is accepted without checking.
  if (header.Checksum == 0 && header.Method == kMethodStored) return;
  if (header.Lock > 0) {
    // A locked entry stores its checksum plus Key, wrapping in 32 bits: a byte sum of 1000 with
    // Key 5 must be stored as 1005.
    const auto withKey = static_cast<int32_t>(static_cast<uint32_t>(computed) +
                                              static_cast<uint32_t>(Key));
    if (header.Checksum == withKey) return;
    throw EInvalidKey(kInvalidKeyMessage);
  }
  throw EBadChecksum(kBadChecksumMessage);
}

void TCompress::WalkEntries(Stream& file, const EntryVisitor& visit) {
  std::string methodIdText;
  const ArchiveHeader header = ReadArchiveHeader(file, methodIdText);
  // The sum wraps in 32 bits like the size fields it adds up.
  uint32_t runningSum = 0;
  EntryHeader entry;
  std::string name;
  while (ReadEntryHeader(file, entry, name)) {
    // The walk stops once the expanded sizes already visited reach TotalSize: with TotalSize 300
    // and entries of 100 bytes each, the fourth header is read but not visited.
    if (!(static_cast<int32_t>(runningSum) < header.TotalSize)) break;
    const int64_t dataStart = file.Position();
    visit(file, entry, name, methodIdText);
    // Whatever the decoder read, the next header starts after this entry's
    // data, never inside it.
    file.Seek(dataStart + entry.StoredSize);
    runningSum += static_cast<uint32_t>(entry.ExpandedSize);
  }
}

void TCompress::ExpandEntryToStream(const std::string& archiveFile, Stream& dest,
                                    const std::string& entryName) {
  // The file is open only for the length of this call.
  FileStream file(archiveFile, FileMode::ReadAlone);
  WalkEntries(file, [&](Stream& f, const EntryHeader& entry, const std::string& name,
                        const std::string& methodIdText) {
    // Every matching entry is expanded, so entries with the same name end up one after another in
    // dest, in archive order.
    if (EqualsIgnoreAsciiCase(name, entryName)) ExpandEntry(dest, f, entry, methodIdText);
  });
}

}  // namespace kestrel
