// The container walk and entry expansion over arbitrary archive bytes.

#include <algorithm>
#include <optional>

#include "fuzz/targets/bodies.h"
#include "fuzz/targets/support.h"
#include "modarchive/compress.h"
#include "platform/memory_stream.h"
#include "platform/text.h"

namespace kestrel::fuzz {
namespace {

// What one walk saw of an entry. The bytes are kept even after a failure, so they may hold partial
// output.
struct Visit {
  std::string name;
  bool expanded = false;  // false: too large, or unlocked in the keyed walk
  std::string failure;        // "<class>: <message>", empty on success
  std::vector<uint8_t> bytes;
};

// One pass over an archive: the entries in visiting order, and a header failure, which the checks
// below allow only before any entry.
struct Walk {
  std::string failure;  // of the archive header
  std::vector<Visit> visits;
};

std::string FailureText(const KestrelError& failure) {
  return std::string(failure.ClassName()) + ": " + failure.what();
}

bool IsOneOf(const KestrelError& failure, std::initializer_list<std::string_view> classes) {
  return std::find(classes.begin(), classes.end(), failure.ClassName()) != classes.end();
}

// The accepted cases are: the byte sum equals the checksum; a stored entry with checksum 0; or a
// locked entry whose sum plus the key, wrapping at 32 bits, equals it. For example, sum 10 and key
// 5 accept checksum 15 only when Lock is above 0.
bool ChecksumAccepted(const EntryHeader& header, const std::vector<uint8_t>& bytes, int32_t key) {
  const uint32_t sum = ByteSum(bytes);
  if (static_cast<int32_t>(sum) == header.Checksum) return true;
  if (header.Checksum == 0 && header.Method == kMethodStored) return true;
  return header.Lock > 0 && static_cast<int32_t>(sum + static_cast<uint32_t>(key)) == header.Checksum;
}

// Bounds a successful expansion by method. For example, a run-length entry of StoredSize 4 may
// give at most 509 bytes, while LZH and LH5 must reach ExpandedSize and pass it by at most their
// overrun.
void CheckExpansion(const EntryHeader& header, const Visit& visit, int32_t key) {
  const auto produced = static_cast<int64_t>(visit.bytes.size());
  switch (header.Method) {
    case kMethodStored:
      Check(produced <= header.StoredSize, "a stored entry grew");
      break;
    case kMethodRle:
      // Widening to 64 bits keeps 127 times a large stored size from overflowing.
      Check(produced <= 127 * int64_t{header.StoredSize} + 1, "a run-length entry grew too much");
      break;
    case kMethodLzh:
    case kMethodLh5: {
      const int64_t overrun = header.Method == kMethodLzh ? kLzhOverrun : kLh5Overrun;
      const int64_t wanted = header.ExpandedSize;
      Check(wanted == 0 ? produced == 0 : produced >= wanted && produced <= wanted + overrun,
            "expanded size out of bounds");
      break;
    }
    default:
      Check(produced == 0, "a method without a decoder wrote bytes");
  }
  // In the plain walk the key is 0, so a locked entry that expands successfully there breaks this
  // rule.
  Check(header.Lock <= 0 || key != 0, "a locked entry expanded without a key");
  Check(ChecksumAccepted(header, visit.bytes, key), "an entry with a wrong checksum was accepted");
}

// With a key, only locked entries are expanded: for the others the key
// plays no part.
Walk WalkInMemory(std::span<const uint8_t> data, int32_t key) {
  Walk walk;
  TCompress compress;
  compress.Key = key;
  // The input is copied into the stream's own vector, so each of the two walks reads the same
  // unchanged bytes.
  MemoryStream file(std::vector<uint8_t>(data.begin(), data.end()));
  try {
    compress.WalkEntries(file, [&](Stream& f, const EntryHeader& header, const std::string& name,
                                   const std::string& methodId) {
      Check(header.NameLength >= 0 && header.StoredSize >= 0 && header.ExpandedSize >= 0,
            "the walk visited an entry with a negative size");
      // Each visited entry used at least one header's worth of input, so the visit count times the
      // header size must stay below the input size.
      Check(walk.visits.size() * kEntryHeaderSize < data.size(), "more entries than bytes");
      Visit visit;
      visit.name = name;
      // LZH and LH5 entries that announce more than kMaxExpandedSize are set aside, so a few
      // header bytes cannot demand a huge output.
      const bool large = (header.Method == kMethodLzh || header.Method == kMethodLh5) &&
                         header.ExpandedSize > kMaxExpandedSize;
      // The plain walk expands every entry that is not set aside; the keyed walk expands only
      // locked ones.
      if (!large && (key == 0 || header.Lock > 0)) {
        visit.expanded = true;
        const int64_t start = f.Position();
        MemoryStream out;
        try {
          compress.ExpandEntry(out, f, header, methodId);
        } catch (const KestrelError& failure) {
          visit.failure = FailureText(failure);
          // The only allowed failures are a bad key on a locked entry, a bad checksum, or a bad
          // LH5 decode table in an unlocked entry.
          const bool lockedFailure = IsOneOf(failure, {"EInvalidKey"}) && header.Lock > 0;
          const bool plainFailure =
              IsOneOf(failure, {"EBadChecksum"}) ||
              (IsOneOf(failure, {"ELZHBadDecodeTable"}) && header.Method == kMethodLh5 &&
               header.Lock <= 0);
          Check(lockedFailure || plainFailure, "unexpected failure " + visit.failure);
        }
        // Holds even after a failure: the decoder may read only the stored bytes after the
        // position the walk handed over.
        Check(f.Position() - start <= header.StoredSize, "read past the entry's stored data");
        visit.bytes = out.TakeBytes();
        // Output bounds apply only to a successful expansion, since a failed one may stop partway.
        if (visit.failure.empty()) CheckExpansion(header, visit, key);
      }
      walk.visits.push_back(std::move(visit));
    });
  } catch (const KestrelError& failure) {
    Check(walk.visits.empty(), "the walk failed after visiting entries: " + FailureText(failure));
    Check(IsOneOf(failure, {"EInvalidHeader", "EInvalidHeaderArchiveType",
                            "EUnrecognizedCompressionMethod"}),
          "unexpected header failure " + FailureText(failure));
    walk.failure = FailureText(failure);
  }
  return walk;
}

// What ExpandEntryToStream must give for name: the matching entries one
// after another, up to the first that fails. Nothing when a match was set
// aside.
std::optional<Visit> Expected(const Walk& walk, const std::string& name) {
  Visit expected;
  // After a header failure, every lookup by name is expected to fail the same way.
  if (!walk.failure.empty()) {
    expected.failure = walk.failure;
    return expected;
  }
  for (const Visit& visit : walk.visits) {
    if (!EqualsIgnoreAsciiCase(visit.name, name)) continue;
    // A matching entry that was set aside leaves the outcome unknown, so the caller skips this
    // name.
    if (!visit.expanded) return std::nullopt;
    if (!visit.failure.empty()) {
      expected.failure = visit.failure;
      return expected;
    }
    // Same-named entries are joined in order; for example, matches of 3 and 5 bytes give 8.
    expected.bytes.insert(expected.bytes.end(), visit.bytes.begin(), visit.bytes.end());
  }
  return expected;
}

// Flips only ASCII letters, so a lookup tests matching that ignores case while other bytes stay
// unchanged.
std::string SwapCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Walks the input once plain and once keyed and requires both walks to agree. It then checks name
// lookups through a file against the plain walk and returns a per-entry account.
std::string ArchiveTarget(std::span<const uint8_t> data) {
  const Walk plain = WalkInMemory(data, 0);
  const Walk keyed = WalkInMemory(data, kFuzzKey);
  Check(plain.failure == keyed.failure && plain.visits.size() == keyed.visits.size(),
        "the key changed which entries the walk visits");

  // The same archive from a file, by name, as the driver asks for entries.
  static const ScratchFolder folder;
  // One scratch folder serves every input, and the same file is rewritten for each one.
  const auto path = folder.Path() / "a.GTA3_Mod";
  WriteBytes(path, data);
  std::vector<std::string> names(std::begin(kFixedEntryNames), std::end(kFixedEntryNames));
  // Besides the fixed names, up to two visited names are tried with their case swapped.
  for (std::size_t i = 0; i < std::min<std::size_t>(plain.visits.size(), 2); ++i) {
    names.push_back(SwapCase(plain.visits[i].name));
  }
  for (const std::string& name : names) {
    const std::optional<Visit> expected = Expected(plain, name);
    if (!expected) continue;
    TCompress compress;
    MemoryStream dest;
    std::string failure;
    try {
      compress.ExpandEntryToStream(path.string(), dest, name);
    } catch (const KestrelError& caught) {
      failure = FailureText(caught);
    }
    // The failures are compared as "class: message" text, so both the kind and the wording must
    // match.
    Check(failure == expected->failure, "expanding \"" + name + "\" from the file failed with \"" +
                                            failure + "\" instead of \"" + expected->failure + "\"");
    if (failure.empty()) {
      Check(dest.Bytes() == expected->bytes, "expanding \"" + name + "\" from the file differs");
    }
  }

  std::string account = plain.failure.empty() ? "" : plain.failure;
  for (const Visit& visit : plain.visits) {
    // For example, an entry set aside reads "name: set aside" and a success reads "name: 12
    // bytes".
    account += (account.empty() ? "" : "; ") + visit.name + ": " +
               (!visit.expanded         ? "set aside"
                : visit.failure.empty() ? std::to_string(visit.bytes.size()) + " bytes"
                                        : visit.failure);
  }
  return account.empty() ? "empty archive" : account;
}

}  // namespace kestrel::fuzz
