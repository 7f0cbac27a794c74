#pragma once
// Columns of text lined up for the terminal: every column as wide as its
// widest cell, two blanks between columns, numbers set flush right.

#include <ostream>
#include <string>
#include <vector>

namespace kestrel::modtool {

class TextTable {
 public:
  enum class Align { Left, Right };
  struct Column {
    std::string title;
    Align align = Align::Left;
  };

  explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}
  // A row with fewer cells than columns leaves the rest blank.
  void Add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  std::size_t RowCount() const { return rows_.size(); }
  // Prints the titles, then the rows; no line ends in blanks.
  void Print(std::ostream& out) const;

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// "1 row", "2 rows".
inline std::string Counted(std::size_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace kestrel::modtool
