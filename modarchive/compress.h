#pragma once
// The mod archive component: opens a mod file, checks its header, walks its
// entries and expands the ones asked for into a stream.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modarchive/codec_io.h"
#include "modarchive/compress_errors.h"
#include "modarchive/container.h"
#include "platform/stream.h"

namespace kestrel {

// Expands an entry of the custom method: reads Sourcesize stored bytes from
// source, writes to dest and returns the checksum of what it wrote.
using TExpandEvent = std::function<void(Stream& dest, Stream& source, int32_t Sourcesize,
                                        int32_t Destsize, const std::string& CompressID,
                                        int32_t& checksum)>;
// Accepts an archive method ID that the method table does not hold.
using TRecognizeEvent = std::function<void(const std::string& CompressID, bool& recognized)>;

class TCompress {
 public:
  TCompress();
  ~TCompress();
  TCompress(const TCompress&) = delete;
  TCompress& operator=(const TCompress&) = delete;

  std::string Name;
  TExpandEvent OnExpand;
  TRecognizeEvent OnRecognize;
  TShowProgressEvent OnShowProgress;
  bool MakeDirectories = false;
  bool ExceptionOnFileError = false;
  bool CheckSpaceBeforeExpand = false;
  int32_t Key = 0;  // 0: no key set

  const std::string& TargetPath() const { return targetPath_; }
  void SetTargetPath(const std::string& path);

  // Expands every entry named entryName (ASCII case ignored) into dest at its
  // position, each after the one before. A missing name is no failure.
  void ExpandEntryToStream(const std::string& archiveFile, Stream& dest,
                           const std::string& entryName);

  // The steps of the walk, exposed for the tools that list and check mods.
  ArchiveHeader ReadArchiveHeader(Stream& file, std::string& methodIdText);
  ArchiveHeader BuildArchiveHeader(const std::string& methodIdText, uint8_t archiveType,
                                   int32_t totalSize) const;
  int MethodIndexOf(const std::string& id) const;
  // False when the header or the name is incomplete, or a size field is
  // negative: a malformed entry ends the walk like the end of the file.
  bool ReadEntryHeader(Stream& file, EntryHeader& header, std::string& name);
  void ExpandEntry(Stream& dest, Stream& source, const EntryHeader& header,
                   const std::string& compressId);
  // Runs the decoder of the method over storedSize bytes and returns the
  // checksum of what it wrote.
  uint32_t RunCodec(Stream& source, Stream& dest, int32_t storedSize, int32_t expandedSize,
                    uint8_t method, bool scrambled);

  // Reads the archive header, then calls visit for every entry the walk
  // reaches, with the file positioned at the entry's first data byte and the
  // archive's method ID; the walk goes on from the end of that entry's data.
  using EntryVisitor = std::function<void(Stream& file, const EntryHeader& header,
                                          const std::string& name,
                                          const std::string& methodIdText)>;
  void WalkEntries(Stream& file, const EntryVisitor& visit);

 private:
  std::string targetPath_;
  std::unique_ptr<TCompThreadSafety> state_;
};

}  // namespace kestrel
