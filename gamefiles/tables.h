#pragma once
// The three in-memory work tables. Each row is a typed struct whose fields
// carry the column names; texts are cut to their column's width when a row
// is posted. A table keeps a cursor (the current row), sorts stably without
// regard to letter case, and locates a value current-row-first.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace kestrel {

inline void CutToWidth(std::string& text, std::size_t width) {
  if (text.size() > width) text.resize(width);
}
inline void CutToWidth(std::optional<std::string>& text, std::size_t width) {
  if (text) CutToWidth(*text, width);
}

// One entry of the current game archive's directory.
struct DirTableRow {
  int32_t Pos = 0;
  std::string Name;  // 24
  std::string Size;  // 24, decimal text of an integer
  std::optional<int32_t> String;
  std::optional<int32_t> NewPos;
  int32_t FPos = 0;

  void CutToWidth() {
    kestrel::CutToWidth(Name, 24);
    kestrel::CutToWidth(Size, 24);
  }
};

// One texture found in the current archive's dictionaries. Columns that the
// scan leaves unset for an unknown raster code are optional.
struct TextureTableRow {
  int32_t Pos = 0;
  int32_t DirID = 0;
  std::string Name;        // 32
  std::string Desc;        // 32
  std::optional<int32_t> Size;
  std::optional<std::string> Type;  // 40
  std::string Dimensions;  // 40
  std::optional<int32_t> ImagePos;
  std::optional<bool> Paletted;
  int32_t Width = 0;
  int32_t Height = 0;
  std::optional<int32_t> Bits;
  int32_t SizeBytes = 0;
  int32_t FPos = 0;
  std::string Kombi;  // 100

  void CutToWidth() {
    kestrel::CutToWidth(Name, 32);
    kestrel::CutToWidth(Desc, 32);
    kestrel::CutToWidth(Type, 40);
    kestrel::CutToWidth(Dimensions, 40);
    kestrel::CutToWidth(Kombi, 100);
  }
};

// One record of the mod list.
struct ModListTableRow {
  std::string IMGName;    // 40
  std::string TXDname;    // 40
  std::string ImageName;  // 40
  std::string ArcName;    // 40
  int32_t Bits = 0;

  void CutToWidth() {
    kestrel::CutToWidth(IMGName, 40);
    kestrel::CutToWidth(TXDname, 40);
    kestrel::CutToWidth(ImageName, 40);
    kestrel::CutToWidth(ArcName, 40);
  }
};

template <class Row>
class WorkTable {
 public:
  // capacity preallocates row storage; it is no limit.
  explicit WorkTable(std::size_t capacity) { rows_.reserve(capacity); }

  void Empty() {
    rows_.clear();
    cursor_ = 0;
  }

  // Stores the row after all rows already in the table; it becomes current.
  void Post(Row row) {
    row.CutToWidth();
    rows_.push_back(std::move(row));
    cursor_ = rows_.size() - 1;
  }

  void First() { cursor_ = 0; }
  void Next() {
    if (cursor_ < rows_.size()) ++cursor_;
  }
  bool Eof() const { return cursor_ >= rows_.size(); }
  const Row& Current() const { return rows_.at(cursor_); }
  std::size_t CurrentIndex() const { return cursor_; }
  int32_t RecordCount() const { return static_cast<int32_t>(rows_.size()); }
  const std::vector<Row>& Rows() const { return rows_; }

  // Ascending, stable; texts compared without regard to letter case.
  template <class Value>
  void SortOn(Value Row::*column) {
    std::stable_sort(rows_.begin(), rows_.end(), [column](const Row& a, const Row& b) {
      return Less(a.*column, b.*column);
    });
  }

  // Whole-value match ignoring letter case. The current row wins if it
  // matches; otherwise the first match in table order becomes current. When
  // nothing matches the cursor stays where it was.
  bool Locate(std::string Row::*column, std::string_view value) {
    if (rows_.empty()) return false;
    if (!Eof() && Matches(rows_[cursor_].*column, value)) return true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (Matches(rows_[i].*column, value)) {
        cursor_ = i;
        return true;
      }
    }
    return false;
  }

 private:
  template <class Value>
  static bool Less(const Value& a, const Value& b) {
    return a < b;
  }
  static bool Less(const std::string& a, const std::string& b) {
    return CompareTextIgnoreCase(a, b) < 0;
  }
  // Unset sorts first, as it does for the integer columns.
  static bool Less(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && b;
    return Less(*a, *b);
  }

  static bool Matches(const std::string& stored, std::string_view value) {
    return CompareTextIgnoreCase(stored, value) == 0;
  }

  std::vector<Row> rows_;
  std::size_t cursor_ = 0;
};

using DirTable = WorkTable<DirTableRow>;
using TextureTable = WorkTable<TextureTableRow>;
using ModListTable = WorkTable<ModListTableRow>;

inline constexpr std::size_t kDirTableCapacity = 5000;
inline constexpr std::size_t kTextureTableCapacity = 15000;
inline constexpr std::size_t kModListTableCapacity = 1500;

}  // namespace kestrel
